// The parameter sheet's content: what it says of the controller and of the
// golden file rests on what was read, and the table is the grid's.
#include <gtest/gtest.h>

#include <functional>

#include "ReadBaseline.h"
#include "SampleTable.h"
#include "report/Sheet.h"
#include "table/CellOrder.h"

using namespace qx84r;
using F = ParameterField;

namespace {

using test::learnt;

// Gives "2F" for "1F" and "1F" for anything else, so a Rate cell set to the result never keeps its
// old text, whatever the sample table holds there.
std::string otherRate(const std::string& rate) {
    return rate == "1F" ? "2F" : "1F";
}

TEST(SheetContent, TheControllerSideSaysOnlyWhatWasRead) {
    // The lambdas in the case table capture `held` and `rate` by reference, so both must stay
    // alive and unchanged until the last case has run.
    const ChannelTable held = test::sampleTable(SpeedUnit::Code, 3);
    const std::string rate = held.cell(F::Rate, 3);
    struct Case {
        const char* name;
        // Makes the grid and what is known of the controller from `held`.
        std::function<void(ChannelTable& grid, std::optional<Baseline>& known)> make;
        // The differences expected, in the sheet's order, since the loop below compares them index
        // by index. In each, `sheet` is the grid's value and `other` the one read from the
        // controller.
        std::vector<report::SheetCell> cells;
        std::string statement;
    };
    const std::vector<Case> cases = {
        {"from a file",
         [](ChannelTable&, std::optional<Baseline>&) {},
         {},
         "Not compared: nothing was read from a controller for this sheet"},
        {"nothing read yet",
         [](ChannelTable&, std::optional<Baseline>& known) { known = Baseline(); },
         {},
         "Not compared: nothing was read from a controller for this sheet"},
        {"read, and unchanged",
         [&](ChannelTable&, std::optional<Baseline>& known) { known = learnt(held); },
         {},
         "The grid matches the controller"},
        {"read, then edited",
         [&](ChannelTable& grid, std::optional<Baseline>& known) {
             // The baseline is made from `held`, not from `grid`, so the two edits that follow
             // stand as differences from what was read.
             known = learnt(held);
             grid.setCell(F::Rate, 3, otherRate(rate));
             // Channels are named with one hexadecimal digit: index 15 here is expected on the
             // sheet as "CHF".
             grid.setCell(F::Jog, 15, "A5");
         },
         {{"CH3 Rate", otherRate(rate), rate}, {"CHF Jog", "A5", held.cell(F::Jog, 15)}},
         "2 cells differ from the controller"},
        {"written, not read back",
         [&](ChannelTable& grid, std::optional<Baseline>& known) {
             known = learnt(held);
             grid.setCell(F::Rate, 3, otherRate(rate));
             // Recording the write must not replace the value read earlier: the cell is still
             // listed with the old rate beside the new one, and is also counted as not read back.
             known->wrote({F::Rate, 3}, otherRate(rate), SpeedUnit::Code, SpeedUnit::Code,
                          "Data Write reads nothing back");
         },
         // What was read stands beside what the sheet holds; the statement
         // says the write was not read back.
         {{"CH3 Rate", otherRate(rate), rate}},
         "1 cell differs from the controller\n1 cell not read back"},
        {"the unit changed after the read",
         [&](ChannelTable& grid, std::optional<Baseline>& known) {
             known = learnt(held);
             // With the speeds forgotten and the grid switched to PPS, there is no read value to
             // set a speed against. The 48 cells, three for each of 16 channels, are counted in
             // the statement but not listed as differences.
             known->forgetSpeeds();
             grid.setSpeedUnit(SpeedUnit::Pps);
         },
         {},
         "48 cells not known in PPS"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        report::SheetSource source;
        source.table = held;
        // Each case changes its own copy of `held` and starts with a new source, so no edit or
        // baseline carries over to the next case.
        c.make(source.table, source.baseline);
        const report::Sheet sheet = report::makeSheet(source);
        ASSERT_EQ(sheet.comparisons.size(), 1u);
        const report::SheetComparison& controller = sheet.comparisons[0];
        // A wrong count must end the test here, because the loop indexes both lists up to the
        // expected size.
        ASSERT_EQ(controller.cells.size(), c.cells.size());
        for (std::size_t i = 0; i < c.cells.size(); ++i) {
            EXPECT_EQ(controller.cells[i].cell, c.cells[i].cell);
            EXPECT_EQ(controller.cells[i].sheet, c.cells[i].sheet);
            EXPECT_EQ(controller.cells[i].other, c.cells[i].other);
        }
        EXPECT_EQ(controller.statement, c.statement);
        // The table is the grid's, cell for cell.
        for (int ch = 0; ch < kChannelCount; ++ch)
            for (ParameterField f : kAllFields)
                EXPECT_EQ(sheet.cells[static_cast<std::size_t>(ch)]
                                     [static_cast<std::size_t>(fieldIndex(f))],
                          source.table.cell(f, ch));
    }
}

TEST(SheetContent, TheGoldenSideComparesAsTheCheckDoes) {
    ChannelTable read = test::sampleTable(SpeedUnit::Code, 2);
    read.setCell(F::Jog, 2, "AB");
    report::SheetSource source;
    source.table = read;
    // No baseline is set in this test. The flag alone has to produce the first comparison's
    // statement about a read of the whole controller.
    source.freshRead = true;
    source.controller = "press-1";
    ChannelTable golden = read;
    // Hex without regard to case is the same value; an ignored column is left out.
    golden.setCell(F::Jog, 2, "ab");
    // This difference is hidden only by the ignore list given below; it comes back as a counted
    // cell once that list is cleared.
    golden.setCell(F::Position, 0, "+0000001");
    golden.setCell(F::Rate, 3, otherRate(read.cell(F::Rate, 3)));
    // The source gets its own copy of the golden table, so the later unit change leaves the local
    // `golden` as it is.
    source.golden = report::SheetSource::Golden{"golden/press-1.txt", golden, {F::Position}};

    report::Sheet sheet = report::makeSheet(source);
    ASSERT_EQ(sheet.comparisons.size(), 2u);
    EXPECT_EQ(sheet.comparisons[0].statement,
              "The table is what a read of the whole controller brought in");
    const report::SheetComparison& g = sheet.comparisons[1];
    ASSERT_EQ(g.cells.size(), 1u);
    EXPECT_EQ(g.cells[0].cell, "CH3 Rate");
    EXPECT_EQ(g.cells[0].sheet, read.cell(F::Rate, 3));
    EXPECT_EQ(g.cells[0].other, golden.cell(F::Rate, 3));
    EXPECT_EQ(g.statement,
              "1 cell differs from the golden file golden/press-1.txt\n"
              "Left out, as the check leaves them out: Position");

    // A golden file in the other unit: every speed differs, and it says why.
    source.golden->table.setSpeedUnit(SpeedUnit::Pps);
    // Clearing the list also has to remove the "Left out" line from the statement.
    source.golden->ignore.clear();
    sheet = report::makeSheet(source);
    // The Position cell no longer ignored, 48 speeds in another unit and the Rate cell make 1 + 48
    // + 1 = 50. Jog still counts as equal, since "ab" and "AB" are the same value.
    EXPECT_EQ(sheet.comparisons[1].cells.size(), 1u + 48u + 1u);
    EXPECT_EQ(sheet.comparisons[1].statement,
              "50 cells differ from the golden file golden/press-1.txt\n"
              "The golden file gives its speeds in PPS, the table in Code: every speed differs");

    // Without a golden file the sheet says so instead of finding nothing.
    source.golden.reset();
    sheet = report::makeSheet(source);
    // The golden comparison stays in the list with no cells, so its statement is what tells "not
    // compared" from "no differences".
    ASSERT_EQ(sheet.comparisons.size(), 2u);
    EXPECT_TRUE(sheet.comparisons[1].cells.empty());
    EXPECT_EQ(sheet.comparisons[1].statement,
              "Not compared: the inventory gives press-1 no golden file");
}

}  // namespace
