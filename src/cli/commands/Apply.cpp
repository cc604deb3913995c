// qx84rctl apply: reads the controller in the file's unit, lists the cells
// whose values differ and writes only those, reading them back.
#include <chrono>
#include <cstdio>

#include "cli/Connection.h"
#include "cli/Failure.h"
#include "cli/Journaling.h"
#include "cli/Output.h"
#include "cli/Progress.h"
#include "cli/TableFiles.h"
#include "cli/commands/Commands.h"
#include "report/JsonReport.h"
#include "table/TableDiff.h"
#include "table/Text.h"
#include "transfer/ChangeWrite.h"
#include "transfer/ReadSequence.h"
#include "transfer/WriteOutcome.h"
#include "transfer/WriteSequence.h"

namespace qx84r::cli {

namespace {

// The cells to send, in the order a pass sends them, and their lines
// ("CH3 HSPD: 3C -> 40", as on the controller -> in the file).
struct Changes {
    std::vector<CellAt> cells;
    std::vector<std::string> lines;
    std::vector<CellDifference> differences;  // the same, for --json
    int commands = 0;
};

Changes changesBetween(const ChannelTable& held, const ChannelTable& wanted) {
    Changes changes;
    changes.differences = differingCells(held, wanted);
    for (const CellDifference& d : changes.differences) {
        changes.cells.push_back({d.field, d.channel});
        changes.lines.push_back(cellLabel(d.field, d.channel) + ": " + d.left + " -> " + d.right);
    }
    changes.cells = WriteSequence::inWriteOrder(changes.cells);
    changes.commands = WriteSequence::commandCount(changes.cells);
    return changes;
}

// Every cell not held as written, then "applied 2 cells in 2 commands, 0.4 s;
// all confirmed".
std::vector<std::string> outcomeLines(const ChangeWriteResult& result, std::size_t cells,
                                      double seconds) {
    std::vector<std::string> report;
    for (const CellCheck& check : result.checks)
        if (!check.confirmed) report.push_back(check.describe());
    const auto unconfirmed = static_cast<std::size_t>(result.unconfirmed());
    char time[32];
    std::snprintf(time, sizeof time, "%.1f s", seconds);
    report.push_back("applied " + cellCount(cells) + " in " +
                     countOf(static_cast<std::size_t>(result.sent), "command", "commands") + ", " +
                     time + "; " +
                     (unconfirmed == 0 ? std::string("all confirmed")
                                       : std::to_string(unconfirmed) + " not confirmed"));
    return report;
}

}  // namespace

int runApply(const Request& request, const RunContext& context) {
    const std::string& path = request.files.at(0);
    const ChannelTable wanted = loadWritableTable(path);

    CancelToken cancel;
    InterruptToCancel interrupt(cancel);
    Connection c;
    openConnection(c, request, context);
    const ChannelTable held =
        readWholeTable(c.link, wanted.speedUnit(), cancel, interrupt, context,
                       {"apply", " of the read; nothing was written", "; nothing was written"});

    const Changes changes = changesBetween(held, wanted);
    const std::vector<CellAt>& cells = changes.cells;
    const int commands = changes.commands;
    report::ApplyReport document{
        path, c.port, wanted.speedUnit(), request.dryRun, changes.differences, commands, 0, 0, {}};
    if (request.json && (cells.empty() || request.dryRun)) {
        writeStdout(report::applyDocument(document));
        return kSuccess;
    }
    if (cells.empty()) {
        printLines({request.dryRun ? "dry run: nothing to apply" : "nothing to apply"});
        return kSuccess;
    }
    if (request.dryRun) {
        std::vector<std::string> lines = changes.lines;
        lines.push_back("dry run: " + cellCount(cells.size()) + " would be applied in " +
                        countOf(static_cast<std::size_t>(commands), "command", "commands"));
        printLines(lines);
        return kSuccess;
    }
    // Listed before the write starts: what goes out is known while it does.
    std::string outputFailure =
        request.json ? std::string() : printLinesDuringTransfer(changes.lines);

    ChangeWriteResult result;
    // What the read-back showed, however far it got: the journal's checks.
    std::vector<CellCheck> readBack;
    auto record = [&](int sent, bool cancelled, bool failed) {
        addToJournal(request.journal, c.port,
                     {JournalEntry::Kind::Changes, &wanted, cells, sent, cancelled, failed,
                      knownFrom(held), readBack});
    };
    const auto started = std::chrono::steady_clock::now();
    {
        Progress progress("apply", "lines", context.progressAllowed);
        ChangeWrite change(c.link, [&progress](int done, int total) { progress(done, total); });
        try {
            result = change.run(wanted, cells, cancel);
        } catch (const WriteRefused& e) {
            throwFailure(kBadInput, path + ": " + e.what());
        } catch (const LinkError& e) {
            // Ctrl-C also reaches a simulator started by --simulate, which
            // then hangs up: the interrupt is the cause worth telling.
            if (!interrupt.interrupted()) {
                progress.clear();
                readBack = change.checksSoFar();
                record(change.sentSoFar(), false, true);
                throwFailure(kDeviceFailure, std::string(e.what()) + "; apply stopped after " +
                                                 std::to_string(change.sentSoFar()) + " of " +
                                                 std::to_string(commands) + " commands: " +
                                                 describeStop(JournalEntry::Kind::Changes, cells,
                                                              change.sentSoFar()));
            }
            result.sent = change.sentSoFar();
            result.cancelled = true;
        } catch (const ReadError& e) {
            if (!interrupt.interrupted()) {
                progress.clear();
                readBack = change.checksSoFar();
                record(commands, false, false);
                throwFailure(kDeviceFailure,
                             std::string(e.what()) + "; the write itself was complete (" +
                                 cellCount(cells.size()) + "), only its read-back stopped");
            }
            result.sent = commands;
            result.cancelled = true;
        }
        readBack = change.checksSoFar();
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    // A read-back that stopped leaves the cells it did not reach "not read back".
    record(result.sent, result.cancelled && result.sent < commands, false);
    if (result.cancelled) {
        if (result.sent < commands)
            throwFailure(kDeviceFailure,
                         "apply interrupted after " + std::to_string(result.sent) + " of " +
                             std::to_string(commands) + " commands: " +
                             describeStop(JournalEntry::Kind::Changes, cells, result.sent));
        throwFailure(kDeviceFailure, "apply interrupted during the read-back: all " +
                                         cellCount(cells.size()) +
                                         " were written, not all were read back");
    }

    const std::vector<std::string> report = outcomeLines(result, cells.size(), seconds);
    if (request.json) {
        document.sent = result.sent;
        document.seconds = seconds;
        document.checks = result.checks;
        std::string text = report::applyDocument(document);
        text.pop_back();  // the newline printLinesDuringTransfer adds
        outputFailure = printLinesDuringTransfer({text});
    } else if (outputFailure.empty()) {
        outputFailure = printLinesDuringTransfer(report);
    }
    // The outcome still reaches whoever reads standard error (the journal has it too).
    if (!outputFailure.empty())
        throwFailure(kDeviceFailure, outputFailure + "; apply: " + report.back());
    if (const auto unconfirmed = static_cast<std::size_t>(result.unconfirmed()); unconfirmed != 0)
        throwFailure(kCellsDiffer, "apply: " +
                                       countOf(unconfirmed, "cell does not hold the value written",
                                               "cells do not hold the values written") +
                                       (request.json ? " (in the document's \"unconfirmed\")"
                                                     : " (listed above)"));
    return kSuccess;
}

}  // namespace qx84r::cli
