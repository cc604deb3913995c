// Comparing two tables cell by cell: the comparison behind `diff`, a
// verifying read and any write of only the changed cells.
#include <gtest/gtest.h>

#include <utility>

#include "SampleTable.h"
#include "table/CellRule.h"
#include "table/TableDiff.h"

using namespace qx84r;
using F = ParameterField;
using qx84r::test::uniformTable;

namespace {
constexpr SpeedUnit kCode = SpeedUnit::Code;
constexpr SpeedUnit kPps = SpeedUnit::Pps;

// One cell to overwrite in a uniform table; fields and channels not named keep the uniform text.
struct Edit {
    F field;
    int channel;
    const char* text;
};

// Starts from the same base on both sides of a comparison, so only the edits can differ. The base
// shows up in expected results as "3C" for a Code speed and "77777" for a backlash.
ChannelTable edited(SpeedUnit unit, std::initializer_list<Edit> edits) {
    ChannelTable t = uniformTable(unit);
    for (const Edit& e : edits) t.setCell(e.field, e.channel, e.text);
    return t;
}
}  // namespace

TEST(TableDiff, ListsTheCellsWhoseValuesDifferInTheOrderOfAPass) {
    struct Case {
        const char* name;
        ChannelTable left;
        ChannelTable right;
        // Each entry holds the left text before the right one, in pass order and not in the order
        // of the edits.
        std::vector<CellDifference> expected;
    };
    // Hex cells match in either case, so "3c" equals the untouched "3C", and signed cells match by
    // value, so "-0" equals "+0000000". Backlash and PPS speeds get no such reading: "001000" and
    // "1000  " differ. Neither do texts that are not valid values, so "ZZ" and "zz" differ, while
    // "G1" on both sides is no difference.
    const Case cases[] = {
        {"equal tables", uniformTable(kCode), uniformTable(kCode), {}},
        {"hex in either case",
         edited(kCode, {{F::Rate, 5, "3c"}, {F::Hspd, 0, "ab"}}),
         edited(kCode, {{F::Hspd, 0, "AB"}}),
         {}},
        {"24-bit values with and without sign and zeros",
         edited(kCode, {{F::Position, 0, "16"}, {F::ForwardDgls, 1, "-0"}}),
         edited(kCode, {{F::Position, 0, "+0000016"}, {F::ForwardDgls, 1, "+0000000"}}),
         {}},
        {"a lost sign is another value",
         edited(kCode, {{F::Position, 2, "+0000016"}}),
         edited(kCode, {{F::Position, 2, "-0000016"}}),
         {{F::Position, 2, "+0000016", "-0000016"}}},
        {"texts as they stand, not canonical",
         edited(kCode, {{F::Rate, 3, "3a"}}),
         edited(kCode, {{F::Rate, 3, "40"}}),
         {{F::Rate, 3, "3a", "40"}}},
        {"backlash and PPS speeds by their exact text",
         edited(kPps, {{F::Backlash, 4, "0000a"}, {F::Mspd, 9, "001000"}}),
         edited(kPps, {{F::Backlash, 4, "0000A"}, {F::Mspd, 9, "1000  "}}),
         {{F::Mspd, 9, "001000", "1000  "}, {F::Backlash, 4, "0000a", "0000A"}}},
        {"texts that break the rule by their exact text",
         edited(kCode, {{F::Jog, 0, "ZZ"}, {F::Lmsw, 1, "G1"}, {F::Position, 7, "12.5"}}),
         edited(kCode, {{F::Jog, 0, "zz"}, {F::Lmsw, 1, "G1"}, {F::Position, 7, "12.50"}}),
         {{F::Position, 7, "12.5", "12.50"}, {F::Jog, 0, "ZZ", "zz"}}},
        {"pass order: column by column, channels in order within a column",
         edited(kCode, {{F::Backlash, 15, "+9999"}, {F::Hspd, 3, "40"}, {F::Hspd, 1, "41"}}),
         uniformTable(kCode),
         {{F::Hspd, 1, "41", "3C"}, {F::Hspd, 3, "40", "3C"}, {F::Backlash, 15, "+9999", "77777"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(differingCells(c.left, c.right), c.expected);
        // The other way round: the same cells, the sides swapped.
        std::vector<CellDifference> swapped;
        // Only the texts change sides. The order depends on field and channel, so it stays the
        // same.
        for (const CellDifference& d : c.expected)
            swapped.push_back({d.field, d.channel, d.right, d.left});
        EXPECT_EQ(differingCells(c.right, c.left), swapped);
    }
}

TEST(TableDiff, EverySpeedCellDiffersBetweenTablesInDifferentUnits) {
    // The same text means another speed in the other unit, and two hex
    // digits that match in Code are no match against a PPS table.
    ChannelTable code = uniformTable(kCode);
    // Filled as a Code table and switched afterwards, so both tables hold the same speed texts and
    // only the unit sets them apart.
    ChannelTable pps = uniformTable(kCode);
    pps.setSpeedUnit(kPps);
    // Not a speed column, so it is compared by value in spite of the units: this one Jog cell
    // differs and the other fifteen do not.
    code.setCell(F::Jog, 6, "0a");
    const auto diff = differingCells(code, pps);
    // Three speed columns of 16 channels and the one Jog cell: 49 entries.
    ASSERT_EQ(diff.size(), 3u * kChannelCount + 1);
    EXPECT_EQ(diff.front(), (CellDifference{F::Hspd, 0, "3C", "3C"}));
    // Index 47, the last cell of the third speed column; the Jog cell follows at 48.
    EXPECT_EQ(diff[2 * kChannelCount + 15], (CellDifference{F::Lspd, 15, "3C", "3C"}));
    EXPECT_EQ(diff.back(), (CellDifference{F::Jog, 6, "0a", "3C"}));
    for (size_t i = 0; i < 3u * kChannelCount; ++i) EXPECT_TRUE(isSpeed(diff[i].field)) << i;
}
