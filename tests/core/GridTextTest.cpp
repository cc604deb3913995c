// The grid as clipboard text: what a spreadsheet pastes, and what it gives
// back.
#include <gtest/gtest.h>

#include "SampleTable.h"
#include "table/GridText.h"

using namespace qx84r;
using Rows = std::vector<std::vector<std::string>>;

TEST(GridText, TheWholeTableHasHeadingsCaptionsAndCrLf) {
    ChannelTable table;
    table.setCell(ParameterField::Rate, 0, "1F");
    table.setCell(ParameterField::Backlash, 15, "+0010");
    const std::string text = tableAsTabText(table);
    // The column without a header keeps its place with an empty heading.
    EXPECT_EQ(text.substr(0, text.find("\r\n") + 2),
              "CH NO\tPosition\tForward DGLS\tBackward DGSL\tHSPD\tMSPD\tLSPD\tRate\tLMSW\tJog\t\t"
              "Backlash\r\n");
    EXPECT_NE(text.find("\r\nCH0\t\t\t\t\t\t\t1F\t\t\t\t\r\n"), std::string::npos);
    EXPECT_TRUE(text.ends_with("\r\nCHF\t\t\t\t\t\t\t\t\t\t\t+0010\r\n"));
}

TEST(GridText, ParsesLinesAndCells) {
    struct Case {
        const char* name;
        std::string text;
        Rows rows;
    };
    const Case cases[] = {
        {"one value", "1A", {{"1A"}}},
        {"one value and a line end", "1A\n", {{"1A"}}},
        {"CR LF", "1A\t2B\r\n3C\t4D\r\n", {{"1A", "2B"}, {"3C", "4D"}}},
        {"no last line end", "1A\t2B\n3C\t4D", {{"1A", "2B"}, {"3C", "4D"}}},
        {"empty cells keep their places", "\t\t2B\t3C\n", {{"", "", "2B", "3C"}}},
        // A spreadsheet ends each copied row with a tab: it adds no empty cell.
        {"a trailing tab ends the row", "1A\t2B\t\r\n3C\t\n", {{"1A", "2B"}, {"3C"}}},
        {"a second trailing tab is an empty cell", "1A\t\t\n", {{"1A", ""}}},
        {"an empty line in between", "1A\n\n3C\n", {{"1A"}, {""}, {"3C"}}},
        {"ragged rows", "1A\t2B\t3C\n4D\n", {{"1A", "2B", "3C"}, {"4D"}}},
        {"spaces stay", " 1A \t  \n", {{" 1A ", "  "}}},
        {"nothing", "", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(parseTabText(c.text), c.rows) << c.name;
}

TEST(GridText, TheCopiedTableComesBackWithoutItsHeadings) {
    const ChannelTable table = test::sampleTable(SpeedUnit::Pps, 3);
    Rows rows = parseTabText(tableAsTabText(table));
    ASSERT_EQ(rows.size(), 17u);
    dropHeadings(rows);
    ASSERT_EQ(rows.size(), static_cast<size_t>(kChannelCount));
    for (int ch = 0; ch < kChannelCount; ++ch) {
        ASSERT_EQ(rows[static_cast<size_t>(ch)].size(), static_cast<size_t>(kFieldCount));
        for (int i = 0; i < kFieldCount; ++i)
            EXPECT_EQ(rows[static_cast<size_t>(ch)][static_cast<size_t>(i)],
                      table.cell(kAllFields[static_cast<size_t>(i)], ch));
    }
}

TEST(GridText, OnlyTheExactHeadingsAreDropped) {
    const Rows plain{{"CH NO", "Position"}, {"CH0", "+0000001"}};
    Rows rows = plain;
    dropHeadings(rows);
    EXPECT_EQ(rows, plain);  // a block that merely starts like the headings stays

    // The headings' line without captions below it: only the line goes.
    Rows headed = parseTabText(tableAsTabText(ChannelTable()));
    headed.resize(3);
    headed[1][0] = "x";
    dropHeadings(headed);
    ASSERT_EQ(headed.size(), 2u);
    EXPECT_EQ(headed[0][0], "x");
    EXPECT_EQ(headed[1][0], "CH1");
}
