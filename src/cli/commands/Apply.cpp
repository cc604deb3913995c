// qx84rctl apply: reads the controller in the file's unit, lists the cells
// whose values differ and writes only those, reading them back
// (cli/PlannedWrite, as check --fix and restore do).
#include <cstdio>

#include "cli/Connection.h"
#include "cli/Failure.h"
#include "cli/Journaling.h"
#include "cli/Output.h"
#include "cli/PlannedWrite.h"
#include "cli/Progress.h"
#include "cli/TableFiles.h"
#include "cli/commands/Commands.h"
#include "report/JsonReport.h"
#include "table/Text.h"
#include "transfer/WriteOutcome.h"

namespace qx84r::cli {

namespace {

// Every cell not held as written, then "applied 2 cells in 2 commands, 0.4 s;
// all confirmed".
std::vector<std::string> outcomeLines(const PlannedOutcome& outcome, std::size_t cells) {
    std::vector<std::string> report;
    // Cells as written are left out here and appear only in the count of the last line, which
    // callers may take alone through back().
    for (const CellCheck& check : outcome.checks)
        if (!check.confirmed) report.push_back(check.describe());
    // Counts only among the cells read back. That is enough here, as runApply() gets this far only
    // after a complete read-back.
    const std::size_t unconfirmed = outcome.notTaken();
    char time[32];
    std::snprintf(time, sizeof time, "%.1f s", outcome.seconds);
    report.push_back("applied " + cellCount(cells) + " in " +
                     countOf(static_cast<std::size_t>(outcome.sent), "command", "commands") + ", " +
                     time + "; " +
                     (unconfirmed == 0 ? std::string("all confirmed")
                                       : std::to_string(unconfirmed) + " not confirmed"));
    return report;
}

}  // namespace

// Returns success when there is nothing to apply, after a dry run, or when every cell was
// confirmed; all other endings throw a Failure, whose code becomes the exit status. With --json a
// write that stops early prints no document, only the failure.
int runApply(const Request& request, const RunContext& context) {
    const std::string& path = request.files.at(0);
    // Loaded and validated before the port is opened, so a bad file never touches the controller.
    // Its speed unit also decides how the controller is read, which makes the two tables
    // comparable.
    const ChannelTable wanted = loadWritableTable(path);

    CancelToken cancel;
    InterruptToCancel interrupt(cancel);
    Connection c;
    openConnection(c, request, context);
    // The whole table is read even for a single change, since the plan is the difference between
    // the two and the journal entry draws on what was held.
    const ChannelTable held =
        readWholeTable(c.link, wanted.speedUnit(), cancel, interrupt, context,
                       {"apply", " of the read; nothing was written", "; nothing was written"});

    const CellPlan plan = planFor(held, wanted);
    const std::vector<CellAt>& cells = plan.cells;
    const int commands = plan.commands;
    // Sent, seconds and checks start as zero and empty: that is what a dry run or an empty plan
    // reports. They are filled in after a real write.
    report::ApplyReport document{
        path, c.port, wanted.speedUnit(), request.dryRun, plan.differences, commands, 0, 0, {}};
    // Handled before any text is printed, so that stdout holds the JSON document and nothing else.
    if (request.json && (cells.empty() || request.dryRun)) {
        writeStdout(report::applyDocument(document));
        return kSuccess;
    }
    if (cells.empty()) {
        printLines({request.dryRun ? "dry run: nothing to apply" : "nothing to apply"});
        return kSuccess;
    }
    std::vector<std::string> lines;
    for (const CellDifference& d : plan.differences) lines.push_back(changeLine(d));
    if (request.dryRun) {
        lines.push_back("dry run: " + cellCount(cells.size()) + " would be applied in " +
                        countOf(static_cast<std::size_t>(commands), "command", "commands"));
        printLines(lines);
        return kSuccess;
    }
    // Listed before the write starts: what goes out is known while it does.
    std::string outputFailure = request.json ? std::string() : printLinesDuringTransfer(lines);

    PlannedOutcome o;
    {
        // In a block of its own so that the progress line is gone before any outcome is printed.
        Progress progress("apply", "lines", context.progressAllowed);
        o = writePlanned(
            c.link, c.port, held, wanted, plan, cancel,
            [&interrupt] { return interrupt.interrupted(); }, request.journal, {}, &progress);
    }
    using Stop = PlannedOutcome::Stop;
    // Ctrl-C also reaches a simulator started by --simulate, which then
    // hangs up: the interrupt is the cause worth telling (writePlanned tells
    // a failure only when no interrupt came).
    if (o.stop == Stop::Refused) throwFailure(kBadInput, path + ": " + o.cause);
    // Some commands may already have changed the controller, so the message says how many went out
    // and where in the plan the write stopped.
    if (o.stop == Stop::Link)
        throwFailure(kDeviceFailure, o.cause + "; apply stopped after " + std::to_string(o.sent) +
                                         " of " + std::to_string(commands) + " commands: " +
                                         describeStop(JournalEntry::Kind::Changes, cells, o.sent));
    // Every command was sent by then, so this must not read like a partial write: the cells were
    // written, only their confirmation is lacking.
    if (o.stop == Stop::ReadBack)
        throwFailure(kDeviceFailure, o.cause + "; the write itself was complete (" +
                                         cellCount(cells.size()) + "), only its read-back stopped");
    if (o.interrupted) {
        // With 5 commands, a stop at 3 leaves the controller partly changed; a stop at 5 means
        // that only the read-back was cut short.
        if (o.sent < commands)
            throwFailure(kDeviceFailure,
                         "apply interrupted after " + std::to_string(o.sent) + " of " +
                             std::to_string(commands) + " commands: " +
                             describeStop(JournalEntry::Kind::Changes, cells, o.sent));
        throwFailure(kDeviceFailure, "apply interrupted during the read-back: all " +
                                         cellCount(cells.size()) +
                                         " were written, not all were read back");
    }

    // Built for JSON as well, because its last line is used in the failure message when stdout
    // cannot be written.
    const std::vector<std::string> report = outcomeLines(o, cells.size());
    if (request.json) {
        document.sent = o.sent;
        document.seconds = o.seconds;
        document.checks = o.checks;
        std::string text = report::applyDocument(document);
        text.pop_back();  // the newline printLinesDuringTransfer adds
        outputFailure = printLinesDuringTransfer({text});
    } else if (outputFailure.empty()) {
        // Skipped when the list of changes already failed to print, which keeps the first reason.
        // That earlier failure did not stop the write; it is told only now, with the result.
        outputFailure = printLinesDuringTransfer(report);
    }
    // The outcome still reaches whoever reads standard error (the journal has it too).
    if (!outputFailure.empty())
        throwFailure(kDeviceFailure, outputFailure + "; apply: " + report.back());
    // Checked last, when the report is out and can be referred to. An output failure above takes
    // precedence, so the exit status is then that of a device failure, even if cells differ.
    if (const std::size_t unconfirmed = o.notTaken(); unconfirmed != 0)
        throwFailure(kCellsDiffer, "apply: " +
                                       countOf(unconfirmed, "cell does not hold the value written",
                                               "cells do not hold the values written") +
                                       (request.json ? " (in the document's \"unconfirmed\")"
                                                     : " (listed above)"));
    return kSuccess;
}

}  // namespace qx84r::cli
