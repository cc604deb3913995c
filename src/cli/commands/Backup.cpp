// qx84rctl backup: every controller read at once, each saved as
// DIR/NAME.txt; one line per controller as it finishes. The controllers are
// NAME=PORT pairs, or those of the inventory (--inventory).
#include <QFileInfo>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <optional>

#include "cli/BackupEngine.h"
#include "cli/BackupHistory.h"
#include "cli/Failure.h"
#include "cli/Fleet.h"
#include "cli/Interrupt.h"
#include "cli/Output.h"
#include "cli/TableFiles.h"
#include "cli/commands/Commands.h"
#include "io/QtText.h"
#include "report/JsonReport.h"

namespace qx84r::cli {

namespace {

// The controllers of this run: the NAME=PORT pairs, or the inventory's.
std::vector<BackupTarget> backupTargets(const Request& request) {
    if (!request.useInventory) return request.backupTargets;
    std::vector<BackupTarget> targets;
    const fleet::Inventory inventory = loadRunInventory(request.inventory);
    for (const fleet::InventoryEntry& e : chooseControllers(inventory, request.names))
        targets.push_back(targetOf(e));
    return targets;
}

// Up, the read's time, and the time of the last backup that succeeded: now
// for those saved, carried over from the file's earlier content for those
// that failed this time.
std::vector<fleet::Gauge> backupGauges(const std::string& metricsFile,
                                       const std::vector<BackupOutcome>& outcomes,
                                       const std::map<std::string, double>& savedAt) {
    const auto earlier = previousSamples(metricsFile, fleet::kLastSuccessMetric);
    fleet::Gauge up{fleet::kUpMetric,
                    "1 when the controller's last check or backup read it whole, else 0.",
                    {}};
    fleet::Gauge seconds{fleet::kReadSecondsMetric,
                         "Seconds the controller's last read took (until it failed, if it did).",
                         {}};
    fleet::Gauge last{fleet::kLastSuccessMetric,
                      "Unix time at which the controller's parameters were last backed up.",
                      {}};
    for (const BackupOutcome& o : outcomes) {
        up.samples.emplace_back(o.name, o.ok ? 1 : 0);
        seconds.samples.emplace_back(o.name, std::round(o.seconds * 1000) / 1000);
        if (o.ok) {
            last.samples.emplace_back(o.name, savedAt.at(o.name));
        } else if (const auto it = earlier.find(o.name); it != earlier.end()) {
            last.samples.emplace_back(o.name, it->second);
        }
    }
    return {up, seconds, last};
}

}  // namespace

int runBackup(const Request& request, const RunContext& /*context*/) {
    const std::string& dir = request.backupDir;
    const std::vector<BackupTarget> targets = backupTargets(request);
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
    if (!request.metrics.empty()) checkSavable(request.metrics);

    std::size_t width = 0;
    for (const BackupTarget& t : targets) width = std::max(width, t.name.size());

    CancelToken cancel;
    InterruptToCancel interrupt(cancel);
    std::map<std::string, double> savedAt;  // Unix time of each saved file
    BackupSettings settings{dir, request.unit, request.timeout};
    settings.readsAtOnce = readsAtOnce(targets.size());
    const auto outcomes = backupAll(
        targets, settings, cancel, [&interrupt] { return interrupt.interrupted(); },
        [width, &savedAt, json = request.json](const BackupOutcome& outcome) {
            if (outcome.ok)
                savedAt[outcome.name] =
                    static_cast<double>(std::chrono::duration_cast<std::chrono::seconds>(
                                            std::chrono::system_clock::now().time_since_epoch())
                                            .count());
            if (json) return;  // one document once all have ended
            std::printf("%s\n", backupLine(outcome, width).c_str());
            std::fflush(stdout);
        });
    std::optional<report::HistoryCommit> commit;
    if (history) {
        const RecordedRun run = history->record(outcomes, request.json);
        commit = report::HistoryCommit{run.committed, run.commitId, run.subject};
    }
    if (request.json) {
        std::vector<report::ControllerReport> controllers;
        for (std::size_t i = 0; i < outcomes.size(); ++i) {
            const BackupOutcome& o = outcomes[i];
            report::ControllerReport c{o.name,    targets[i].port, o.ok ? "ok" : "failed",
                                       o.seconds, std::nullopt,    std::nullopt};
            if (o.interrupted) c.status = "interrupted";
            if (o.ok)
                c.file = dir + "/" + o.name + ".txt";
            else
                c.error = o.reason;
            controllers.push_back(std::move(c));
        }
        writeStdout(report::backupDocument(controllers, commit));
    }
    const auto failed = static_cast<std::size_t>(std::count_if(
        outcomes.begin(), outcomes.end(), [](const BackupOutcome& o) { return !o.ok; }));
    const std::string metricsProblem =
        request.metrics.empty()
            ? std::string()
            : writeMetrics(request.metrics, backupGauges(request.metrics, outcomes, savedAt));
    withMetricsProblem(failed == 0 ? kSuccess : kDeviceFailure, metricsProblem);
    if (failed == 0) return kSuccess;
    if (interrupt.interrupted())
        throwFailure(kDeviceFailure,
                     "backup interrupted: " + std::to_string(outcomes.size() - failed) + " of " +
                         std::to_string(outcomes.size()) + " saved (listed " +
                         (request.json ? "in the document" : "above") + ")");
    throwFailure(kDeviceFailure, "backup: " + std::to_string(failed) + " of " +
                                     std::to_string(outcomes.size()) +
                                     " controllers failed (listed " +
                                     (request.json ? "in the document" : "above") + ")");
}

}  // namespace qx84r::cli
