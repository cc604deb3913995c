// Writing only chosen cells and reading them back: the exact traffic against
// the simulator's model in process, and what a read-back that differs, a
// cancel and a refused cell leave.
#include <gtest/gtest.h>

#include <memory>

#include "FakeLink.h"
#include "ModelLink.h"
#include "SampleTable.h"
#include "table/CellRule.h"
#include "transfer/ChangeWrite.h"
#include "transfer/ReadSequence.h"
#include "transfer/WriteSequence.h"

using namespace qx84r;
using qx84r::test::FakeLink;
using qx84r::test::ModelLink;
using qx84r::test::ModelWire;
using qx84r::test::sampleTable;
using F = ParameterField;

namespace {

// A full read of whatever the wire's controller holds, in `unit`.
ChannelTable readAll(const std::shared_ptr<ModelWire>& wire, SpeedUnit unit) {
    // A second link on the same wire, so that this read finds what the writing link left in the
    // controller's model.
    ModelLink link(wire, "model");
    ChannelTable table;
    table.setSpeedUnit(unit);
    ReadSequence read(
        link, [unit] { return unit; },
        [&](F field, int channel, const std::string& text) {
            table.setCell(field, channel, text);
        });
    const CancelToken cancel;
    // start() and step() are called directly because run() would put its tick waits between the
    // steps.
    read.start();
    // The work is done inside step(); nothing raises this token, so the loop ends with the
    // Finished of the last column.
    while (read.step(cancel) == ReadSequence::StepResult::More) {
    }
    return table;
}

}  // namespace

