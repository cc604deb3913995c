// qx84rctl check: every controller of the inventory (or those named) read at
// once, each in its golden file's unit, and held against its golden file;
// one line per controller as it finishes, or one JSON document.
#include "fleet/Check.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <optional>

#include "cli/BackupEngine.h"
#include "cli/BackupHistory.h"
#include "cli/CheckFix.h"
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

// The tests run from least to most known: no read, then nothing to compare with, then the
// comparison. `cells` therefore stays empty for Failed and NoGolden, and an empty list alone does
// not mean the controller matches.
fleet::CheckResult judge(const fleet::InventoryEntry& entry, const BackupOutcome& outcome) {
    fleet::CheckResult r;
    r.name = entry.name;
    r.port = entry.port;
    r.seconds = outcome.seconds;
    // A read without its table counts as failed too, since the comparison below dereferences it.
    // runCheck sets keepTables so that the tables are there.
    if (!outcome.ok || !outcome.table) {
        r.status = fleet::CheckStatus::Failed;
        r.error = outcome.reason;
        return r;
    }
    if (!entry.goldenTable) {
        r.status = fleet::CheckStatus::NoGolden;
        return r;
    }
    r.cells = fleet::driftFrom(*entry.goldenTable, *outcome.table, entry.ignore);
    r.status = r.cells.empty() ? fleet::CheckStatus::Ok : fleet::CheckStatus::Drift;
    return r;
}

// Up, the read's time and the drift of the controllers this run finished:
// an interrupted read has its time alone (once begun); the others keep the
// values the file held (io: writeMetrics).
std::vector<fleet::Gauge> checkGauges(const std::vector<fleet::CheckResult>& results,
                                      const std::vector<BackupOutcome>& outcomes) {
    fleet::Gauge up = upGauge();
    fleet::Gauge seconds = readSecondsGauge();
    fleet::Gauge drift{fleet::kDriftCellsMetric,
                       "Cells that differ from the controller's golden file at the last check "
                       "(the ignored fields left out).",
                       {}};
    for (std::size_t i = 0; i < results.size(); ++i) {
        const fleet::CheckResult& r = results[i];
        const BackupOutcome& o = outcomes[i];
        const bool read = r.status != fleet::CheckStatus::Failed;
        if (!o.interrupted) up.samples.emplace_back(r.name, read ? 1 : 0);
        if (!o.interrupted || o.started)
            seconds.samples.emplace_back(r.name, std::round(r.seconds * 1000) / 1000);
        if (r.status == fleet::CheckStatus::Ok || r.status == fleet::CheckStatus::Drift)
            drift.samples.emplace_back(r.name, static_cast<double>(r.cells.size()));
    }
    return {up, seconds, drift};
}

}  // namespace

int runCheck(const Request& request, const RunContext& /*context*/) {
    const fleet::Inventory inventory = loadRunInventory(request.inventory);
    const std::vector<fleet::InventoryEntry> chosen =
        chooseControllers(inventory, request.names, request.tags);
    // A metrics file that can obviously not be written stops the run before
    // a port is opened.
    if (!request.metrics.empty() && request.metrics != "-") checkSavable(request.metrics);
    // --fix: a question that cannot be asked, or a history that cannot take
    // the commit, stops the run before a port is opened.
    refuseUnaskedFix(request);
    std::optional<BackupHistory> history;
    if (request.history) history.emplace(request.backupDir);

    std::vector<BackupTarget> targets;
    std::map<std::string, std::size_t> index;
    std::size_t width = 0;
    for (const fleet::InventoryEntry& e : chosen) {
        index[e.name] = targets.size();
        targets.push_back(targetOf(e));
        width = std::max(width, e.name.size());
    }
    std::vector<fleet::CheckResult> results(chosen.size());

    CancelToken cancel;
    InterruptToCancel interrupt(cancel);
    BackupSettings settings;
    settings.replyTimeout = request.timeout;
    settings.keepTables = true;
    settings.readsAtOnce = readsAtOnce(targets.size(), request.jobs);
    const bool lines = !request.json;
    const std::vector<BackupOutcome> outcomes = backupAll(
        targets, settings, cancel, [&interrupt] { return interrupt.interrupted(); },
        [&](const BackupOutcome& outcome) {
            const std::size_t i = index.at(outcome.name);
            results[i] = judge(chosen[i], outcome);
            if (lines) {
                // A reply or a port name may hold control characters: shown
                // escaped, as the journal's table shows them.
                std::printf(
                    "%s\n",
                    escapedForTable(toQString(fleet::checkLine(results[i], width))).c_str());
                std::fflush(stdout);
            }
        });
    std::optional<FixRun> fix;
    std::optional<Failure> historyFailure;  // told once the metrics are written
    if (request.fix) {
        // The document tells the controllers as read, and what the fix did.
        std::string before = request.json ? report::checkDocument(results) : std::string();
        fix = fixDrift(request, chosen, results, outcomes, width, cancel, interrupt,
                       history ? &*history : nullptr);
        historyFailure = fix->historyFailure;
        if (request.json) {
            report::Json doc = report::Json::parse(before);
            for (std::size_t i = 0; i < results.size(); ++i)
                doc["controllers"][i]["fix"] = fix->documents[i];
            writeStdout(report::documentText(doc));
        }
    } else if (request.json) {
        writeStdout(report::checkDocument(results));
    }

    std::size_t failed = 0;
    std::size_t drifted = 0;
    for (const fleet::CheckResult& r : results) {
        if (r.status == fleet::CheckStatus::Failed) ++failed;
        if (r.status == fleet::CheckStatus::Drift) ++drifted;
    }
    const bool fixFailed = (fix && (fix->failed || fix->unsaved)) || historyFailure.has_value();
    std::string metricsProblem;
    if (!request.metrics.empty()) {
        RunMetrics run;
        run.command = "check";
        run.gauges = checkGauges(results, outcomes);
        for (const fleet::InventoryEntry& e : inventory.controllers)
            run.controllers.push_back(e.name);
        run.succeeded = failed == 0 && !fixFailed;
        if (request.history) run.historyRecorded = !historyFailure;
        metricsProblem = writeMetrics(request.metrics, std::move(run));
    }

    const int code = failed > 0 || fixFailed ? kDeviceFailure : drifted > 0 ? kDrift : kSuccess;
    withMetricsProblem(code, metricsProblem);
    if (historyFailure) throw *historyFailure;
    const std::string where = request.json ? "(in the JSON above)" : "(listed above)";
    if (interrupt.interrupted())
        throwFailure(kDeviceFailure,
                     "check interrupted: " + std::to_string(results.size() - failed) + " of " +
                         std::to_string(results.size()) + " read " + where);
    if (failed > 0)
        throwFailure(kDeviceFailure, "check: " + std::to_string(failed) + " of " +
                                         std::to_string(results.size()) +
                                         " controllers could not be read " + where);
    if (fix && fix->wrote) {
        const std::size_t notFixed = fix->planned - fix->fixedControllers;
        if (fix->failed)
            throwFailure(kDeviceFailure, "check --fix: " + std::to_string(notFixed) + " of " +
                                             std::to_string(fix->planned) +
                                             " drifted controllers not fixed " + where);
        if (fix->unsaved)
            throwFailure(kDeviceFailure,
                         "check --fix: not every controller written could be saved in " +
                             request.backupDir + " (told above)");
        if (fix->notTaken > 0)
            throwFailure(kCellsDiffer,
                         "check --fix: " +
                             countOf(fix->notTaken, "cell was not taken", "cells were not taken") +
                             " " + where);
    }
    return code;
}

}  // namespace qx84r::cli
