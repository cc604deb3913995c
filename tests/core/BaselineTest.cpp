// What the controller is known to hold against the grid: marked cells
// differ by value, unknown cells are never taken for matching.
#include <gtest/gtest.h>

#include "SampleTable.h"
#include "table/Baseline.h"

using namespace qx84r;
using F = ParameterField;

namespace {

Baseline learnt(const ChannelTable& held) {
    Baseline b;
    for (int i = 0; i < kCellCount; ++i) {
        const CellAt cell = cellAt(i);
        b.learn(cell, held.cell(cell.field, cell.channel), held.speedUnit(), held.speedUnit());
    }
    return b;
}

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

}  // namespace
