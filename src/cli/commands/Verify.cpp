// qx84rctl verify: a whole read compared with a parameter file by value.
#include "cli/Connection.h"
#include "cli/Failure.h"
#include "cli/Output.h"
#include "cli/TableFiles.h"
#include "cli/commands/Commands.h"
#include "report/JsonReport.h"

namespace qx84r::cli {

int runVerify(const Request& request, const RunContext& context) {
    const std::string& path = request.files.at(0);
    // Loaded before the connection is opened, so a file that is refused ends the command without a
    // read of the controller.
    const ChannelTable wanted = loadWritableTable(path);

    CancelToken cancel;
    InterruptToCancel interrupt(cancel);
    Connection c;
    openConnection(c, request, context);
    // The read takes its speed unit from the file, not from the request, so that both tables hold
    // their speeds in the same unit when they are compared.
    const ChannelTable held = readWholeTable(c.link, wanted.speedUnit(), cancel, interrupt, context,
                                             {"verify", "; nothing was compared"});
    c.link.close();

    // The file's table goes first and the controller's second; the closing message describes the
    // listed lines in that order.
    const auto diff = differenceLines(wanted, held);
    if (request.json)
        writeStdout(report::verifyDocument(path, c.port, wanted, held));
    else if (!diff.empty())
        printLines(diff);
    if (diff.empty()) return kSuccess;
    // Differences end the command with kCellsDiffer, after the list or the document has gone out.
    // With JSON the document is written for equal tables too.
    throwFailure(kCellsDiffer, "verify: " + countOf(diff.size(), "cell differs", "cells differ") +
                                   " between " + path + " and the controller (" +
                                   (request.json ? std::string("listed in the document")
                                                 : std::string("listed above as in the file -> on "
                                                               "the controller")) +
                                   ")");
}

}  // namespace qx84r::cli
