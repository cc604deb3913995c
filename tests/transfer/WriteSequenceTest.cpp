#include <gtest/gtest.h>

#include <cstdio>

#include "FakeLink.h"
#include "transfer/WriteSequence.h"

using namespace qx84r;
using namespace std::chrono_literals;
using qx84r::test::FakeLink;
using qx84r::test::LinkEvent;
using F = ParameterField;

namespace {

const char kHex[] = "0123456789ABCDEF";

long positionOf(F f, int ch) {
    switch (f) {
        case F::Position:
            return 16L * ch;  // +0000016 on CH1
        case F::ForwardDgls:
            return -16L * (ch + 1);
        default:
            return ch % 2 ? 8388607L - ch : -8388608L + ch;
    }
}

std::string signedText(long v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, v < 0 ? "-%07ld" : "+%07ld", v < 0 ? -v : v);
    return buf;
}

// A table as a read leaves it, every cell distinct.
ChannelTable validTable(SpeedUnit unit) {
    ChannelTable t;
    t.setSpeedUnit(unit);
    for (int ch = 0; ch < 16; ++ch) {
        for (F f : {F::Position, F::ForwardDgls, F::BackwardDgls})
            t.setCell(f, ch, signedText(positionOf(f, ch)));
        for (F f : {F::Hspd, F::Mspd, F::Lspd}) {
            const char which = "HML"[fieldIndex(f) - fieldIndex(F::Hspd)];
            t.setCell(f, ch,
                      unit == SpeedUnit::Code ? std::string(1, which) + kHex[ch]
                                              : std::string("00") + which + kHex[ch] + "00");
        }
        for (F f : {F::Rate, F::Lmsw, F::Jog, F::ByteF})
            t.setCell(f, ch,
                      std::string(1, "RLJB"[fieldIndex(f) - fieldIndex(F::Rate)]) + kHex[ch]);
        char backlash[8];
        std::snprintf(backlash, sizeof backlash, "%05d", ch * 10);
        t.setCell(F::Backlash, ch, backlash);
    }
    return t;
}

// The 272 commands written out independently of the sequence.
std::vector<std::string> expectedCommands(const ChannelTable& t) {
    std::vector<std::string> out;
    const char* addresses[] = {"012", "345", "678"};
    for (int col = 0; col < 3; ++col) {
        const F f = kAllFields[static_cast<size_t>(col)];
        for (int ch = 0; ch < 16; ++ch) {
            char six[8];
            std::snprintf(six, sizeof six, "%06lX",
                          static_cast<unsigned long>(positionOf(f, ch)) & 0xFFFFFFUL);
            for (int i = 0; i < 3; ++i)
                out.push_back(std::string("S5") + kHex[ch] + addresses[col][i] +
                              std::string(six + 2 * i, 2));
        }
    }
    const char* pps[] = {"SPH", "SPM", "SPL"};
    for (int s = 0; s < 3; ++s) {
        const F f = kAllFields[static_cast<size_t>(3 + s)];
        for (int ch = 0; ch < 16; ++ch)
            out.push_back((t.speedUnit() == SpeedUnit::Code
                               ? std::string("S5") + kHex[ch] + "9AB"[s]
                               : std::string(pps[s]) + kHex[ch]) +
                          t.cell(f, ch));
    }
    for (int k = 0; k < 4; ++k) {
        const F f = kAllFields[static_cast<size_t>(6 + k)];
        for (int ch = 0; ch < 16; ++ch)
            out.push_back(std::string("S5") + kHex[ch] + "CDEF"[k] + t.cell(f, ch));
    }
    for (int ch = 0; ch < 16; ++ch)
        out.push_back(std::string("B") + kHex[ch] + t.cell(F::Backlash, ch));
    return out;
}

}  // namespace

