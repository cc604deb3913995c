// A write of chosen cells only: the commands, their order and pacing, the
// check of the chosen cells and where a cancel may stop it.
#include <gtest/gtest.h>

#include "FakeLink.h"
#include "transfer/WriteSequence.h"

using namespace qx84r;
using namespace std::chrono_literals;
using qx84r::test::FakeLink;
using qx84r::test::LinkEvent;
using F = ParameterField;

namespace {

// Only the cells a test writes hold anything; the others stay empty, which
// the cell rule would refuse in a full write.
ChannelTable sparseTable(SpeedUnit unit) {
    // The unit is set before a test fills its cells; setCell() then gets texts in the form of that
    // unit.
    ChannelTable t;
    t.setSpeedUnit(unit);
    return t;
}

}  // namespace

// Each case has its own table and link, and its commands are written out by hand, so that the
// order and the count are checked against literals and not against another part of the program.
TEST(CellWrite, SendsTheChosenCellsInTheFullWritesOrderEachAfterItsPause) {
    struct Case {
        const char* name;
        SpeedUnit unit;
        std::vector<std::tuple<F, int, const char*>> cells;  // in the order given
        std::vector<std::string> sent;
    };
    // A Position of -16 is FFFFF0 in 24-bit two's complement, which gives FF, FF and F0 at
    // addresses 0, 1 and 2 of CH3. In the last case +0000016 is 000010, sent as 00, 00 and 10 at
    // addresses 3 to 5 of CH0, ahead of both Jog cells.
    const Case cases[] = {
        {"one byte cell, lower-case hex goes out upper case",
         SpeedUnit::Code,
         {{F::Rate, 3, "1f"}},
         {"S53C1F"}},
        {"a Position cell is always its three bytes",
         SpeedUnit::Code,
         {{F::Position, 3, "-16"}},
         {"S530FF", "S531FF", "S532F0"}},
        {"a speed in PPS and a backlash",
         SpeedUnit::Pps,
         {{F::Backlash, 9, "+0010"}, {F::Hspd, 2, "001000"}},
         {"SPH2001000", "B9+0010"}},
        {"a speed in Code", SpeedUnit::Code, {{F::Lspd, 15, "a0"}}, {"S5FBA0"}},
        {"given backwards and twice: columns first, then channels, each once",
         SpeedUnit::Code,
         {{F::Jog, 1, "00"}, {F::ForwardDgls, 0, "+0000016"}, {F::Jog, 0, "7F"}, {F::Jog, 1, "00"}},
         {"S50300", "S50400", "S50510", "S50E7F", "S51E00"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ChannelTable table = sparseTable(c.unit);
        std::vector<CellAt> chosen;
        for (const auto& [field, channel, text] : c.cells) {
            table.setCell(field, channel, text);
            // A cell given twice is pushed twice; the last case hands over four entries and
            // expects the commands of three cells.
            chosen.push_back({field, channel});
        }
        FakeLink link;
        std::vector<std::pair<int, int>> progress;
        WriteSequence write(link, [&](int done, int total) { progress.emplace_back(done, total); });
        const CancelToken cancel;
        const WriteResult result = write.runCells(table, chosen, cancel);

        EXPECT_FALSE(result.cancelled);
        // The count is of commands, not of cells: one Position cell makes 3.
        EXPECT_EQ(result.sent, static_cast<int>(c.sent.size()));
        EXPECT_EQ(link.sent(), c.sent);
        // A 50 ms pause before every command, and nothing read.
        ASSERT_EQ(link.events.size(), 2 * c.sent.size());
        // Pauses stand at the even places and sends at the odd ones; the size asserted above keeps
        // i + 1 inside the vector.
        for (size_t i = 0; i < link.events.size(); i += 2) {
            EXPECT_EQ(link.events[i].kind, LinkEvent::Pause);
            EXPECT_EQ(link.events[i].duration, 50ms);
            EXPECT_EQ(link.events[i + 1].kind, LinkEvent::Send);
        }
        const int total = static_cast<int>(c.sent.size());
        // commandCount() gets the list after inWriteOrder() has dropped the repeat: 3 + 1 + 1 = 5
        // for the last case, where counting the second Jog of CH1 would make 6.
        EXPECT_EQ(WriteSequence::commandCount(WriteSequence::inWriteOrder(chosen)), total);
        ASSERT_FALSE(progress.empty());
        EXPECT_EQ(progress.front(), std::make_pair(0, total));
        EXPECT_EQ(progress.back(), std::make_pair(total, total));
    }
}

TEST(CellWrite, ChecksOnlyTheChosenCellsAndSendsNothingWhenOneIsRefused) {
    ChannelTable table = sparseTable(SpeedUnit::Pps);
    table.setCell(F::Rate, 0, "ZZ");  // broken, but not chosen
    table.setCell(F::Lmsw, 4, "0A");
    FakeLink link;
    WriteSequence write(link);
    const CancelToken cancel;
    EXPECT_EQ(write.runCells(table, {{F::Lmsw, 4}}, cancel).sent, 1);
    EXPECT_EQ(link.sent(), (std::vector<std::string>{"S54D0A"}));

    table.setCell(F::Position, 2, "12.5");
    table.setCell(F::Hspd, 1, "3C");  // two characters where PPS needs six
    FakeLink refused;
    WriteSequence second(refused);
    try {
        // The valid Lmsw cell comes first in the list, so a check made cell by cell while sending
        // would already have let its command out. The whole choice has to be checked before the
        // first command.
        second.runCells(table, {{F::Lmsw, 4}, {F::Hspd, 1}, {F::Position, 2}}, cancel);
        FAIL() << "a broken chosen cell must stop the write";
    } catch (const WriteRefused& e) {
        ASSERT_EQ(e.cells().size(), 2u);
        // The refused cells come in the write's order, Position before Hspd, though they were
        // given the other way round.
        EXPECT_EQ(e.cells()[0].field, F::Position);
        EXPECT_EQ(e.cells()[1].field, F::Hspd);
        EXPECT_NE(std::string(e.what()).find("nothing was sent"), std::string::npos) << e.what();
        // 3C has the form of a speed in Code while the table is in PPS, yet it is reported as a
        // refused cell and not as a unit mismatch.
        EXPECT_FALSE(e.unitMismatch());
    }
    // Not even a pause is recorded: the refusal comes before the link is used at all.
    EXPECT_TRUE(refused.events.empty());
}

TEST(CellWrite, ACancelStopsOnlyBetweenTwoCells) {
    ChannelTable table = sparseTable(SpeedUnit::Code);
    table.setCell(F::Position, 0, "+0000001");
    table.setCell(F::Position, 1, "+0000002");
    // Indexes count from 0, so 0 to 2 are the bytes of CH0 and 3 to 5 those of CH1; 2 and 3 lie on
    // either side of the boundary between the cells.
    for (int raisedAt : {0, 1, 2, 3, 5}) {
        SCOPED_TRACE(raisedAt);
        FakeLink link;
        CancelToken cancel;
        link.beforeSend = [&](int index, std::string_view) {
            if (index == raisedAt) cancel.cancel();
        };
        WriteSequence write(link);
        const WriteResult result =
            write.runCells(table, {{F::Position, 0}, {F::Position, 1}}, cancel);
        // Raised while a cell goes out: its three bytes still do. After the
        // last cell there is nothing left to stop.
        const bool inFirstCell = raisedAt < 3;
        // A cancel that comes too late to hold anything back is not reported: raised at 3, the
        // second cell is finished, 6 commands are out and cancelled stays false.
        EXPECT_EQ(result.cancelled, inFirstCell);
        EXPECT_EQ(result.sent, inFirstCell ? 3 : 6);
        EXPECT_EQ(link.count(LinkEvent::Send), result.sent);
    }
}
