// qx84rctl read: the whole table, to a parameter file or standard output.
#include "cli/Connection.h"
#include "cli/Failure.h"
#include "cli/Output.h"
#include "cli/TableFiles.h"
#include "cli/commands/Commands.h"
#include "files/ParameterFile.h"
#include "io/ParameterFileIO.h"

namespace qx84r::cli {

int runRead(const Request& request, const RunContext& context) {
    const std::string& output = request.output;
    // No output name and "-" both mean standard output.
    const bool toStdout = output.empty() || output == "-";
    // Tested before the port is opened, so an unsuitable output name fails before the long read.
    if (!toStdout) checkSavable(output);

    CancelToken cancel;
    // Built on `cancel`, which is declared first and so outlives it.
    InterruptToCancel interrupt(cancel);
    Connection c;
    openConnection(c, request, context);
    const ChannelTable table = readWholeTable(c.link, request.unit, cancel, interrupt, context,
                                              {"read", "; nothing was saved"});
    // The table is complete here, so the port is given up before the output is written.
    c.link.close();

    try {
        if (toStdout)
            writeStdout(ParameterFile::encode(table));
        else
            ParameterFileIO::save(output, table);
    } catch (const ParameterFile::Error& e) {
        throwFailure(exitCodeOf(e), e.what());
    }
    return kSuccess;
}

}  // namespace qx84r::cli
