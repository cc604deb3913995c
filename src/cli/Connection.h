// The line to the controller of read, write, apply and verify, and the whole
// read of its table that all but write start with.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "cli/Interrupt.h"
#include "cli/Request.h"
#include "cli/RunContext.h"
#include "io/LinkFactory.h"
#include "io/SimulatorProcess.h"
#include "protocol/Link.h"
#include "table/ChannelTable.h"

namespace qx84r::cli {

// The open line to the controller: a serial port, a serial device server
// named by URL, or the pseudo-terminal of a simulator started for this run.
struct Connection {
    std::unique_ptr<SimulatorProcess> simulator;
    PortLink link;
    std::string port;  // what was opened: --port, or the simulator's terminal
};

// Opens the request's port (or starts the simulator and opens its terminal)
// with its reply timeout and the run's trace. Throws a Failure (exit 1) that
// says why it could not.
void openConnection(Connection& c, const Request& request, const RunContext& context);

// What a failed or interrupted whole read adds to its message.
struct ReadNotes {
    const char* label;        // "read", "verify", "apply": the progress line's and the message's
    std::string interrupted;  // after "LABEL interrupted after N of 11 columns"
    std::string failed = {};  // after the read's own message
};

// Each cell as a read brings it, also of a read that then stops.
using CellRead = std::function<void(ParameterField field, int channel, const std::string& text)>;

// Reads the whole table in the given unit, the progress line on stderr,
// each cell also to `onCell` when given. Throws a Failure (exit 1) with the
// read's own message followed by `notes.failed`, or on an interrupt with
// "LABEL interrupted after N of 11 columns" followed by `notes.interrupted`.
ChannelTable readWholeTable(Link& link, SpeedUnit unit, CancelToken& cancel,
                            const InterruptToCancel& interrupt, const RunContext& context,
                            const ReadNotes& notes, const CellRead& onCell = {});

}  // namespace qx84r::cli
