// What a write left behind, told the same way by the window and qx84rctl:
// the cells that went out whole, the sentence for a stop, the journal entry.
#include <gtest/gtest.h>

#include "SampleTable.h"
#include "transfer/WriteOutcome.h"

using namespace qx84r;
using F = ParameterField;

namespace {

// CH3 Rate (1 command), CH5 Position (3), CH1 Jog (1), in write order.
const std::vector<CellAt> kChosen = {{F::Position, 5}, {F::Rate, 3}, {F::Jog, 1}};

TEST(WriteOutcome, AStoppedWriteOfChosenCellsNamesWhatWentOut) {
    const struct {
        int sent;
        int whole;
        const char* said;
    } cases[] = {
        {0, 0, "nothing was written; the controller holds its earlier values"},
        {2, 0,
         "CH5 Position only partly written (2 of its 3 bytes); not written: CH3 Rate and CH1 "
         "Jog; the controller now holds a mix of old and new values"},
        {3, 1,
         "CH5 Position written; not written: CH3 Rate and CH1 Jog; the controller now holds a "
         "mix of old and new values"},
        {4, 2,
         "CH5 Position and CH3 Rate written; not written: CH1 Jog; the controller now holds a "
         "mix of old and new values"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sent);
        EXPECT_EQ(cellsSentWhole(kChosen, c.sent), c.whole);
        EXPECT_EQ(describeStop(JournalEntry::Kind::Changes, kChosen, c.sent), c.said);
    }
    EXPECT_EQ(cellsSentWhole(kChosen, 5), 3);
    // Chosen cells are named even when every cell was chosen.
    EXPECT_EQ(describeStop(JournalEntry::Kind::Changes, fullWriteCells(), 21),
              "CH0 Position to CH6 Position, 7 cells written; not written: CH7 Position to CHF "
              "Backlash, 169 cells; the controller now holds a mix of old and new values");
    EXPECT_EQ(cellsSentWhole(fullWriteCells(), 272), kCellCount);
    EXPECT_EQ(cellsSentWhole(fullWriteCells(), 145), 48 + 1);
}

// The entry tells what is known: every command out is "done" only when the
// read-back confirmed every cell, "unconfirmed" when a cell was not taken or
// not read back, "sent" when the write reads nothing back; else the failure
// or the cancel. Each cell says what its read-back showed, matched by field
// and channel; the before comes from what was known, cell by cell.
TEST(WriteOutcome, TheJournalEntryTellsSentFromConfirmedAndWhatWasKnown) {
    const ChannelTable written = test::sampleTable(SpeedUnit::Pps, 3);
    const ChannelTable held = test::sampleTable(SpeedUnit::Pps, 4);
    using Check = JournalCell::Check;
    using Outcome = JournalEntry::Outcome;
    using Checks = std::vector<CellCheck>;
    const auto as = [&](F field, int channel, bool taken) {
        CellCheck check = checkCell(written, {field, channel}, written.cell(field, channel));
        if (!taken) {
            check.holds = "XX";
            check.confirmed = false;
        }
        return check;
    };
    const CellCheck position = as(F::Position, 5, true);
    const CellCheck rate = as(F::Rate, 3, true);
    const CellCheck jog = as(F::Jog, 1, true);
    const struct {
        const char* name;
        int sent;
        bool cancelled;
        bool failed;
        std::optional<Checks> readBack;
        Outcome outcome;
        std::vector<Check> checks;  // the cells listed, in write order
    } cases[] = {
        {"all out, nothing read back",
         5,
         false,
         false,
         std::nullopt,
         Outcome::Sent,
         {Check::Sent, Check::Sent, Check::Sent}},
        {"all out, every cell confirmed",
         5,
         false,
         false,
         Checks{position, rate, jog},
         Outcome::Done,
         {Check::Confirmed, Check::Confirmed, Check::Confirmed}},
        {"all out, one not taken",
         5,
         false,
         false,
         Checks{position, as(F::Rate, 3, false), jog},
         Outcome::Unconfirmed,
         {Check::Confirmed, Check::NotTaken, Check::Confirmed}},
        {"all out, read-back stopped after one cell",
         5,
         true,
         false,
         Checks{position},
         Outcome::Unconfirmed,
         {Check::Confirmed, Check::NotReadBack, Check::NotReadBack}},
        {"all out, read-back failed at once",
         5,
         false,
         true,
         Checks{},
         Outcome::Unconfirmed,
         {Check::NotReadBack, Check::NotReadBack, Check::NotReadBack}},
        {"all out, a read of other cells confirms none of these",
         5,
         false,
         false,
         Checks{as(F::Position, 4, true), as(F::Lmsw, 3, true), as(F::Jog, 2, true)},
         Outcome::Unconfirmed,
         {Check::NotReadBack, Check::NotReadBack, Check::NotReadBack}},
        {"cancelled between cells",
         4,
         true,
         false,
         Checks{},
         Outcome::Cancelled,
         {Check::NotReadBack, Check::NotReadBack}},
        {"cancelled between cells, nothing to read back",
         4,
         true,
         false,
         std::nullopt,
         Outcome::Cancelled,
         {Check::Sent, Check::Sent}},
        {"link lost inside a position",
         1,
         false,
         true,
         Checks{},
         Outcome::Failed,
         {Check::NotReadBack}},
        {"link lost, nothing to read back",
         4,
         false,
         true,
         std::nullopt,
         Outcome::Failed,
         {Check::Sent, Check::Sent}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const JournalEntry e = journalEntry({JournalEntry::Kind::Changes, &written, kChosen, c.sent,
                                             c.cancelled, c.failed, knownFrom(held), c.readBack});
        EXPECT_EQ(outcomeName(e.outcome), outcomeName(c.outcome));
        EXPECT_EQ(e.kind, JournalEntry::Kind::Changes);
        EXPECT_EQ(e.unit, SpeedUnit::Pps);
        EXPECT_EQ(e.sent, c.sent);
        EXPECT_EQ(e.total, 5);
        ASSERT_EQ(e.cells.size(), c.checks.size());
        for (size_t i = 0; i < e.cells.size(); ++i) {
            const JournalCell& cell = e.cells[i];
            SCOPED_TRACE(cellLabel(cell.field, cell.channel));
            EXPECT_EQ(checkName(cell.check), checkName(c.checks[i]));
            EXPECT_EQ(cell.holds, cell.check == Check::NotTaken ? "XX" : "");
            EXPECT_EQ(cell.before, held.cell(cell.field, cell.channel));
        }
        EXPECT_EQ(e.cells.front().partial, c.sent < 3);
    }
    // Nothing known: no before.
    const JournalEntry unknown =
        journalEntry({JournalEntry::Kind::Full, &written, fullWriteCells(), 272, false, false, {}});
    EXPECT_EQ(unknown.total, 272);
    EXPECT_EQ(unknown.outcome, Outcome::Sent);
    EXPECT_EQ(unknown.cells.size(), size_t(kCellCount));
    EXPECT_EQ(unknown.cells.back().before, std::nullopt);
}

}  // namespace
