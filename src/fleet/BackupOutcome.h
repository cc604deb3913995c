// How one controller's backup ended: the one record of it, in the fleet's
// layer so that qx84rctl's backup (cli/BackupEngine), its JSON document
// (report/JsonReport) and its metrics read the same struct.
#pragma once

#include <optional>
#include <string>

#include "table/ChannelTable.h"

namespace qx84r::fleet {

// The history (history::ControllerResult) is told from it apart, as the
// history's layer holds files and tables only; a check's result
// (fleet::CheckResult) is made from it, as it holds what the read found
// against a golden file.
struct BackupOutcome {
    std::string name;
    std::string port;  // as the target gave it
    bool ok = false;
    bool interrupted = false;
    bool started = false;  // its read began (an interrupt may come before)
    // From the start of this controller's read to its saved file, or to
    // where it failed or was interrupted.
    double seconds = 0;
    std::string reason;  // one line, when !ok
    std::string file;    // DIR/NAME.txt once it is saved; empty when nothing was saved
    // The table read, when the read was complete and the settings keep it.
    std::optional<ChannelTable> table = std::nullopt;
};

}  // namespace qx84r::fleet
