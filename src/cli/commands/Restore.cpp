// qx84rctl restore NAME --at COMMIT|DATE: the version of NAME.txt that the
// backup history held put back on the inventory's controller NAME as apply
// does: read, only the cells that differ written, read back, journalled
// with the commit.
#include <cstdio>

#include "cli/Connection.h"
#include "cli/Failure.h"
#include "cli/Fleet.h"
#include "cli/Output.h"
#include "cli/PlannedWrite.h"
#include "cli/StoredVersions.h"
#include "cli/commands/Commands.h"
#include "report/Json.h"
#include "report/JsonReport.h"
#include "transfer/WriteSequence.h"

namespace qx84r::cli {

// Everything that can be settled without the controller comes first: inventory, stored version,
// validation and the way to ask. That is why those failures can end with "nothing was sent". The
// port is opened after them, and the table is read before a plan is made.
int runRestore(const Request& request, const RunContext& context) {
    const std::string& name = request.controller;
    const fleet::Inventory inventory = loadRunInventory(request.inventory);
    // One name is asked for, so the first entry is the one wanted.
    const fleet::InventoryEntry entry = chooseControllers(inventory, {name}).front();
    const std::string dir = historyDir(request.backupDir);
    const Version v =
        storedVersion(dir, name, request.commit, request.atTime, "; nothing was sent");
    try {
        // The version comes from the history, not from a file just checked, so it is validated
        // before the port is touched. The message names the first refused cell, if the error lists
        // cells.
        WriteSequence::validate(v.table);
    } catch (const WriteRefused& e) {
        std::string message = v.label(name) + ": " + e.what();
        if (!e.cells().empty()) message += " (" + e.cells().front().describe() + ")";
        throwFailure(kBadInput, message + "; nothing was sent");
    }
    // A dry run never asks and --yes skips the question; any other run needs a terminal for the
    // answer.
    if (!request.dryRun && !request.yes && !standardInputIsTerminal())
        throwFailure(kBadInput,
                     "restore asks before it writes, and standard input is no terminal: give "
                     "--yes to write without asking, or --dry-run to see the plan; nothing was "
                     "sent");
    const std::string what = v.label(name) + " (" + localDate(v.time) + ", " + v.subject + ")";
    if (!request.json) printLines({"restoring " + what + " to " + entry.port});

    CancelToken cancel;
    InterruptToCancel interrupt(cancel);
    PortLink link;
    try {
        // The controller's own timeout wins over the request's, which serves only when the
        // inventory gives none.
        link.open(entry.port, {entry.timeout.value_or(request.timeout), context.trace, {}});
    } catch (const LinkError& e) {
        throwFailure(kDeviceFailure, std::string(e.what()) + "; nothing was written");
    }
    // Read in the stored version's speed unit, so that both tables are in one unit when the plan
    // compares them.
    const ChannelTable held =
        readWholeTable(link, v.table.speedUnit(), cancel, interrupt, context,
                       {"restore", " of the read; nothing was written", "; nothing was written"});
    const CellPlan plan = planFor(held, v.table);
    // The zeros and the empty list stand for a write that has not happened. They go out unchanged
    // for a dry run or an empty plan, and are replaced after a write.
    report::ApplyReport document{v.label(name),
                                 entry.port,
                                 v.table.speedUnit(),
                                 request.dryRun,
                                 plan.differences,
                                 plan.commands,
                                 0,
                                 0,
                                 {}};
    // With --json these two cases end in one document. A dry run returns kSuccess even when cells
    // differ.
    if (request.json && (plan.cells.empty() || request.dryRun)) {
        writeStdout(report::applyDocument(document));
        return kSuccess;
    }
    // Past this point the plan holds at least one cell.
    if (plan.cells.empty()) {
        printLines({"nothing to restore: " + name + " holds " + v.label(name)});
        return kSuccess;
    }
    const std::string amount = countOf(plan.cells.size(), "cell", "cells") + " to " + name;
    if (!request.json) printLines(planLines(name, plan));
    if (request.dryRun) {
        printLines({"dry run: would write " + amount + "; nothing was written"});
        return kSuccess;
    }
    // Ctrl-C while the question waits is a no.
    if ((!request.yes && !askOnTerminal("Write " + amount + "? [y/N]")) ||
        interrupt.interrupted()) {
        printLines({"nothing was written"});
        // The plan was not empty, so the controller still differs from the version, and the status
        // says so.
        return kCellsDiffer;
    }
    // A write that fails is told by the outcome `o`, so the result can still be printed before the
    // command ends with a failure.
    const PlannedOutcome o = writePlanned(link, entry.port, held, v.table, plan, cancel,
                                          [&interrupt] { return interrupt.interrupted(); },
                                          request.journal, {"restore", name + ".txt", v.commitId});
    const std::string line = outcomeLine(name, 0, "restored", plan, o);
    std::string outputFailure;
    if (request.json) {
        document.sent = o.sent;
        document.seconds = o.seconds;
        document.checks = o.checks;
        std::string text = report::applyDocument(document);
        // The last character is dropped because the document is passed on as a line, like the text
        // outcome below.
        text.pop_back();
        outputFailure = printLinesDuringTransfer({text});
    } else {
        outputFailure = printLinesDuringTransfer({line});
    }
    // Lost output is told first and carries the outcome line with it, so the result of the write
    // is not lost too. Next comes a write that failed, then one that ran but left cells without
    // their new value, which gives kCellsDiffer instead of the device failure status.
    if (!outputFailure.empty()) throwFailure(kDeviceFailure, outputFailure + "; " + line);
    if (writeFailed(o)) throwFailure(kDeviceFailure, "restore: " + name + " was not restored");
    if (o.notTaken() > 0)
        throwFailure(kCellsDiffer, "restore: " +
                                       countOf(o.notTaken(), "cell does not hold the value written",
                                               "cells do not hold the values written") +
                                       (request.json ? " (in the document)" : " (listed above)"));
    return kSuccess;
}

}  // namespace qx84r::cli
