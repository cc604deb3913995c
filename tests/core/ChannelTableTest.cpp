/*
 * Checks the table of cell texts, one per field and channel, and the free functions that name and
 * size its columns. Cells are compared as exact strings, so an untouched cell ("") and a cleared
 * one (" ") count as different states. Each test builds its own table, so the tests depend on no
 * order among themselves.
 */
#include <gtest/gtest.h>

#include "table/ChannelTable.h"

using namespace qx84r;

TEST(ChannelTable, StartsEmptyInCodeAndClearPutsOneSpaceEverywhere) {
    ChannelTable t;
    EXPECT_EQ(t.speedUnit(), SpeedUnit::Code);
    for (ParameterField f : kAllFields)
        for (int ch = 0; ch < kChannelCount; ++ch) EXPECT_EQ(t.cell(f, ch), "");

    // Code is what a new table starts in, so only another unit can show that clear() leaves the
    // unit alone.
    t.setSpeedUnit(SpeedUnit::Pps);
    t.setCell(ParameterField::Hspd, 3, "001000");
    t.clear();
    EXPECT_EQ(t.speedUnit(), SpeedUnit::Pps) << "Data Clear keeps the unit";
    for (ParameterField f : kAllFields)
        for (int ch = 0; ch < kChannelCount; ++ch) EXPECT_EQ(t.cell(f, ch), " ");
}

TEST(ChannelTable, ChangingTheUnitConvertsNothing) {
    ChannelTable t;
    t.setCell(ParameterField::Hspd, 0, "3C");
    t.setSpeedUnit(SpeedUnit::Pps);
    EXPECT_EQ(t.cell(ParameterField::Hspd, 0), "3C");
}

TEST(ChannelTable, RejectsChannelsOutsideTheTable) {
    ChannelTable t;
    // The channels run from 0 to 15: 16 is the first index past the end, -1 the last before the
    // start.
    EXPECT_THROW(t.cell(ParameterField::Position, 16), std::out_of_range);
    EXPECT_THROW(t.setCell(ParameterField::Position, -1, "x"), std::out_of_range);
}

TEST(ChannelTable, NominalWidthsAndNames) {
    struct Case {
        ParameterField field;
        int code, pps;
        const char* header;
    };
    const Case cases[] = {
        {ParameterField::Position, 8, 8, "Position"},
        {ParameterField::ForwardDgls, 8, 8, "Forward DGLS"},
        {ParameterField::BackwardDgls, 8, 8, "Backward DGSL"},
        {ParameterField::Hspd, 2, 6, "HSPD"},
        {ParameterField::Mspd, 2, 6, "MSPD"},
        {ParameterField::Lspd, 2, 6, "LSPD"},
        {ParameterField::Rate, 2, 2, "Rate"},
        {ParameterField::Lmsw, 2, 2, "LMSW"},
        {ParameterField::Jog, 2, 2, "Jog"},
        {ParameterField::ByteF, 2, 2, ""},
        {ParameterField::Backlash, 5, 5, "Backlash"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(fieldName(c.field)));
        // Only the three speed columns depend on the unit: 2 characters in Code, 6 in Pps.
        EXPECT_EQ(nominalWidth(c.field, SpeedUnit::Code), c.code);
        EXPECT_EQ(nominalWidth(c.field, SpeedUnit::Pps), c.pps);
        EXPECT_EQ(columnHeader(c.field), c.header);
    }
    EXPECT_EQ(rowCaption(0), "CH0");
    EXPECT_EQ(rowCaption(10), "CHA");
    EXPECT_EQ(rowCaption(15), "CHF");
    EXPECT_EQ(cellLabel(ParameterField::Hspd, 3), "CH3 HSPD");
}
