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
#include "cli/JournalView.h"
#include "cli/Output.h"
#include "cli/TableFiles.h"
#include "cli/commands/Commands.h"
#include "io/QtText.h"
#include "report/JsonReport.h"

namespace qx84r::cli {

namespace {

// The controllers of this run: the NAME=PORT pairs, or the inventory's
// (all of its names in `inventoryNames`).
std::vector<BackupTarget> backupTargets(const Request& request,
                                        std::vector<std::string>& inventoryNames) {
    if (!request.useInventory) return request.backupTargets;
    std::vector<BackupTarget> targets;
    const fleet::Inventory inventory = loadRunInventory(request.inventory);
    for (const fleet::InventoryEntry& e : inventory.controllers) inventoryNames.push_back(e.name);
    for (const fleet::InventoryEntry& e : chooseControllers(inventory, request.names, request.tags))
        targets.push_back(targetOf(e));
    return targets;
}

// Up, the read's time, and the time of the last backup that succeeded, for
// the controllers this run finished: an interrupted read has its time alone
// (once begun), and a failed one no time of success; those keep the values
// the file held (io: writeMetrics).
std::vector<fleet::Gauge> backupGauges(const std::vector<BackupOutcome>& outcomes,
                                       const std::map<std::string, double>& savedAt) {
    fleet::Gauge up = upGauge();
    fleet::Gauge seconds = readSecondsGauge();
    fleet::Gauge last{fleet::kLastSuccessMetric,
                      "Unix time at which the controller's parameters were last backed up.",
                      {}};
    for (const BackupOutcome& o : outcomes) {
        if (!o.interrupted) up.samples.emplace_back(o.name, o.ok ? 1 : 0);
        if (!o.interrupted || o.started)
            seconds.samples.emplace_back(o.name, std::round(o.seconds * 1000) / 1000);
        if (o.ok) last.samples.emplace_back(o.name, savedAt.at(o.name));
    }
    return {up, seconds, last};
}

}  // namespace

int runBackup(const Request& request, const RunContext& /*context*/) {
    const std::string& dir = request.backupDir;
    std::vector<std::string> inventoryNames;
    const std::vector<BackupTarget> targets = backupTargets(request, inventoryNames);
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
    // A metrics file that can obviously not be written is told now; the
    // backups go on without it, and the run ends with exit status 1.
    std::string metricsProblem;
    if (!request.metrics.empty() && request.metrics != "-") {
        if (const std::string why = unsavableReason(request.metrics); !why.empty()) {
            metricsProblem = "could not write the metrics to " + request.metrics + ": " + why;
            std::fprintf(stderr, "%s: %s; the backups go on without them\n", kProgram,
                         metricsProblem.c_str());
            std::fflush(stderr);
        }
    }

    std::size_t width = 0;
    for (const BackupTarget& t : targets) width = std::max(width, t.name.size());

    CancelToken cancel;
    InterruptToCancel interrupt(cancel);
    std::map<std::string, double> savedAt;  // Unix time of each saved file
    BackupSettings settings{dir, request.unit, request.timeout};
    settings.readsAtOnce = readsAtOnce(targets.size(), request.jobs);
    const auto outcomes = backupAll(
        targets, settings, cancel, [&interrupt] { return interrupt.interrupted(); },
        [width, &savedAt, json = request.json](const BackupOutcome& outcome) {
            if (outcome.ok)
                savedAt[outcome.name] =
                    static_cast<double>(std::chrono::duration_cast<std::chrono::seconds>(
                                            std::chrono::system_clock::now().time_since_epoch())
                                            .count());
            if (json) return;  // one document once all have ended
            // Control characters of a reply or a port name shown escaped, as
            // the journal's table shows them.
            std::printf("%s\n", escapedForTable(toQString(backupLine(outcome, width))).c_str());
            std::fflush(stdout);
        });
    std::optional<report::HistoryCommit> commit;
    std::optional<Failure> historyFailure;  // told once the metrics are written
    if (history) {
        try {
            const RecordedRun run = history->record(outcomes, request.json);
            commit = report::HistoryCommit{};
            commit->committed = run.committed;
            commit->id = run.commitId;
            commit->subject = run.subject;
        } catch (const Failure& f) {
            historyFailure = f;
        }
    }
    // --push: main as it now stands, also when this run made no commit (the
    // commits an earlier push left waiting go too).
    std::optional<PushedRun> pushed;
    std::optional<double> pushedAt;
    if (history && !request.push.empty()) {
        pushed = history->push(request.push, request.json);
        if (pushed->serverHoldsMain)
            pushedAt = static_cast<double>(std::chrono::duration_cast<std::chrono::seconds>(
                                               std::chrono::system_clock::now().time_since_epoch())
                                               .count());
        if (!commit) commit = report::HistoryCommit{};
        commit->pushStatus = pushed->status;
        commit->pushRemote = pushed->remote;
        commit->pushRef = pushed->ref;
        commit->pushCommit = pushed->commit;
        commit->pushError = pushed->failure;
    }
    if (request.json) writeStdout(report::backupDocument(outcomes, commit));
    const auto failed = static_cast<std::size_t>(std::count_if(
        outcomes.begin(), outcomes.end(), [](const BackupOutcome& o) { return !o.ok; }));
    if (!request.metrics.empty() && metricsProblem.empty()) {
        RunMetrics run;
        run.command = "backup";
        run.gauges = backupGauges(outcomes, savedAt);
        if (request.useInventory) {
            run.controllers = inventoryNames;
        } else {
            for (const BackupTarget& t : targets) run.controllers.push_back(t.name);
            run.keepEveryEarlier = true;
        }
        run.succeeded = failed == 0 && !historyFailure;
        if (history) run.historyRecorded = !historyFailure;
        if (pushed && pushed->status != "no commit") {
            run.pushed = pushed->serverHoldsMain;
            run.pushedAt = pushedAt;
        }
        metricsProblem = writeMetrics(request.metrics, std::move(run));
    }
    if (historyFailure) {
        withMetricsProblem(historyFailure->code(), metricsProblem);
        if (pushed && !pushed->failure.empty())
            std::fprintf(stderr, "%s: %s\n", kProgram, pushed->failure.c_str());
        throw *historyFailure;
    }
    if (pushed && !pushed->failure.empty()) {
        withMetricsProblem(kDeviceFailure, metricsProblem);
        if (failed != 0) {
            std::fflush(stdout);
            std::fprintf(stderr, "%s: %s\n", kProgram, pushed->failure.c_str());
        } else {
            throwFailure(kDeviceFailure, pushed->failure);
        }
    }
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
