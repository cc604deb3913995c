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

// The entry tells the sending: every command out is "done", whatever the
// transfer's end; else the failure or the cancel. The before comes from what
// was known, cell by cell.
TEST(WriteOutcome, TheJournalEntryTellsTheSendingAndWhatWasKnown) {
    const ChannelTable written = test::sampleTable(SpeedUnit::Pps, 3);
    const ChannelTable held = test::sampleTable(SpeedUnit::Pps, 4);
    const struct {
        const char* name;
        int sent;
        bool cancelled;
        bool failed;
        JournalEntry::Outcome outcome;
        size_t cells;
    } cases[] = {
        {"all out", 5, false, false, JournalEntry::Outcome::Done, 3},
        {"all out, read-back cancelled", 5, true, false, JournalEntry::Outcome::Done, 3},
        {"cancelled between cells", 4, true, false, JournalEntry::Outcome::Cancelled, 2},
        {"link lost inside a position", 1, false, true, JournalEntry::Outcome::Failed, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const JournalEntry e = journalEntry({JournalEntry::Kind::Changes, &written, kChosen, c.sent,
                                             c.cancelled, c.failed, knownFrom(held)});
        EXPECT_EQ(e.outcome, c.outcome);
        EXPECT_EQ(e.kind, JournalEntry::Kind::Changes);
        EXPECT_EQ(e.unit, SpeedUnit::Pps);
        EXPECT_EQ(e.sent, c.sent);
        EXPECT_EQ(e.total, 5);
        ASSERT_EQ(e.cells.size(), c.cells);
        EXPECT_EQ(e.cells.front().before, held.cell(F::Position, 5));
        EXPECT_EQ(e.cells.front().partial, c.sent < 3);
    }
    // Nothing known: no before.
    const JournalEntry unknown =
        journalEntry({JournalEntry::Kind::Full, &written, fullWriteCells(), 272, false, false, {}});
    EXPECT_EQ(unknown.total, 272);
    EXPECT_EQ(unknown.cells.size(), size_t(kCellCount));
    EXPECT_EQ(unknown.cells.back().before, std::nullopt);
}

}  // namespace
