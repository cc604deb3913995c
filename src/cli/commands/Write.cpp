// qx84rctl write: every cell of a parameter file to the controller, and with
// --verify the whole table read back and compared.
#include "cli/Connection.h"
#include "cli/Failure.h"
#include "cli/Journaling.h"
#include "cli/Output.h"
#include "cli/Progress.h"
#include "cli/TableFiles.h"
#include "cli/commands/Commands.h"
#include "transfer/WriteOutcome.h"
#include "transfer/WriteSequence.h"

namespace qx84r::cli {

int runWrite(const Request& request, const RunContext& context) {
    const std::string& path = request.files.at(0);
    // A file that cannot be loaded stops the command here, before the controller is opened and
    // before anything is journaled.
    const ChannelTable table = loadWritableTable(path);

    CancelToken cancel;
    InterruptToCancel interrupt(cancel);
    Connection c;
    openConnection(c, request, context);

    WriteResult result;
    // The cells in the order used to tell what a partial write reached: together with the count of
    // commands sent, it goes to the journal and to describeStop().
    const std::vector<CellAt> order = fullWriteCells();
    // Called once for a write that ends complete, cancelled or with a LinkError. The entry points
    // at `table` and takes `order` along, so both have to be in place before the write starts.
    auto record = [&](int sent, bool cancelled, bool failed) {
        addToJournal(request.journal, c.port,
                     {JournalEntry::Kind::Full, &table, order, sent, cancelled, failed, {}});
    };
    {
        // The inner block ends the life of the progress display and of the sequence before the
        // outcome is told and before a read-back begins.
        Progress progress("write", "commands", context.progressAllowed);
        WriteSequence seq(c.link, [&progress](int done, int total) { progress(done, total); });
        try {
            result = seq.run(table, cancel);
        } catch (const LinkError& e) {
            // An interrupt can also surface as a LinkError. It is then turned into a cancelled
            // result with the count reached so far, and takes the same way out below as a
            // cancellation that run() returns itself.
            if (interrupt.interrupted()) {
                result = {seq.sentSoFar(), true};
            } else {
                progress.clear();
                // Journaled before throwFailure() leaves the function, since the commands already
                // sent may have changed cells.
                record(seq.sentSoFar(), false, true);
                throwFailure(kDeviceFailure,
                             std::string(e.what()) + "; write stopped after " +
                                 std::to_string(seq.sentSoFar()) + " of " +
                                 std::to_string(WriteSequence::kTotalCommands) + " commands: " +
                                 describeStop(JournalEntry::Kind::Full, order, seq.sentSoFar()));
            }
        }
    }
    // Recorded before the cancelled case is told and before the read-back, so neither an interrupt
    // nor a failed verification costs the journal its entry.
    record(result.sent, result.cancelled, false);
    if (result.cancelled)
        throwFailure(kDeviceFailure,
                     "write interrupted after " + std::to_string(result.sent) + " of " +
                         std::to_string(WriteSequence::kTotalCommands) + " commands: " +
                         describeStop(JournalEntry::Kind::Full, order, result.sent));
    if (!request.verify) return kSuccess;

    // Reads over the connection that is still open, in the unit just written, and under the same
    // cancel token, so an interrupt also stops the read-back.
    const ChannelTable back = readWholeTable(c.link, table.speedUnit(), cancel, interrupt, context,
                                             {"verify", "; the write itself was complete"});
    const auto diff = differenceLines(table, back);
    if (diff.empty()) return kSuccess;
    printLines(diff);
    throwFailure(kCellsDiffer, "verify: " + std::to_string(diff.size()) +
                                   (diff.size() == 1 ? " cell differs" : " cells differ") +
                                   " from " + path +
                                   " after the write (listed above as written -> read back)");
}

}  // namespace qx84r::cli
