// qx84rctl backup: every controller read at once, each saved as
// DIR/NAME.txt; one line per controller as it finishes.
#include <QFileInfo>
#include <algorithm>
#include <cstdio>
#include <optional>

#include "cli/BackupEngine.h"
#include "cli/BackupHistory.h"
#include "cli/Failure.h"
#include "cli/Interrupt.h"
#include "cli/TableFiles.h"
#include "cli/commands/Commands.h"
#include "io/QtText.h"

namespace qx84r::cli {

int runBackup(const Request& request, const RunContext& /*context*/) {
    const std::string& dir = request.backupDir;
    const std::vector<BackupTarget>& targets = request.backupTargets;
    // --history: DIR is made a git history if need be and held for the run.
    std::optional<BackupHistory> history;
    if (request.history) history.emplace(dir);
    // The directory is checked once and every file as read -o checks its own,
    // before any port is opened.
    const QFileInfo info(toQString(dir));
    if (!info.exists())
        throwFailure(kDeviceFailure, "could not save to " + dir + ": it does not exist");
    if (!info.isDir())
        throwFailure(kDeviceFailure, "could not save to " + dir + ": not a directory");
    for (const BackupTarget& t : targets) checkSavable(dir + "/" + t.name + ".txt");

    std::size_t width = 0;
    for (const BackupTarget& t : targets) width = std::max(width, t.name.size());

    CancelToken cancel;
    InterruptToCancel interrupt(cancel);
    const auto outcomes = backupAll(
        targets, {dir, request.unit, request.timeout}, cancel,
        [&interrupt] { return interrupt.interrupted(); },
        [width](const BackupOutcome& outcome) {
            std::printf("%s\n", backupLine(outcome, width).c_str());
            std::fflush(stdout);
        });
    if (history) history->record(outcomes);
    const auto failed = static_cast<std::size_t>(std::count_if(
        outcomes.begin(), outcomes.end(), [](const BackupOutcome& o) { return !o.ok; }));
    if (failed == 0) return kSuccess;
    if (interrupt.interrupted())
        throwFailure(kDeviceFailure,
                     "backup interrupted: " + std::to_string(outcomes.size() - failed) + " of " +
                         std::to_string(outcomes.size()) + " saved (listed above)");
    throwFailure(kDeviceFailure, "backup: " + std::to_string(failed) + " of " +
                                     std::to_string(outcomes.size()) +
                                     " controllers failed (listed above)");
}

}  // namespace qx84r::cli
