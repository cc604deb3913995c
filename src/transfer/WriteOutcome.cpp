#include "transfer/WriteOutcome.h"

#include "transfer/WriteSequence.h"

namespace qx84r {

namespace {

// "1 cell", "3 cells".
std::string countOf(std::size_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

// Cells for a message: up to three by name, more as their first and last
// and how many ("CH0 Position to CH9 Jog, 40 cells").
std::string nameCells(std::vector<CellAt>::const_iterator first,
                      std::vector<CellAt>::const_iterator last) {
    const auto n = static_cast<std::size_t>(last - first);
    if (n > 3) {
        const CellAt back = *(last - 1);
        return cellLabel(first->field, first->channel) + " to " +
               cellLabel(back.field, back.channel) + ", " + countOf(n, "cell", "cells");
    }
    std::string out;
    for (auto it = first; it != last; ++it) {
        if (it != first) out += it + 1 == last ? " and " : ", ";
        out += cellLabel(it->field, it->channel);
    }
    return out;
}

// The commands that the first `cells` of `inWriteOrder` take.
int commandsOfFirst(const std::vector<CellAt>& inWriteOrder, int cells) {
    int done = 0;
    for (int i = 0; i < cells; ++i)
        done += commandsPerCell(inWriteOrder[static_cast<size_t>(i)].field);
    return done;
}

std::string describeFullStop(int sent) {
    if (sent <= 0) return "nothing was sent; the controller holds its earlier values";
    if (sent >= WriteSequence::kTotalCommands) return "every cell was written";
    const std::vector<CellAt> all = fullWriteCells();
    const int cells = cellsSentWhole(all, sent);
    const int done = commandsOfFirst(all, cells);
    std::string out;
    if (cells > 0) out = describeFirstCells(cells) + " written, ";
    const CellAt next = cellAt(cells);
    if (done < sent) {
        // Only a lost link stops inside a cell: name the torn value.
        out += cellLabel(next.field, next.channel) + " only partly written (" +
               std::to_string(sent - done) + " of its 3 bytes), everything after it not written";
    } else {
        out += "everything from " + cellLabel(next.field, next.channel) + " on not written";
    }
    return out + "; the controller now holds a mix of old and new values";
}

std::string describeCellsStop(const std::vector<CellAt>& cells, int sent) {
    if (sent <= 0) return "nothing was written; the controller holds its earlier values";
    const auto whole = static_cast<std::size_t>(cellsSentWhole(cells, sent));
    const int done = commandsOfFirst(cells, static_cast<int>(whole));
    std::string out;
    if (whole > 0)
        out = nameCells(cells.begin(), cells.begin() + static_cast<long>(whole)) + " written";
    std::size_t rest = whole;
    if (done < sent) {
        const CellAt torn = cells[rest++];
        out += (out.empty() ? "" : ", ") + cellLabel(torn.field, torn.channel) +
               " only partly written (" + std::to_string(sent - done) + " of its 3 bytes)";
    }
    if (rest < cells.size())
        out += "; not written: " + nameCells(cells.begin() + static_cast<long>(rest), cells.end());
    return out + "; the controller now holds a mix of old and new values";
}

}  // namespace

int cellsSentWhole(const std::vector<CellAt>& inWriteOrder, int sent) {
    int cells = 0;
    for (int done = 0; cells < static_cast<int>(inWriteOrder.size()); ++cells) {
        done += commandsPerCell(inWriteOrder[static_cast<size_t>(cells)].field);
        if (done > sent) break;
    }
    return cells;
}

std::string describeStop(JournalEntry::Kind kind, const std::vector<CellAt>& inWriteOrder,
                         int sent) {
    return kind == JournalEntry::Kind::Full ? describeFullStop(sent)
                                            : describeCellsStop(inWriteOrder, sent);
}

KnownCells knownFrom(const ChannelTable& held) {
    KnownCells known(static_cast<size_t>(kCellCount));
    for (int i = 0; i < kCellCount; ++i) {
        const CellAt cell = cellAt(i);
        known[static_cast<size_t>(i)] = held.cell(cell.field, cell.channel);
    }
    return known;
}

JournalEntry journalEntry(const EndedWrite& write) {
    JournalEntry entry;
    const int total = WriteSequence::commandCount(write.cells);
    entry.unit = write.written->speedUnit();
    entry.kind = write.kind;
    entry.outcome = write.sent >= total ? JournalEntry::Outcome::Done
                    : write.failed      ? JournalEntry::Outcome::Failed
                    : write.cancelled   ? JournalEntry::Outcome::Cancelled
                                        : JournalEntry::Outcome::Done;
    entry.sent = write.sent;
    entry.total = total;
    entry.cells = journalCells(*write.written, write.cells, write.sent);
    for (JournalCell& cell : entry.cells) {
        const auto at = static_cast<size_t>(cellIndex({cell.field, cell.channel}));
        if (at < write.before.size()) cell.before = write.before[at];
    }
    return entry;
}

}  // namespace qx84r
