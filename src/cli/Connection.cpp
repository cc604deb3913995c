/*
 * Opens the line to a controller, real or simulated, and reads a whole table over it, turning
 * simulator, link and read errors into Failures with exit 1. A table is returned only when the
 * read ran to its end; cells of a stopped read reach the caller through onCell alone.
 */
#include "cli/Connection.h"

#include <exception>

#include "cli/Failure.h"
#include "cli/Progress.h"
#include "transfer/ReadSequence.h"

namespace qx84r::cli {

void openConnection(Connection& c, const Request& request, const RunContext& context) {
    std::string port = request.link.port;
    if (request.link.simulate) {
        // Kept in the Connection because the simulator has to outlive this call; the link,
        // declared after it, is destroyed first.
        c.simulator = std::make_unique<SimulatorProcess>();
        try {
            c.simulator->start();
        } catch (const SimulatorError& e) {
            throwFailure(kDeviceFailure,
                         std::string("could not start the simulated controller: ") + e.what());
        }
        port = c.simulator->portName();
    }
    // Noted before the open, so the name is there even when opening fails.
    c.port = port;
    try {
        c.link.open(port, {request.timeout, context.trace, {}});
    } catch (const LinkError& e) {
        throwFailure(kDeviceFailure, e.what());
    }
}

ChannelTable readWholeTable(Link& link, SpeedUnit unit, CancelToken& cancel,
                            const InterruptToCancel& interrupt, const RunContext& context,
                            const ReadNotes& notes, const CellRead& onCell) {
    ChannelTable table;
    table.setSpeedUnit(unit);
    Progress progress(notes.label, "lines", context.progressAllowed);
    ReadSequence read(
        link, [unit] { return unit; },
        [&](ParameterField f, int ch, const std::string& text) {
            table.setCell(f, ch, text);
            if (onCell) onCell(f, ch, text);
        },
        [&progress](int done, int total) { progress(done, total); });
    ReadSequence::StepResult result;
    try {
        result = read.run(cancel);
    } catch (const ReadError& e) {
        // Ctrl-C also reaches a simulator started by --simulate, which then
        // hangs up: the interrupt is the cause worth telling.
        if (!interrupt.interrupted()) throwFailure(kDeviceFailure, e.what() + notes.failed);
        result = ReadSequence::StepResult::Cancelled;
    }
    // An interrupt counts even if the last column had just arrived, so a finished read can still
    // be refused. Stopped after four columns, a read says "read interrupted after 4 of 11
    // columns".
    if (result == ReadSequence::StepResult::Cancelled || interrupt.interrupted()) {
        throwFailure(kDeviceFailure, std::string(notes.label) + " interrupted after " +
                                         std::to_string(read.columnsDone()) + " of " +
                                         std::to_string(ReadSequence::kSteps) + " columns" +
                                         notes.interrupted);
    }
    return table;
}

}  // namespace qx84r::cli
