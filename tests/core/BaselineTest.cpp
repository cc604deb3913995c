// What the controller is known to hold against the grid: marked cells
// differ by value, unknown cells are never taken for matching.
#include <gtest/gtest.h>

#include "ReadBaseline.h"
#include "SampleTable.h"
#include "table/Baseline.h"

using namespace qx84r;
using F = ParameterField;

namespace {

using test::learnt;

TEST(Baseline, CellsAreMarkedByValueAndUnknownOnesNeverMatch) {
    const ChannelTable held = test::sampleTable(SpeedUnit::Code, 3);
    ChannelTable grid = held;
    Baseline b;
    EXPECT_EQ(b.summary(grid), "No baseline: read or verify first");
    EXPECT_TRUE(b.unknown(grid).empty());  // nothing known: nothing is "unknown" either

    b = learnt(held);
    EXPECT_EQ(b.summary(grid), "The grid matches the controller");
    grid.setCell(F::Rate, 3, "ff");  // differs in value
    grid.setCell(F::Backlash, 1, held.cell(F::Backlash, 1) == "+0009" ? "+0008" : "+0009");
    grid.setCell(F::Position, 0, "+" + held.cell(F::Position, 0).substr(1));  // same value
    EXPECT_EQ(b.marked(grid).size(), 2u);
    EXPECT_EQ(b.summary(grid), "2 cells differ from the controller");

    // A change of unit: the speeds are not known in the new one.
    b.forgetSpeeds();
    grid.setSpeedUnit(SpeedUnit::Pps);
    EXPECT_EQ(b.unknown(grid).size(), 48u);
    EXPECT_TRUE(b.isUnknown(grid, {F::Hspd, 0}));
    EXPECT_FALSE(b.isMarked(grid, {F::Hspd, 0}));
    EXPECT_EQ(b.summary(grid), "2 differ, 48 not known in PPS");
    // A Code speed read late is not taken while the grid is in PPS.
    b.learn({F::Mspd, 2}, "3C", SpeedUnit::Code, SpeedUnit::Pps);
    EXPECT_EQ(b.holds({F::Mspd, 2}, SpeedUnit::Pps), std::nullopt);
    b.learn({F::Mspd, 2}, "001000", SpeedUnit::Pps, SpeedUnit::Pps);
    EXPECT_EQ(b.unknown(grid).size(), 47u);
    EXPECT_EQ(b.known(SpeedUnit::Pps)[static_cast<size_t>(cellIndex({F::Mspd, 2}))], "001000");

    b.forget();
    EXPECT_EQ(b.summary(grid), "No baseline: read or verify first");
}

// Only a read says what the controller holds: a write waits for one.
TEST(Baseline, WritesWaitForAReadToConfirmThem) {
    const ChannelTable held = test::sampleTable(SpeedUnit::Code, 4);
    ChannelTable grid = held;
    const CellAt rate{F::Rate, 3};
    grid.setCell(rate.field, rate.channel,
                 held.cell(rate.field, rate.channel) == "1F" ? "2F" : "1F");
    const std::string wanted = grid.cell(rate.field, rate.channel);

    // Written without anything read before: nothing is known of its value.
    Baseline b;
    b.wrote(rate, wanted, SpeedUnit::Code, SpeedUnit::Code, "Data Write reads nothing back");
    EXPECT_TRUE(b.any(SpeedUnit::Code));
    EXPECT_FALSE(b.matches(grid));
    EXPECT_EQ(b.holds(rate, SpeedUnit::Code), std::nullopt);
    EXPECT_EQ(b.unknown(grid).size(), size_t(kCellCount));
    ASSERT_TRUE(b.unconfirmed(rate, SpeedUnit::Code));
    EXPECT_EQ(b.unconfirmed(rate, SpeedUnit::Code)->why, "Data Write reads nothing back");
    EXPECT_EQ(b.summary(grid), "176 cells not known in Code\n1 cell not read back");

    // Read, then written: what was read stays, and the cell stays marked.
    b = learnt(held);
    EXPECT_EQ(b.marked(grid).size(), 1u);
    for (int i = 0; i < kCellCount; ++i) {
        const CellAt cell = cellAt(i);
        b.wrote(cell, grid.cell(cell.field, cell.channel), SpeedUnit::Code, SpeedUnit::Code, "x");
    }
    EXPECT_EQ(b.holds(rate, SpeedUnit::Code), held.cell(rate.field, rate.channel));
    EXPECT_TRUE(b.isMarked(grid, rate));
    EXPECT_FALSE(b.matches(grid));
    EXPECT_EQ(b.summary(grid), "1 cell differs from the controller\n272 commands not read back");

    // A read of every cell confirms the writes, whatever it found.
    for (int i = 0; i < kCellCount; ++i) {
        const CellAt cell = cellAt(i);
        b.learn(cell, grid.cell(cell.field, cell.channel), SpeedUnit::Code, SpeedUnit::Code);
    }
    EXPECT_TRUE(b.unconfirmed(grid).empty());
    EXPECT_TRUE(b.matches(grid));
    EXPECT_EQ(b.summary(grid), "The grid matches the controller");

    // A Verify starts: every read is forgotten, the writes waiting stay.
    b.wrote(rate, wanted, SpeedUnit::Code, SpeedUnit::Code, "x");
    b.forgetReads();
    EXPECT_EQ(b.unknown(grid).size(), size_t(kCellCount));
    EXPECT_EQ(b.unconfirmed(grid).size(), 1u);
    EXPECT_FALSE(b.matches(grid));

    // A speed written in the other unit is not taken; a change of unit
    // drops the speeds written, as it drops those read.
    b = learnt(held);
    b.wrote({F::Hspd, 0}, "001000", SpeedUnit::Pps, SpeedUnit::Code, "x");
    EXPECT_FALSE(b.unconfirmed({F::Hspd, 0}, SpeedUnit::Code));
    b.wrote({F::Hspd, 0}, "3C", SpeedUnit::Code, SpeedUnit::Code, "x");
    b.forgetSpeeds();
    EXPECT_FALSE(b.unconfirmed({F::Hspd, 0}, SpeedUnit::Code));
}

}  // namespace
