// qx84rctl write: every cell of a parameter file to the controller, and with
// --verify the whole table read back and compared.
#include <optional>
#include <vector>

#include "cli/Connection.h"
#include "cli/Failure.h"
#include "cli/Journaling.h"
#include "cli/Output.h"
#include "cli/Progress.h"
#include "cli/TableFiles.h"
#include "cli/commands/Commands.h"
#include "transfer/ChangeWrite.h"
#include "transfer/WriteOutcome.h"
#include "transfer/WriteSequence.h"

namespace qx84r::cli {

int runWrite(const Request& request, const RunContext& context) {
    const std::string& path = request.files.at(0);
    // Loaded and checked before the port is opened, so a file that cannot be written to the
    // controller fails first.
    const ChannelTable table = loadWritableTable(path);

    CancelToken cancel;
    InterruptToCancel interrupt(cancel);
    Connection c;
    openConnection(c, request, context);

    WriteResult result;
    // The cells of a full write in order, against which a count of sent commands tells how far the
    // write came.
    const std::vector<CellAt> order = fullWriteCells();
    // With --verify the write reads its cells back, and its entry waits for
    // what that shows, however far it gets; without, the entry says "sent".
    std::optional<std::vector<CellCheck>> readBack;
    // Set but empty means that a check was asked for; unset means that none was.
    if (request.verify) readBack.emplace();
    // Captures by reference, so the entry holds the cell checks gathered by the time of the call.
    // Each way out of the write below calls it once: a link failure, an interrupt, a write without
    // --verify, a failed read-back or a completed one. A new exit must keep to that.
    auto record = [&](int sent, bool cancelled, bool failed) {
        addToJournal(
            request.journal, c.port,
            {JournalEntry::Kind::Full, &table, order, sent, cancelled, failed, {}, readBack});
    };
    {
        Progress progress("write", "commands", context.progressAllowed);
        WriteSequence seq(c.link, [&progress](int done, int total) { progress(done, total); });
        try {
            result = seq.run(table, cancel);
        } catch (const LinkError& e) {
            if (interrupt.interrupted()) {
                // A link error during an interrupt counts as the interrupt, so it takes the
                // cancelled path below with the commands sent so far.
                result = {seq.sentSoFar(), true};
            } else {
                // The progress display is cleared before the error is told.
                progress.clear();
                record(seq.sentSoFar(), false, true);
                throwFailure(kDeviceFailure,
                             std::string(e.what()) + "; write stopped after " +
                                 std::to_string(seq.sentSoFar()) + " of " +
                                 std::to_string(WriteSequence::kTotalCommands) + " commands: " +
                                 describeStop(JournalEntry::Kind::Full, order, seq.sentSoFar()));
            }
        }
    }
    // A complete write with --verify is not recorded yet; its entry follows the read-back.
    if (result.cancelled || !request.verify) record(result.sent, result.cancelled, false);
    if (result.cancelled)
        throwFailure(kDeviceFailure,
                     "write interrupted after " + std::to_string(result.sent) + " of " +
                         std::to_string(WriteSequence::kTotalCommands) + " commands: " +
                         describeStop(JournalEntry::Kind::Full, order, result.sent));
    if (!request.verify) return kSuccess;

    ChannelTable back;
    try {
        // Read in the file's own speed unit, so the comparison is between like values.
        back = readWholeTable(c.link, table.speedUnit(), cancel, interrupt, context,
                              {"verify", "; the write itself was complete"},
                              [&](ParameterField field, int channel, const std::string& text) {
                                  // Each cell is checked as it arrives, so a read that breaks off
                                  // still leaves its checks for the journal.
                                  readBack->push_back(checkCell(table, {field, channel}, text));
                              });
    } catch (const Failure&) {
        // The write itself was complete, so the entry is marked neither cancelled nor failed. The
        // rethrow keeps the read's own message and exit status.
        record(result.sent, false, false);
        throw;
    }
    // Recorded before the comparison, so the entry is made whether or not cells differ.
    record(result.sent, false, false);
    // The written table comes first, which gives the lines their order of written -> read back.
    const auto diff = differenceLines(table, back);
    if (diff.empty()) return kSuccess;
    printLines(diff);
    throwFailure(kCellsDiffer, "verify: " + std::to_string(diff.size()) +
                                   (diff.size() == 1 ? " cell differs" : " cells differ") +
                                   " from " + path +
                                   " after the write (listed above as written -> read back)");
}

}  // namespace qx84r::cli