TEST(WriteSequence, SendsTheWholeTableInOrderWithAPauseBeforeEveryCommand) {
    for (SpeedUnit unit : {SpeedUnit::Code, SpeedUnit::Pps}) {
        SCOPED_TRACE(std::string(unitName(unit)));
        const ChannelTable table = validTable(unit);
        FakeLink link;
        std::vector<int> progress;
        WriteSequence seq(link, [&](int done, int total) {
            EXPECT_EQ(total, 272);
            progress.push_back(done);
        });
        CancelToken cancel;
        const WriteResult result = seq.run(table, cancel);
        EXPECT_EQ(result.sent, 272);
        EXPECT_FALSE(result.cancelled);
        EXPECT_EQ(seq.sentSoFar(), 272);

        const auto expected = expectedCommands(table);
        ASSERT_EQ(expected.size(), 272u);
        EXPECT_EQ(link.sent(), expected);
        EXPECT_EQ(WriteSequence::commands(table), expected);

        // pause(50 ms), send, pause, send, ... and nothing else: no reply is read.
        ASSERT_EQ(link.events.size(), 2 * 272u);
        for (size_t i = 0; i < link.events.size(); i += 2) {
            EXPECT_EQ(link.events[i].kind, LinkEvent::Pause);
            EXPECT_EQ(link.events[i].duration, 50ms);
            EXPECT_EQ(link.events[i + 1].kind, LinkEvent::Send);
        }
        ASSERT_FALSE(progress.empty());
        EXPECT_EQ(progress.back(), 272);
    }
}

TEST(WriteSequence, CommandFormsOfTheKnownCases) {
    ChannelTable code = validTable(SpeedUnit::Code);
    code.setCell(F::Position, 0, "+0000016");
    code.setCell(F::Position, 2, "-0000016");
    code.setCell(F::Hspd, 11, "3C");
    code.setCell(F::Backlash, 4, "00010");
    const auto c = WriteSequence::commands(code);
    EXPECT_EQ(c[0], "S50000");
    EXPECT_EQ(c[1], "S50100");
    EXPECT_EQ(c[2], "S50210");
    EXPECT_EQ((std::vector<std::string>{c[6], c[7], c[8]}),
              (std::vector<std::string>{"S520FF", "S521FF", "S522F0"}));
    EXPECT_EQ(c[3 * 48 + 11], "S5B93C");
    EXPECT_EQ(c[272 - 16 + 4], "B400010");

    ChannelTable pps = validTable(SpeedUnit::Pps);
    pps.setCell(F::Hspd, 11, "001000");
    EXPECT_EQ(WriteSequence::commands(pps)[3 * 48 + 11], "SPHB001000");
}

TEST(WriteSequence, OnlyChannelZerosHspdIsCheckedAgainstTheUnit) {
    // Code with "12" on CH0 passes even though other HSPD cells hold six
    // characters; those go out unchanged, as do odd texts in the other columns.
    ChannelTable t = validTable(SpeedUnit::Code);
    t.setCell(F::Hspd, 0, "12");
    t.setCell(F::Hspd, 1, "001000");
    t.setCell(F::Rate, 3, "");
    t.setCell(F::Backlash, 9, "x y");
    FakeLink link;
    CancelToken cancel;
    WriteSequence(link).run(t, cancel);
    const auto sent = link.sent();
    ASSERT_EQ(sent.size(), 272u);
    EXPECT_EQ(sent[144], "S50912");
    EXPECT_EQ(sent[145], "S519001000");
    EXPECT_EQ(sent[4 * 48 + 3], "S53C");
    EXPECT_EQ(sent[272 - 16 + 9], "B9x y");
}

TEST(WriteSequence, TheLimitsOfTheSignedRangeAreAccepted) {
    ChannelTable t = validTable(SpeedUnit::Code);
    t.setCell(F::Position, 0, "-8388608");
    t.setCell(F::Position, 1, "+8388607");
    t.setCell(F::Position, 2, "8388607");
    t.setCell(F::Position, 3, "-0");
    t.setCell(F::Position, 4, "16");
    const auto c = WriteSequence::commands(t);
    EXPECT_EQ((std::vector<std::string>(c.begin(), c.begin() + 15)),
              (std::vector<std::string>{"S50080", "S50100", "S50200", "S5107F", "S511FF", "S512FF",
                                        "S5207F", "S521FF", "S522FF", "S53000", "S53100", "S53200",
                                        "S54000", "S54100", "S54210"}));
}

