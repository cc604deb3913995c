/*
 * Turns the number of commands sent into what the controller is left holding: a count of whole
 * cells, a sentence for the user and a journal entry. Everything is counted from the front of a
 * cell list, so that list must be in write order. Both sentence builders ask cellsSentWhole() for
 * the whole cells and recount the commands those took; commands left over mean that the next cell
 * is torn. The journal entry draws on the write's counts and flags, the values known before it and
 * its read-back, if it had one.
 */
#include "transfer/WriteOutcome.h"

#include "table/Phrase.h"
#include "table/Text.h"
#include "transfer/WriteSequence.h"

namespace qx84r {

namespace {

// What a write that stopped part-way left: "%1; the controller now holds ...".
Phrase mixed() {
    return QX84R_TEXT("qx84r::WriteOutcome",
                      "%1; the controller now holds a mix of old and new values");
}

// Cells for a message: up to three by name, more as their first and last
// and how many ("CH0 Position to CH9 Jog, 40 cells").
std::string nameCells(std::vector<CellAt>::const_iterator first,
                      std::vector<CellAt>::const_iterator last) {
    // Two random-access iterators, so the distance is exact; first->field and last - 1 are read
    // only once n is above 3, and an empty range never touches a cell.
    const auto n = static_cast<std::size_t>(last - first);
    if (n > 3) {
        const CellAt back = *(last - 1);
        return say(QX84R_TEXT("qx84r::WriteOutcome", "%1 to %2, %3"),
                   {cellLabel(first->field, first->channel), cellLabel(back.field, back.channel),
                    cellCount(n)});
    }
    std::vector<std::string> names;
    for (auto it = first; it != last; ++it) names.push_back(cellLabel(it->field, it->channel));
    return listing(names);
}

// The commands that the first `cells` of `inWriteOrder` take.
int commandsOfFirst(const std::vector<CellAt>& inWriteOrder, int cells) {
    // The index is not checked: `cells` must not exceed the list's size, which a count from
    // cellsSentWhole() on the same list never does.
    int done = 0;
    for (int i = 0; i < cells; ++i)
        done += commandsPerCell(inWriteOrder[static_cast<size_t>(i)].field);
    return done;
}

std::string describeFullStop(int sent) {
    if (sent <= 0)
        return words(QX84R_TEXT("qx84r::WriteOutcome",
                                "nothing was sent; the controller holds its earlier values"));
    if (sent >= WriteSequence::kTotalCommands)
        return words(QX84R_TEXT("qx84r::WriteOutcome", "every cell was written"));
    // The early return above guarantees that some cell is not whole, so `cells` is below the cell
    // count and cellAt(cells) names a real cell. With sent = 4 and 24-bit cells at the front,
    // cells is 1, done is 3, and the second cell is told as 1 of its 3 bytes.
    const std::vector<CellAt> all = fullWriteCells();
    const int cells = cellsSentWhole(all, sent);
    const int done = commandsOfFirst(all, cells);
    const CellAt next = cellAt(cells);
    // Only a lost link stops inside a cell: name the torn value.
    const std::string rest =
        done < sent ? say(QX84R_TEXT("qx84r::WriteOutcome",
                                     "%1 only partly written (%2 of its 3 bytes), everything after "
                                     "it not written"),
                          {cellLabel(next.field, next.channel), std::to_string(sent - done)})
                    : say(QX84R_TEXT("qx84r::WriteOutcome", "everything from %1 on not written"),
                          {cellLabel(next.field, next.channel)});
    // With no whole cell there is nothing to list as written, so the text starts directly with the
    // torn or unsent cell.
    const std::string out = cells > 0 ? say(QX84R_TEXT("qx84r::WriteOutcome", "%1 written, %2"),
                                            {describeFirstCells(cells), rest})
                                      : rest;
    return say(mixed(), {out});
}

std::string describeCellsStop(const std::vector<CellAt>& cells, int sent) {
    if (sent <= 0)
        return words(QX84R_TEXT("qx84r::WriteOutcome",
                                "nothing was written; the controller holds its earlier values"));
    // `sent` must not exceed the commands of `cells`, since a surplus is taken as bytes of the
    // cell after the whole ones.
    const auto whole = static_cast<std::size_t>(cellsSentWhole(cells, sent));
    const int done = commandsOfFirst(cells, static_cast<int>(whole));
    std::string out;
    if (whole > 0)
        out = say(QX84R_TEXT("qx84r::WriteOutcome", "%1 written"),
                  {nameCells(cells.begin(), cells.begin() + static_cast<long>(whole))});
    // `rest` is the first cell not yet accounted for. A torn cell moves it on by one, which keeps
    // that cell out of the "not written" list.
    std::size_t rest = whole;
    if (done < sent) {
        const CellAt torn = cells[rest++];
        const std::string partly =
            say(QX84R_TEXT("qx84r::WriteOutcome", "%1 only partly written (%2 of its 3 bytes)"),
                {cellLabel(torn.field, torn.channel), std::to_string(sent - done)});
        out =
            out.empty() ? partly : say(QX84R_TEXT("qx84r::WriteOutcome", "%1, %2"), {out, partly});
    }
    // `out` is already filled here: sent is at least 1, so there was a whole cell or a torn one.
    // For cells of 3, 1 and 1 commands with sent = 3, the first is written, none is torn and the
    // last two are listed as not written.
    if (rest < cells.size())
        out = say(QX84R_TEXT("qx84r::WriteOutcome", "%1; not written: %2"),
                  {out, nameCells(cells.begin() + static_cast<long>(rest), cells.end())});
    return say(mixed(), {out});
}

}  // namespace

// Adds up the cells' commands and stops at the first cell that would pass `sent`, leaving that
// cell uncounted. For cells of 3, 1 and 3 commands with sent = 5, the running sum is 3, 4, then 7,
// so the result is 2.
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

// Slot i is filled from cellAt(i) and journalEntry() looks it up by cellIndex(), so the two
// numberings must stay each other's inverse.
KnownCells knownFrom(const ChannelTable& held) {
    KnownCells known(static_cast<size_t>(kCellCount));
    for (int i = 0; i < kCellCount; ++i) {
        const CellAt cell = cellAt(i);
        known[static_cast<size_t>(i)] = held.cell(cell.field, cell.channel);
    }
    return known;
}

// `write.written` is dereferenced unchecked and must point to the table that was sent.
JournalEntry journalEntry(const EndedWrite& write) {
    JournalEntry entry;
    const int total = WriteSequence::commandCount(write.cells);
    entry.unit = write.written->speedUnit();
    entry.kind = write.kind;
    entry.sent = write.sent;
    entry.total = total;
    entry.cells = journalCells(*write.written, write.cells, write.sent);
    // Stays true when nothing is read back, so the outcome below has to test readBack before
    // relying on it.
    bool allConfirmed = true;
    for (JournalCell& cell : entry.cells) {
        const auto at = static_cast<size_t>(cellIndex({cell.field, cell.channel}));
        // `before` may be empty when nothing was known; the size test then leaves the cell's
        // earlier value unset.
        if (at < write.before.size()) cell.before = write.before[at];
        if (!write.readBack) continue;  // Sent
        // Set first as the fallback: it stands unless the read-back has an entry for this cell,
        // and the first matching entry decides.
        cell.check = JournalCell::Check::NotReadBack;
        for (const CellCheck& check : *write.readBack) {
            if (check.field != cell.field || check.channel != cell.channel) continue;
            cell.check =
                check.confirmed ? JournalCell::Check::Confirmed : JournalCell::Check::NotTaken;
            if (!check.confirmed) cell.holds = check.holds;
            break;
        }
        allConfirmed = allConfirmed && cell.check == JournalCell::Check::Confirmed;
    }
    using Outcome = JournalEntry::Outcome;
    // For a total of 4 with a read-back, sent = 4 gives Done, or Unconfirmed if one cell was
    // missed or not taken; sent = 3 gives Cancelled or Failed. A failure outranks a cancel
    // request, and a short write with neither flag set also counts as Failed.
    if (write.sent >= total)
        entry.outcome = !write.readBack ? Outcome::Sent
                        : allConfirmed  ? Outcome::Done
                                        : Outcome::Unconfirmed;
    else
        entry.outcome = write.cancelled && !write.failed ? Outcome::Cancelled : Outcome::Failed;
    return entry;
}

}  // namespace qx84r