TEST(ChangeWrite, WritesTheChosenCellsThenReadsThemBackAndTheControllerHoldsThem) {
    struct Case {
        const char* name;
        SpeedUnit unit;
        std::vector<std::tuple<F, int, const char*>> edits;
        std::vector<std::string> lines;  // written out by hand: writes, then read-backs
    };
    // A byte is written with S5 and read back with S4 and the same channel and address digits.
    // +8388607 is 7FFFFF, hence 7F, FF and FF at addresses 6 to 8 of CHF. In each case the writes
    // are complete before the first read-back.
    const Case cases[] = {
        {"a byte cell", SpeedUnit::Code, {{F::Rate, 3, "1f"}}, {"S53C1F", "S43C"}},
        {"a Position cell: three bytes, read back after the S1R pair",
         SpeedUnit::Code,
         {{F::Position, 1, "-16"}},
         {"S510FF", "S511FF", "S512F0", "S1R", "S1R", "S410", "S411", "S412"}},
        {"a speed in PPS", SpeedUnit::Pps, {{F::Mspd, 10, "004321"}}, {"SPMA004321", "SPM?A"}},
        {"a backlash and a DGLS, in the full write's order",
         SpeedUnit::Code,
         {{F::Backlash, 2, "+0010"}, {F::BackwardDgls, 15, "+8388607"}},
         {"S5F67F", "S5F7FF", "S5F8FF", "B2+0010", "S4F6", "S4F7", "S4F8", "B2?"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto wire = std::make_shared<ModelWire>();
        // The wire and the table start from the same sample, so the edits below are what sets them
        // apart.
        wire->load(sampleTable(c.unit, 3));
        ChannelTable table = sampleTable(c.unit, 3);
        std::vector<CellAt> cells;
        for (const auto& [field, channel, text] : c.edits) {
            table.setCell(field, channel, text);
            cells.push_back({field, channel});
        }
        std::vector<std::pair<int, int>> progress;
        ModelLink link(wire, "model");
        ChangeWrite change(link, [&](int done, int total) { progress.emplace_back(done, total); });
        const CancelToken cancel;
        const ChangeWriteResult result = change.run(table, cells, cancel);

        // Compared before readAll() runs, since that sends its own traffic over the same wire.
        EXPECT_EQ(wire->lines(), c.lines);
        EXPECT_FALSE(result.cancelled);
        EXPECT_EQ(result.unconfirmed(), 0);
        // There is one check for each cell, not for each line: the Position case has 8 lines and 1
        // check.
        ASSERT_EQ(result.checks.size(), c.edits.size());
        for (const CellCheck& check : result.checks)
            EXPECT_TRUE(check.confirmed) << check.describe();
        const int total = static_cast<int>(c.lines.size());
        // lineCount() covers both halves of the job: 3 writes, the S1R pair and 3 reads make 8 for
        // the Position case. The progress total is the same number.
        EXPECT_EQ(ChangeWrite::lineCount(cells), total);
        ASSERT_FALSE(progress.empty());
        EXPECT_EQ(progress.back(), std::make_pair(total, total));
        // What a full read now finds: the edits, and every other cell as it was.
        const ChannelTable held = readAll(wire, c.unit);
        // Values are compared here, not spellings: the edit says 1f, but 1F is what went out to
        // the controller.
        for (const auto& [field, channel, text] : c.edits)
            EXPECT_TRUE(sameCellValue(field, c.unit, held.cell(field, channel), text))
                << cellLabel(field, channel) << " holds " << held.cell(field, channel);
    }
}

TEST(ChangeWrite, NamesACellThatReadsBackDifferently) {
    // The fake controller ignores writes: Rate of CH3 stays 3C.
    FakeLink link;
    ChannelTable table;
    table.setCell(F::Rate, 3, "1f");
    table.setCell(F::Lmsw, 3, "3d");  // what it holds already
    // FakeLink answers S43C by its fixed formula, 0x10 * 3 + 0xC = 3C, whatever was sent before.
    // S43D gives 3D in the same way, which matches the 3d of the table in spite of its case.
    ChangeWrite change(link);
    const CancelToken cancel;
    const ChangeWriteResult result = change.run(table, {{F::Rate, 3}, {F::Lmsw, 3}}, cancel);
    ASSERT_EQ(result.checks.size(), 2u);
    // A read-back that differs is reported in the result and not thrown, and the cells after it
    // are still checked.
    EXPECT_EQ(result.unconfirmed(), 1);
    EXPECT_FALSE(result.checks[0].confirmed);
    // The written value is named as it went out, in upper case, not as the 1f in the table.
    EXPECT_EQ(result.checks[0].describe(), "CH3 Rate: wrote 1F, the controller holds 3C");
    EXPECT_TRUE(result.checks[1].confirmed) << result.checks[1].describe();
}

TEST(ChangeWrite, ARefusedCellSendsNothingAndACancelStopsBetweenCells) {
    ChannelTable table;
    table.setCell(F::Rate, 0, "0A");
    table.setCell(F::Jog, 5, "G1");
    FakeLink refused;
    ChangeWrite first(refused);
    const CancelToken never;
    // Rate of CH0 is good and comes first, but G1 is no hex byte. The whole choice is checked
    // before the first line goes out, so the good cell stays unsent too.
    EXPECT_THROW(first.run(table, {{F::Rate, 0}, {F::Jog, 5}}, never), WriteRefused);
    EXPECT_TRUE(refused.events.empty());

    // Raised during the first cell's write: that cell goes out, nothing after
    // it, and nothing is read back.
    table.setCell(F::Jog, 5, "11");
    // The new link counts its lines from 0, so index 0 below is the Rate write S50C0A.
    FakeLink link;
    CancelToken cancel;
    link.beforeSend = [&](int index, std::string_view) {
        if (index == 0) cancel.cancel();
    };
    ChangeWrite second(link);
    const ChangeWriteResult result = second.run(table, {{F::Rate, 0}, {F::Jog, 5}}, cancel);
    // A cancelled result with sent at 1 and no checks means that one cell went out and was not
    // confirmed; a caller cannot take the missing checks for success.
    EXPECT_TRUE(result.cancelled);
    EXPECT_EQ(result.sent, 1);
    EXPECT_TRUE(result.checks.empty());
    EXPECT_EQ(link.sent(), (std::vector<std::string>{"S50C0A"}));
}
