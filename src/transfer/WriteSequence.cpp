/*
 * Checks a table's cells, turns them into command texts and sends these over the link one at a
 * time. A full write and a write of chosen cells differ in what they check and which cells they
 * take, then share the same sending loop. All checks and all command building come before the
 * first send, so a refused table leaves the controller untouched. Commands stay grouped by cell up
 * to that loop, because the group boundaries are where a cancel may take effect.
 */
#include "transfer/WriteSequence.h"

#include <algorithm>

#include "protocol/ControllerProtocol.h"
#include "table/CellOrder.h"
#include "table/CellRule.h"
#include "transfer/WriteOutcome.h"

namespace qx84r {

namespace P = ControllerProtocol;

namespace {

// The commands of every cell, cell by cell in the order they go out.
std::vector<std::vector<std::string>> buildCells(const ChannelTable& table) {
    // The order of these loops must match fullWriteCells(), which describeStop() uses to turn a
    // command count back into cells.
    std::vector<std::vector<std::string>> out;
    out.reserve(kCellCount);
    for (ParameterField field : kAllFields) {
        // The unit decides the form of the three speed passes, looked at once per pass.
        const SpeedUnit unit = table.speedUnit();
        for (int ch = 0; ch < kChannelCount; ++ch)
            out.push_back(WriteSequence::cellCommands(field, ch, unit, table.cell(field, ch)));
    }
    return out;
}

}  // namespace

std::vector<std::string> WriteSequence::cellCommands(ParameterField field, int channel,
                                                     SpeedUnit unit, std::string_view cellText) {
    // Every branch below encodes this canonical form, not the text as typed.
    const std::string text = canonicalCell(field, unit, cellText);
    std::vector<std::string> out;
    if (isSigned24(field)) {
        // The three bytes go to consecutive addresses, bytes[0] to the field's first and bytes[2]
        // to first + 2.
        const auto bytes = P::encodeSigned24(text);
        const int first = P::firstAddress(field);
        for (int i = 0; i < 3; ++i)
            out.push_back(P::writeByteCommand(channel, first + i, bytes[static_cast<size_t>(i)]));
    } else if (field == ParameterField::Backlash) {
        out.push_back(P::writeBacklashCommand(channel, text));
    } else if (isSpeed(field) && unit == SpeedUnit::Pps) {
        // Only the Pps unit has a speed command of its own; a speed cell in the other unit falls
        // through to the plain byte write.
        out.push_back(P::writeSpeedPpsCommand(field, channel, text));
    } else {
        out.push_back(P::writeByteCommand(channel, P::firstAddress(field), text));
    }
    return out;
}

std::vector<CellAt> WriteSequence::inWriteOrder(std::vector<CellAt> cells) {
    return inPassOrder(std::move(cells));
}

int WriteSequence::commandCount(const std::vector<CellAt>& cells) {
    // All 176 cells come to 272: 48 cells of 24 bits at 3 commands each (144) and 128 others at 1.
    int count = 0;
    for (CellAt cell : cells) count += commandsPerCell(cell.field);
    return count;
}

void WriteSequence::validate(const ChannelTable& table) {
    const SpeedUnit unit = table.speedUnit();
    // Tested before the cell rule so that a table in the wrong unit gets one message about the
    // unit instead of a list of bad cells. Only the length of this one cell is compared here.
    const std::string& hspd0 = table.cell(ParameterField::Hspd, 0);
    const auto want = static_cast<std::size_t>(nominalWidth(ParameterField::Hspd, unit));
    if (hspd0.size() != want) {
        throw WriteRefused(
            words(kUnitMismatch),
            {{ParameterField::Hspd, 0, widthMismatch(hspd0.size(), want, unitName(unit))}}, true);
    }

    std::vector<CellProblem> problems = checkCells(table);
    if (!problems.empty()) {
        // The message has to be built before the move below empties `problems`.
        const std::string message = refusedWrite(problems);
        throw WriteRefused(message, std::move(problems), false);
    }
}

std::string WriteSequence::refusedWrite(const std::vector<CellProblem>& problems) {
    return say(QX84R_TEXT("qx84r::WriteSequence", "not written: %1; nothing was sent"),
               {describeProblems(problems)});
}

std::vector<std::string> WriteSequence::commands(const ChannelTable& table) {
    validate(table);
    std::vector<std::string> out;
    out.reserve(kTotalCommands);
    for (const auto& cell : buildCells(table)) out.insert(out.end(), cell.begin(), cell.end());
    return out;
}

WriteSequence::WriteSequence(Link& link, ProgressSink onProgress)
    : link_(link), onProgress_(std::move(onProgress)) {}

WriteResult WriteSequence::run(const ChannelTable& table, const CancelToken& cancel) {
    // Reset before validate() can throw, so that sentSoFar() gives 0 after a refusal and not the
    // count of an earlier run.
    sent_ = 0;
    validate(table);
    return send(buildCells(table), kTotalCommands, cancel);
}

WriteResult WriteSequence::runCells(const ChannelTable& table, const std::vector<CellAt>& chosen,
                                    const CancelToken& cancel) {
    sent_ = 0;
    // Duplicates are dropped here, so the checks, the commands and the progress total all work
    // from the same list.
    const std::vector<CellAt> cells = inWriteOrder(chosen);
    const SpeedUnit unit = table.speedUnit();
    std::vector<CellProblem> problems;
    // Goes through all chosen cells before refusing, so the exception names every problem at once.
    for (CellAt cell : cells) {
        std::string reason =
            cellRuleProblem(cell.field, unit, table.cell(cell.field, cell.channel));
        if (!reason.empty()) problems.push_back({cell.field, cell.channel, std::move(reason)});
    }
    if (!problems.empty()) {
        const std::string message = refusedWrite(problems);
        throw WriteRefused(message, std::move(problems), false);
    }
    std::vector<std::vector<std::string>> commands;
    commands.reserve(cells.size());
    for (CellAt cell : cells)
        commands.push_back(
            cellCommands(cell.field, cell.channel, unit, table.cell(cell.field, cell.channel)));
    return send(commands, commandCount(cells), cancel);
}

WriteResult WriteSequence::send(const std::vector<std::vector<std::string>>& cells, int total,
                                const CancelToken& cancel) {
    // Inside a cell nothing stops the write: the three bytes of a 24-bit value
    // always go out together, each after its full pause.
    const CancelToken never;
    if (onProgress_) onProgress_(0, total);
    for (const auto& cell : cells) {
        for (std::size_t i = 0; i < cell.size(); ++i) {
            // Only a cell's first command listens to `cancel`. Raised after the first byte of a
            // 24-bit cell, it takes effect before the next cell, with all three bytes counted;
            // after the last cell it is not seen, and the write ends as not cancelled.
            const CancelToken& stop = i == 0 ? cancel : never;
            if (stop.isCancelled()) return {sent_, true};
            link_.pause(kPause, stop);
            // Asked again because the cancel may come during the pause, and the command must then
            // not go out.
            if (stop.isCancelled()) return {sent_, true};
            link_.sendLine(cell[i]);
            // Counted only once sendLine() has returned: if it throws, the failing command is not
            // in sentSoFar().
            ++sent_;
            if (onProgress_) onProgress_(sent_, total);
        }
    }
    return {sent_, false};
}

}  // namespace qx84r
