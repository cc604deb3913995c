/*
 * Works out which cells of one controller differ from the wanted table, writes those, and records
 * what was seen in an outcome that can be printed or acted on. The CellPlan is made first and then
 * only read: the write, the journal entry and the printed line all take their cells and counts
 * from it. writePlanned() turns the errors of a transfer into fields of a PlannedOutcome, so
 * outcomeLine(), writeFailed() and heldAfter() can judge a finished, a stopped and a broken write
 * alike. The terminal question at the end is separate and shares no state with the rest.
 */
#include "cli/PlannedWrite.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <exception>

#ifdef _WIN32
#include <io.h>
#define isatty _isatty
#else
#include <unistd.h>
#endif

#include "cli/Output.h"
#include "fleet/Check.h"
#include "io/LinkFactory.h"
#include "transfer/ReadSequence.h"
#include "transfer/WriteOutcome.h"
#include "transfer/WriteSequence.h"

namespace qx84r::cli {

CellPlan planFor(const ChannelTable& held, const ChannelTable& wanted,
                 const std::vector<ParameterField>& leaveOut) {
    CellPlan plan;
    plan.differences = differingCells(held, wanted);
    // Filtered before cells and commands are derived, so a left-out field is in none of the three:
    // it is neither listed nor sent nor counted.
    std::erase_if(plan.differences, [&](const CellDifference& d) {
        return std::find(leaveOut.begin(), leaveOut.end(), d.field) != leaveOut.end();
    });
    for (const CellDifference& d : plan.differences) plan.cells.push_back({d.field, d.channel});
    // From here on cells may be ordered differently from differences, so the two must not be
    // matched by index.
    plan.cells = WriteSequence::inWriteOrder(plan.cells);
    plan.commands = WriteSequence::commandCount(plan.cells);
    return plan;
}

std::string changeLine(const CellDifference& d) {
    return cellLabel(d.field, d.channel) + ": " + d.left + " -> " + d.right;
}

std::vector<std::string> planLines(const std::string& name, const CellPlan& plan) {
    std::vector<std::string> lines;
    for (const CellDifference& d : plan.differences) lines.push_back(name + ": " + changeLine(d));
    return lines;
}

std::size_t PlannedOutcome::confirmed() const {
    return static_cast<std::size_t>(std::count_if(checks.begin(), checks.end(),
                                                  [](const CellCheck& c) { return c.confirmed; }));
}

// Counts only cells that were read back with another value. With 5 planned and 3 checked, 2 of
// them confirmed, this is 1; the 2 cells never reached are not in it.
std::size_t PlannedOutcome::notTaken() const {
    return checks.size() - confirmed();
}

// The counts are compared with the plan because a short read-back can look perfect: 2 checks, both
// confirmed, of 3 planned cells give notTaken() 0 but are not a full confirmation.
bool PlannedOutcome::allConfirmed(const CellPlan& plan) const {
    return failure.empty() && !interrupted && readBackComplete &&
           confirmed() == plan.cells.size() && checks.size() == plan.cells.size();
}

// A cell that was read back with another value does not count here; callers tell that case by
// notTaken(). A default PlannedOutcome counts as failed, since its read-back is not complete.
bool writeFailed(const PlannedOutcome& outcome) {
    return !outcome.failure.empty() || outcome.interrupted || !outcome.readBackComplete;
}

PlannedOutcome writePlanned(Link& link, const std::string& port, const ChannelTable& held,
                            const ChannelTable& wanted, const CellPlan& plan,
                            const CancelToken& cancel, const std::function<bool()>& interrupted,
                            bool journal, const JournalOrigin& origin, Progress* progress) {
    using Stop = PlannedOutcome::Stop;
    PlannedOutcome outcome;
    auto fail = [&](Stop stop, const std::exception& e, const std::string& where) {
        outcome.stop = stop;
        outcome.cause = e.what();
        outcome.failure = outcome.cause + where;
    };
    // The steady clock, so that setting the computer's time during a transfer cannot distort the
    // duration. It covers the write and the read-back.
    const auto started = std::chrono::steady_clock::now();
    ChangeWrite::ProgressSink shown;
    if (progress != nullptr) shown = [progress](int done, int total) { (*progress)(done, total); };
    // Declared outside the try because the handlers and the lines after them still ask it how far
    // it got when run() has thrown and left no result.
    ChangeWrite change(link, shown);
    // Goes to the journal entry only, and is set only for a link error that no interrupt explains;
    // a refused write or a failed read-back leaves it false.
    bool failed = false;
    try {
        const ChangeWriteResult result = change.run(wanted, plan.cells, cancel);
        outcome.sent = result.sent;
        outcome.interrupted = result.cancelled;
        outcome.readBackComplete = !result.cancelled;
    } catch (const WriteRefused& e) {
        fail(Stop::Refused, e, "; nothing was sent");
    } catch (const LinkError& e) {
        outcome.sent = change.sentSoFar();
        // The interrupt is asked about first: a Ctrl-C can itself break the link, and is then told
        // as an interruption, with stop and failure left unset. The function may be empty, hence
        // the test before the call.
        if (interrupted && interrupted())
            outcome.interrupted = true;
        else
            fail(Stop::Link, e, "");
        failed = !outcome.interrupted;
    } catch (const ReadError& e) {
        // A read error comes from the read-back, which starts after the last write command, so the
        // whole plan counts as sent.
        outcome.sent = plan.commands;
        if (interrupted && interrupted())
            outcome.interrupted = true;
        else
            fail(Stop::ReadBack, e, " (the read-back)");
    }
    // Taken on every path, so the cells read back before an error or interrupt still reach the
    // journal and the outcome line.
    outcome.checks = change.checksSoFar();
    outcome.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    if (progress != nullptr) progress->clear();
    if (outcome.interrupted && outcome.sent < plan.commands) outcome.readBackComplete = false;
    // The entry is marked interrupted only when commands were left unsent: stopped at 3 of 5 it
    // is, stopped at 5 of 5 (during the read-back) it is not. The entry points to wanted rather
    // than holding a copy of it.
    addToJournal(journal, port,
                 {JournalEntry::Kind::Changes, &wanted, plan.cells, outcome.sent,
                  outcome.interrupted && outcome.sent < plan.commands, failed, knownFrom(held),
                  outcome.checks},
                 origin);
    return outcome;
}

PlannedOutcome openAndWritePlanned(const std::string& port, std::chrono::milliseconds timeout,
                                   const ChannelTable& held, const ChannelTable& wanted,
                                   const CellPlan& plan, const CancelToken& cancel,
                                   const std::function<bool()>& interrupted, bool journal,
                                   const JournalOrigin& origin) {
    std::unique_ptr<Link> link;
    try {
        link = openLink(port, {timeout, nullptr, {}});
    } catch (const std::exception& e) {
        // Returned before writePlanned() is reached, so sent stays 0, there are no checks and no
        // journal entry is made.
        PlannedOutcome outcome;
        outcome.stop = PlannedOutcome::Stop::Open;
        outcome.cause = e.what();
        outcome.failure = outcome.cause + "; nothing was written";
        return outcome;
    }
    return writePlanned(*link, port, held, wanted, plan, cancel, interrupted, journal, origin);
}

std::optional<ChannelTable> heldAfter(const ChannelTable& held, const CellPlan& plan,
                                      const PlannedOutcome& outcome) {
    // One check per planned cell is required. A cell that was not taken still counts, as its real
    // value is known and is what goes into the table. An empty plan gives held back unchanged.
    if (outcome.checks.size() != plan.cells.size()) return std::nullopt;
    ChannelTable after = held;
    for (const CellCheck& c : outcome.checks) after.setCell(c.field, c.channel, c.holds);
    return after;
}

namespace {

// "1 cell: CH3 Rate 0F -> 1F", "5 cells: A, B, C and 2 more".
std::string cellsText(const CellPlan& plan) {
    const std::size_t n = plan.differences.size();
    std::string text = countOf(n, "cell", "cells") + ": ";
    // Names the first kCellsNamed cells in the order of differences, not in write order; only the
    // rest are reduced to a number.
    for (std::size_t i = 0; i < n && i < fleet::kCellsNamed; ++i) {
        const CellDifference& d = plan.differences[i];
        if (i > 0) text += ", ";
        text += cellLabel(d.field, d.channel) + " " + d.left + " -> " + d.right;
    }
    if (n > fleet::kCellsNamed) text += " and " + std::to_string(n - fleet::kCellsNamed) + " more";
    return text;
}

// The planned cells that the read-back did not reach.
std::vector<CellAt> notReadBack(const CellPlan& plan, const PlannedOutcome& outcome) {
    std::vector<CellAt> cells;
    for (const CellAt& cell : plan.cells) {
        // Matched by field and channel, as the checks come in the order of a read pass and the
        // plan in write order.
        const bool seen = std::any_of(
            outcome.checks.begin(), outcome.checks.end(),
            [&](const CellCheck& c) { return c.field == cell.field && c.channel == cell.channel; });
        if (!seen) cells.push_back(cell);
    }
    return cells;
}

// "CH3 Rate not taken: the controller holds 0F, CH9 Jog not read back; 1 confirmed"
std::string checksText(const CellPlan& plan, const PlannedOutcome& outcome) {
    std::vector<std::string> parts;
    for (const CellCheck& c : outcome.checks)
        if (!c.confirmed)
            parts.push_back(cellLabel(c.field, c.channel) + " not taken: the controller holds " +
                            c.holds);
    for (const CellAt& cell : notReadBack(plan, outcome))
        parts.push_back(cellLabel(cell.field, cell.channel) + " not read back");
    std::string text;
    for (const std::string& part : parts) text += (text.empty() ? "" : ", ") + part;
    // Confirmed only what the read-back showed as written.
    if (const std::size_t n = outcome.confirmed(); n > 0)
        text += "; " + std::to_string(n) + " confirmed";
    return text;
}

}  // namespace

std::string outcomeLine(const std::string& name, std::size_t width, const std::string& done,
                        const CellPlan& plan, const PlannedOutcome& outcome) {
    std::string line = name;
    // Pads the name to a column: "press-2" with width 9 gets 2 spaces, then the 2 that separate
    // the columns. A longer name is not cut.
    if (line.size() < width) line.append(width - line.size(), ' ');
    line += "  ";
    if (outcome.allConfirmed(plan))
        return line + done + "  " + cellsText(plan) + "; " +
               (plan.cells.size() == 1 ? "confirmed" : "all confirmed");
    // An interrupt can come with an empty failure text, so both are tested. What follows depends
    // on sent: none, some or all of the commands went out, and only in the last case are there
    // checks worth telling.
    if (!outcome.failure.empty() || outcome.interrupted) {
        line += outcome.interrupted ? "interrupted  " : "failed  ";
        if (!outcome.failure.empty()) line += outcome.failure + "; ";
        if (outcome.sent == 0) return line + "nothing was written";
        if (outcome.sent < plan.commands)
            return line + describeStop(JournalEntry::Kind::Changes, plan.cells, outcome.sent);
        return line +
               (plan.cells.size() == 1
                    ? std::string("the cell was written; ")
                    : "all " + std::to_string(plan.cells.size()) + " cells were written; ") +
               checksText(plan, outcome);
    }
    // Reached when the write and read-back ran to their end but some cell is not as written.
    return line + "not " + done + "  " + cellsText(plan) + "; " + checksText(plan, outcome);
}

bool standardInputIsTerminal() {
    return isatty(fileno(stdin)) != 0;
}

bool askOnTerminal(const std::string& question) {
    std::fputs((question + " ").c_str(), stdout);
    // The question ends without a newline, so a buffered stdout might not show it before the
    // program waits for input.
    std::fflush(stdout);
    char answer[64];
    // End of input or a read error counts as no. The newline ends the line on which the question
    // still stands.
    if (std::fgets(answer, sizeof answer, stdin) == nullptr) {
        std::fputs("\n", stdout);
        return false;
    }
    std::string text(answer);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
        text.pop_back();
    while (!text.empty() && text.front() == ' ') text.erase(text.begin());
    // Lowers ASCII letters only, whatever the locale: " YES \r\n" has become "yes" here.
    for (char& c : text) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return text == "y" || text == "yes";
}

}  // namespace qx84r::cli