TEST(WriteSequence, RefusesTablesThatCannotGoOutAndSendsNothing) {
    struct Case {
        const char* name;
        SpeedUnit unit;
        std::function<void(ChannelTable&)> edit;
        bool unitMismatch;
        std::vector<std::pair<F, int>> cells;
        std::string message;  // exact when not empty
    };
    const Case cases[] = {
        {"Code, six-character HSPD on CH0",
         SpeedUnit::Code,
         [](ChannelTable& t) { t.setCell(F::Hspd, 0, "001000"); },
         true,
         {{F::Hspd, 0}},
         "Speed data doesn't mach to Unit"},
        {"PPS, two-character HSPD on CH0",
         SpeedUnit::Pps,
         [](ChannelTable& t) { t.setCell(F::Hspd, 0, "3C"); },
         true,
         {{F::Hspd, 0}},
         "Speed data doesn't mach to Unit"},
        {"Code, after Data Clear",
         SpeedUnit::Code,
         [](ChannelTable& t) { t.clear(); },
         true,
         {{F::Hspd, 0}},
         "Speed data doesn't mach to Unit"},
        {"PPS, after Data Clear",
         SpeedUnit::Pps,
         [](ChannelTable& t) { t.clear(); },
         true,
         {{F::Hspd, 0}},
         "Speed data doesn't mach to Unit"},
        {"unit mismatch is reported before bad positions",
         SpeedUnit::Pps,
         [](ChannelTable& t) {
             t.setCell(F::Hspd, 0, "3C");
             t.setCell(F::Position, 0, "12.5");
         },
         true,
         {{F::Hspd, 0}},
         "Speed data doesn't mach to Unit"},
        {"fraction and too large",
         SpeedUnit::Code,
         [](ChannelTable& t) {
             t.setCell(F::Position, 3, "12.5");
             t.setCell(F::Position, 4, "+9000000");
         },
         false,
         {{F::Position, 3}, {F::Position, 4}},
         "not written: CH3 Position: \"12.5\" is not a whole number; CH4 Position: +9000000 is "
         "outside -8388608..+8388607; nothing was sent"},
        {"one below the range",
         SpeedUnit::Code,
         [](ChannelTable& t) { t.setCell(F::BackwardDgls, 15, "-8388609"); },
         false,
         {{F::BackwardDgls, 15}},
         "not written: CHF Backward DGSL: -8388609 is outside -8388608..+8388607; nothing was "
         "sent"},
        {"beyond 64 bits",
         SpeedUnit::Pps,
         [](ChannelTable& t) { t.setCell(F::ForwardDgls, 0, "99999999999999999999"); },
         false,
         {{F::ForwardDgls, 0}},
         ""},
        {"letters, spaces, empty, lone sign",
         SpeedUnit::Code,
         [](ChannelTable& t) {
             t.setCell(F::Position, 0, "abc");
             t.setCell(F::Position, 1, " 16");
             t.setCell(F::ForwardDgls, 2, "");
             t.setCell(F::BackwardDgls, 3, "+");
             t.setCell(F::BackwardDgls, 4, "0x10");
         },
         false,
         {{F::Position, 0},
          {F::Position, 1},
          {F::ForwardDgls, 2},
          {F::BackwardDgls, 3},
          {F::BackwardDgls, 4}},
         "not written: CH0 Position: \"abc\" is not a whole number; CH1 Position: \" 16\" is not "
         "a whole number; CH2 Forward DGLS: is empty, expected a whole number; CH3 Backward DGSL: "
         "\"+\" is not a whole number (and 1 more); nothing was sent"},
        {"control characters",
         SpeedUnit::Code,
         [](ChannelTable& t) {
             t.setCell(F::Rate, 5, "0\n");
             t.setCell(F::Backlash, 0, "00\r10");
             t.setCell(F::Position, 7, "+000\t016");
         },
         false,
         {{F::Position, 7}, {F::Rate, 5}, {F::Backlash, 0}},
         "not written: CH7 Position: holds a control character (0x09); CH5 Rate: holds a control "
         "character (0x0A); CH0 Backlash: holds a control character (0x0D); nothing was sent"},
        {"non-ASCII",
         SpeedUnit::Pps,
         [](ChannelTable& t) {
             t.setCell(F::Lspd, 9,
                       "00\xC3\xA9"
                       "00");
         },
         false,
         {{F::Lspd, 9}},
         "not written: CH9 LSPD: holds a non-ASCII byte (0xC3); nothing was sent"},
        {"DEL in ByteF",
         SpeedUnit::Code,
         [](ChannelTable& t) { t.setCell(F::ByteF, 1, "\x7F"); },
         false,
         {{F::ByteF, 1}},
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ChannelTable table = validTable(c.unit);
        c.edit(table);
        FakeLink link;
        CancelToken cancel;
        WriteSequence seq(link);
        try {
            seq.run(table, cancel);
            ADD_FAILURE() << "the write was not refused";
        } catch (const WriteRefused& e) {
            EXPECT_EQ(e.unitMismatch(), c.unitMismatch);
            if (!c.message.empty()) {
                EXPECT_EQ(std::string(e.what()), c.message);
            }
            std::vector<std::pair<F, int>> cells;
            for (const auto& p : e.cells()) cells.emplace_back(p.field, p.channel);
            EXPECT_EQ(cells, c.cells);
        }
        EXPECT_TRUE(link.events.empty()) << "something went to the link";
        EXPECT_EQ(seq.sentSoFar(), 0);
        EXPECT_THROW(WriteSequence::validate(table), WriteRefused);
        EXPECT_THROW(WriteSequence::commands(table), WriteRefused);
    }
}

TEST(WriteSequence, CancelStopsBetweenTwoCommandsAndSaysHowManyWentOut) {
    struct Case {
        const char* name;
        bool duringPause;  // raised inside the pause, else right after a send
        int at;            // the pause number (1-based) or commands sent
        int expectSent;
    };
    const Case cases[] = {
        {"before the first command, in its pause", true, 1, 0},
        {"in the pause before command 101", true, 101, 100},
        {"right after command 37", false, 37, 37},
        {"right after command 271", false, 271, 271},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeLink link;
        CancelToken cancel;
        int pauses = 0;
        link.onPause = [&](std::chrono::milliseconds) {
            if (c.duringPause && ++pauses == c.at) cancel.cancel();
        };
        WriteSequence seq(link, [&](int done, int) {
            if (!c.duringPause && done == c.at) cancel.cancel();
        });
        const ChannelTable table = validTable(SpeedUnit::Pps);
        const WriteResult r = seq.run(table, cancel);
        EXPECT_TRUE(r.cancelled);
        EXPECT_EQ(r.sent, c.expectSent);
        EXPECT_EQ(seq.sentSoFar(), c.expectSent);
        const auto all = expectedCommands(table);
        EXPECT_EQ(link.sent(), std::vector<std::string>(all.begin(), all.begin() + c.expectSent));
    }
}

TEST(WriteSequence, ALinkFailureStopsTheWriteAndLeavesTheCountBehind) {
    FakeLink link;
    link.beforeSend = [](int index, std::string_view) {
        if (index == 90) throw LinkError(LinkError::Kind::HangUp, "the port went away");
    };
    WriteSequence seq(link);
    CancelToken cancel;
    EXPECT_THROW(seq.run(validTable(SpeedUnit::Code), cancel), LinkError);
    EXPECT_EQ(seq.sentSoFar(), 90);
    EXPECT_EQ(link.sent().size(), 90u);
}
