/*
 * Carries out check --fix in three stages: plan the cells to write, write them on several threads,
 * then fold the read-backs into the check's results. `chosen`, `results` and `outcomes` run in
 * parallel, so one index means the same controller in each, and the plans, documents and written
 * outcomes keep that index. Worker threads only write, read back and print; counters, results and
 * history files are touched by the calling thread after all workers have ended. A declined
 * question, a dry run or an early interrupt returns before any thread starts, with the planned
 * documents in place.
 */
#include "cli/CheckFix.h"

#include <QThread>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <memory>
#include <mutex>

#include "cli/Failure.h"
#include "cli/JournalView.h"
#include "cli/Output.h"
#include "cli/PlannedWrite.h"
#include "io/ParameterFileIO.h"
#include "io/QtText.h"

namespace qx84r::cli {

namespace {

const char* const kFixCommand = "check --fix";

// The drift of a written controller as its read-back showed it (left the
// golden text, right the controller's).
std::vector<CellDifference> driftAfter(const std::vector<CellDifference>& before,
                                       const PlannedOutcome& outcome) {
    std::vector<CellDifference> after;
    // Taken by copy, as `right` may be replaced below. Say golden is 50 and the check read 60: a
    // confirmed read-back drops the cell, one holding 55 leaves 50 against 55, and a cell without
    // a check stays 50 against 60.
    for (CellDifference d : before) {
        const auto check = std::find_if(
            outcome.checks.begin(), outcome.checks.end(),
            [&](const CellCheck& c) { return c.field == d.field && c.channel == d.channel; });
        if (check != outcome.checks.end()) {
            if (check->confirmed) continue;
            d.right = check->holds;
        }
        after.push_back(std::move(d));
    }
    return after;
}

// The order of the tests decides the word: a run interrupted after its last cell was confirmed is
// still "fixed", and an interrupt outranks the failure it may have caused. "not fixed" is left for
// a complete read-back in which some cell was not confirmed.
std::string_view outcomeWord(const CellPlan& plan, const PlannedOutcome& o) {
    if (o.allConfirmed(plan)) return "fixed";
    if (o.interrupted) return "interrupted";
    if (!o.failure.empty() || !o.readBackComplete) return "failed";
    return "not fixed";
}

// Used twice for a controller: with a null `o` for the plan, then with the outcome once it was
// written. The plan's differences have the controller's text on the left and the golden text on
// the right, the reverse of those driftAfter() takes.
report::Json fixDocument(const CellPlan& plan, const PlannedOutcome* o) {
    using report::Json;
    Json cells = Json::array();
    for (const CellDifference& d : plan.differences) {
        Json cell = report::cellJson(d.field, d.channel);
        cell["before"] = d.left;
        cell["after"] = d.right;
        if (o != nullptr) {
            const auto check = std::find_if(
                o->checks.begin(), o->checks.end(),
                [&](const CellCheck& c) { return c.field == d.field && c.channel == d.channel; });
            if (check == o->checks.end()) {
                cell["check"] = "not read back";
            } else if (check->confirmed) {
                cell["check"] = "confirmed";
            } else {
                cell["check"] = "not taken";
                cell["holds"] = check->holds;
            }
        }
        cells.push_back(std::move(cell));
    }
    Json doc{
        {"outcome", o == nullptr ? std::string("planned") : std::string(outcomeWord(plan, *o))},
        {"commands", plan.commands},
        {"sent", o == nullptr ? 0 : o->sent},
        {"cells", std::move(cells)},
        {"error", o == nullptr || o->failure.empty() ? Json(nullptr) : Json(o->failure)}};
    return doc;
}

void printEscaped(const std::string& line) {
    // A reply or a port name may hold control characters: shown escaped.
    std::printf("%s\n", escapedForTable(toQString(line)).c_str());
    // Flushed line by line, so that each controller's result shows when it is done, also through a
    // pipe.
    std::fflush(stdout);
}

}  // namespace

void refuseUnaskedFix(const Request& request) {
    // A dry run never asks and --yes has answered already, so standard input matters only for a
    // fix with neither.
    if (!request.fix || request.dryRun || request.yes) return;
    if (!standardInputIsTerminal())
        throwFailure(kBadInput,
                     "check --fix asks before it writes, and standard input is no terminal: give "
                     "--yes to write without asking, or --dry-run to see the plan; nothing was "
                     "sent");
}

FixRun fixDrift(const Request& request, const std::vector<fleet::InventoryEntry>& chosen,
                std::vector<fleet::CheckResult>& results,
                const std::vector<BackupOutcome>& outcomes, std::size_t width,
                const CancelToken& cancel, const InterruptToCancel& interrupt,
                BackupHistory* history) {
    FixRun run;
    // One null for each result, so that documents can be matched by index even where nothing is
    // planned.
    run.documents.assign(results.size(), report::Json(nullptr));
    const bool lines = !request.json;
    // The plan: the golden file's cells that differ, its ignored fields left out.
    std::vector<std::size_t> drifted;
    std::vector<CellPlan> plans(results.size());
    std::size_t cells = 0;
    for (std::size_t i = 0; i < results.size(); ++i) {
        // Only a drifted controller with a table from the read can be planned. The golden table is
        // used without a test, so a Drift status must come with one.
        if (results[i].status != fleet::CheckStatus::Drift || !outcomes[i].table) continue;
        plans[i] = planFor(*outcomes[i].table, *chosen[i].goldenTable, chosen[i].ignore);
        // Nothing to write, for instance when each differing field is ignored: the document stays
        // null and the controller is not counted.
        if (plans[i].cells.empty()) continue;
        drifted.push_back(i);
        cells += plans[i].cells.size();
        // Stands as the answer for a dry run or a declined question; a write replaces it further
        // down.
        run.documents[i] = fixDocument(plans[i], nullptr);
    }
    run.planned = drifted.size();
    if (drifted.empty() || interrupt.interrupted()) return run;
    const std::string amount = countOf(cells, "cell", "cells") + " to " +
                               countOf(drifted.size(), "controller", "controllers");
    // With --yes the plan is not printed, as nobody is asked to judge it; a dry run prints it
    // either way.
    if (lines && (request.dryRun || !request.yes)) {
        std::vector<std::string> plan;
        for (const std::size_t i : drifted) {
            const auto l = planLines(chosen[i].name, plans[i]);
            plan.insert(plan.end(), l.begin(), l.end());
        }
        for (const std::string& line : plan) printEscaped(line);
    }
    if (request.dryRun) {
        if (lines) printLines({"dry run: would write " + amount + "; nothing was written"});
        return run;
    }
    // Ctrl-C while the question waits is a no.
    if ((!request.yes && !askOnTerminal("Write " + amount + "? [y/N]")) ||
        interrupt.interrupted()) {
        printLines({"nothing was written"});
        return run;
    }
    run.wrote = true;

    // The controllers written side by side, each on a thread of its own
    // that opens its link there (as their reads were).
    std::vector<PlannedOutcome> written(results.size());
    std::mutex reportMutex;
    std::atomic<std::size_t> next{0};
    // Never more threads than controllers to write, whatever --jobs allows.
    const std::size_t count = std::min(drifted.size(), readsAtOnce(drifted.size(), request.jobs));
    std::vector<std::unique_ptr<QThread>> threads;
    for (std::size_t t = 0; t < count; ++t) {
        threads.emplace_back(QThread::create([&] {
            // Threads share one counter, and each takes the next index when it is free. With three
            // controllers and two threads they take 0 and 1, the first one done takes 2, and later
            // draws of 3 and 4 end the loops.
            for (std::size_t k = next++; k < drifted.size(); k = next++) {
                const std::size_t i = drifted[k];
                const fleet::InventoryEntry& e = chosen[i];
                // Runs outside the lock, or the controllers would be written one after another.
                PlannedOutcome o = openAndWritePlanned(
                    e.port, e.timeout.value_or(request.timeout), *outcomes[i].table, *e.goldenTable,
                    plans[i], cancel, [&interrupt] { return interrupt.interrupted(); },
                    request.journal, {kFixCommand, e.golden, {}});
                // Keeps the lines of two controllers from mixing; the slot in `written` belongs to
                // this thread alone.
                std::lock_guard lock(reportMutex);
                written[i] = std::move(o);
                if (lines) printEscaped(outcomeLine(e.name, width, "fixed", plans[i], written[i]));
            }
        }));
        threads.back()->start();
    }
    // The threads use this function's locals by reference, and a QThread must not be destroyed
    // while running, so all are awaited before anything is read or returned.
    for (const auto& t : threads) t->wait();

    std::vector<BackupOutcome> saved;
    // Goes in the order of the plan, not in the order the threads finished.
    for (const std::size_t i : drifted) {
        const PlannedOutcome& o = written[i];
        run.documents[i] = fixDocument(plans[i], &o);
        if (o.allConfirmed(plans[i])) ++run.fixedControllers;
        if (writeFailed(o)) run.failed = true;
        run.notTaken += o.notTaken();
        fleet::CheckResult& r = results[i];
        r.cells = driftAfter(r.cells, o);
        r.status = r.cells.empty() ? fleet::CheckStatus::Ok : fleet::CheckStatus::Drift;
        if (!history) continue;
        // What the controller is known to hold now; one not known whole
        // (the read-back stopped) is left as the history had it.
        const std::optional<ChannelTable> after = heldAfter(*outcomes[i].table, plans[i], o);
        // With nothing sent the controller is as it was read, so its file needs no new version.
        if (!after || o.sent == 0) continue;
        // A file the disk refused is told here and left out of the commit,
        // which then holds only what was saved.
        try {
            ParameterFileIO::save(request.backupDir + "/" + r.name + ".txt", *after);
        } catch (const std::exception& e) {
            run.unsaved = true;
            std::fflush(stdout);
            std::fprintf(stderr, "%s: %s; the history keeps %s as it was\n", kProgram, e.what(),
                         r.name.c_str());
            continue;
        }
        BackupOutcome b;
        b.name = r.name;
        b.ok = true;
        saved.push_back(std::move(b));
    }
    if (history && !saved.empty()) {
        try {
            // Only controllers whose file was saved are passed, and --json silences the history
            // line so that it stays out of the document.
            history->record(saved, request.json, kFixCommand);
        } catch (const Failure& f) {
            // The writes stand; the failure is told once the metrics are written.
            run.historyFailure = f;
        }
    }
    return run;
}

}  // namespace qx84r::cli
