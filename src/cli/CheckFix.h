// check --fix: after check's read, each drifted controller given its golden
// file's cells that differ (an ignored field never), read back, journalled,
// and with --history the controllers as the read-back left them committed.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "cli/BackupEngine.h"
#include "cli/BackupHistory.h"
#include "cli/Failure.h"
#include "cli/Interrupt.h"
#include "cli/Request.h"
#include "fleet/Check.h"
#include "fleet/Inventory.h"
#include "report/Json.h"

namespace qx84r::cli {

struct FixRun {
    bool wrote = false;        // the plan was carried out (not a dry run, not declined)
    bool failed = false;       // a port, a write or a read-back failed or was interrupted
    bool unsaved = false;      // --history: a controller's file could not be saved there
    std::size_t notTaken = 0;  // cells the read-back showed with another value
    std::size_t fixedControllers = 0;
    std::size_t planned = 0;  // controllers with cells to write
    // --json: each controller's "fix" object (null where none was planned).
    std::vector<report::Json> documents;
    // --history: the commit of what the fix changed could not be made.
    std::optional<Failure> historyFailure;
};

// Refuses, before anything is read, a --fix that could not ask and was not
// told --yes (exit 2, nothing sent).
void refuseUnaskedFix(const Request& request);

// Plans, asks (or not), writes and reads back the drifted controllers of
// `results` (those of `chosen`, the reads in `outcomes`). Updates each
// written controller's result to what its read-back showed: a confirmed cell
// no longer differs, one not taken differs with the value the controller
// holds, one not read back still differs as read. Prints the plan and one
// line per controller unless --json; commits to `history` when given.
FixRun fixDrift(const Request& request, const std::vector<fleet::InventoryEntry>& chosen,
                std::vector<fleet::CheckResult>& results,
                const std::vector<BackupOutcome>& outcomes, std::size_t width,
                const CancelToken& cancel, const InterruptToCancel& interrupt,
                BackupHistory* history);

}  // namespace qx84r::cli
