/*
 * Drives WriteSequence against a FakeLink that records pauses and sends in one event list. A run
 * checks the whole table first and throws WriteRefused before touching the link; after that each
 * command goes out behind its own pause, with the progress callback and sentSoFar() keeping count.
 * A cancel ends the run with a WriteResult at a cell boundary, while a link failure escapes as an
 * exception, so the count is then read from the sequence itself. The last tests turn such a count
 * into the sentence describing what the controller holds.
 */
#include <gtest/gtest.h>

#include "ExpectedTraffic.h"
#include "FakeLink.h"
#include "SampleTable.h"
#include "transfer/WriteOutcome.h"
#include "transfer/WriteSequence.h"

using namespace qx84r;
using namespace std::chrono_literals;
using qx84r::test::expectedWriteLines;
using qx84r::test::FakeLink;
using qx84r::test::LinkEvent;
using qx84r::test::sampleTable;
using F = ParameterField;

// The total of 272 is three 24-bit fields of 16 channels at three commands each (144), then eight
// fields at one command per channel (128). Both units give the same count because a PPS speed is
// still one command, only a longer one.
TEST(WriteSequence, SendsTheWholeTableInOrderWithAPauseBeforeEveryCommand) {
    for (SpeedUnit unit : {SpeedUnit::Code, SpeedUnit::Pps}) {
        SCOPED_TRACE(std::string(unitName(unit)));
        const ChannelTable table = sampleTable(unit);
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

        // The reference list comes from the test helper, not from WriteSequence, so comparing with
        // it covers both the wording and the order of the commands.
        const auto expected = expectedWriteLines(table);
        ASSERT_EQ(expected.size(), 272u);
        EXPECT_EQ(link.sent(), expected);
        // commands() builds the same list from the table alone, without a link, which lets the
        // tests below check command text directly.
        EXPECT_EQ(WriteSequence::commands(table), expected);

        // pause(50 ms), send, pause, send, ... and nothing else: no reply is read.
        ASSERT_EQ(link.events.size(), 2 * 272u);
        // Even positions hold pauses and odd ones sends. Reading i + 1 stays in range because the
        // size was asserted to be exactly 544 just above.
        for (size_t i = 0; i < link.events.size(); i += 2) {
            EXPECT_EQ(link.events[i].kind, LinkEvent::Pause);
            EXPECT_EQ(link.events[i].duration, 50ms);
            EXPECT_EQ(link.events[i + 1].kind, LinkEvent::Send);
        }
        // Has to be an ASSERT: back() on an empty vector would be undefined behaviour.
        ASSERT_FALSE(progress.empty());
        EXPECT_EQ(progress.back(), 272);
    }
}

// Indexes follow the write order: a 24-bit cell starts at field * 48 + channel * 3, and the
// one-command fields follow from 144 in blocks of 16, HSPD first and Backlash last.
TEST(WriteSequence, CommandFormsOfTheKnownCases) {
    ChannelTable code = sampleTable(SpeedUnit::Code);
    code.setCell(F::Position, 0, "+0000016");
    code.setCell(F::Position, 2, "-0000016");
    code.setCell(F::Hspd, 11, "3C");
    code.setCell(F::Backlash, 4, "00010");
    const auto c = WriteSequence::commands(code);
    // A 24-bit value goes out high byte first, one command per byte: 16 is 0x000010, hence 00, 00,
    // 10. After "S5" comes the channel digit, then the byte's register digit, then two hex digits.
    EXPECT_EQ(c[0], "S50000");
    EXPECT_EQ(c[1], "S50100");
    EXPECT_EQ(c[2], "S50210");
    // Negative values are 24-bit two's complement: -16 is 0xFFFFF0. CH2 begins at command 6
    // because two channels of three bytes go before it.
    EXPECT_EQ((std::vector<std::string>{c[6], c[7], c[8]}),
              (std::vector<std::string>{"S520FF", "S521FF", "S522F0"}));
    // 144 + 11 is CHB's HSPD: channel digit B, register 9, then the cell's own two digits.
    EXPECT_EQ(c[3 * 48 + 11], "S5B93C");
    // Backlash takes the last 16 places, so CH4 sits at 260. Its command is "B", the channel digit
    // and the five characters of the cell.
    EXPECT_EQ(c[272 - 16 + 4], "B400010");

    ChannelTable pps = sampleTable(SpeedUnit::Pps);
    pps.setCell(F::Hspd, 11, "001000");
    // In PPS the same slot carries a different command: "SPH", the channel digit and all six
    // characters.
    EXPECT_EQ(WriteSequence::commands(pps)[3 * 48 + 11], "SPHB001000");
}

// Cells sent as hex bytes are normalised, while PPS speeds and backlash are passed through as
// text, lower case and inner spaces included.
TEST(WriteSequence, HexGoesOutInUpperCaseAndWholeNumbersInAnyForm) {
    ChannelTable t = sampleTable(SpeedUnit::Code);
    t.setCell(F::Hspd, 0, "3c");
    t.setCell(F::Rate, 3, "aB");
    t.setCell(F::ForwardDgls, 0, "-16");
    const auto c = WriteSequence::commands(t);
    EXPECT_EQ(c[3 * 48], "S5093C");
    EXPECT_EQ(c[3 * 48 + 3 * 16 + 3], "S53CAB");
    // Forward DGLS uses registers 3 to 5, and a bare "-16" without padding encodes the same as
    // "-0000016" does for a position.
    EXPECT_EQ((std::vector<std::string>{c[48], c[49], c[50]}),
              (std::vector<std::string>{"S503FF", "S504FF", "S505F0"}));
    // Speeds in PPS and the backlash go out exactly as a read gave them.
    ChannelTable pps = sampleTable(SpeedUnit::Pps);
    // Six characters long, so it meets the PPS width; what the characters are is not held to
    // digits. The five of the backlash below pass the same way.
    pps.setCell(F::Mspd, 2, "1 2ab3");
    pps.setCell(F::Backlash, 9, "+00a1");
    const auto p = WriteSequence::commands(pps);
    EXPECT_EQ(p[3 * 48 + 16 + 2], "SPM21 2ab3");
    // 271 is CHF's Backlash, so six places earlier is CH9's.
    EXPECT_EQ(p[271 - 6], "B9+00a1");
}

// The ends of the signed 24-bit range: -8388608 is 0x800000 and +8388607 is 0x7FFFFF. A missing
// plus sign makes no difference, and "-0" encodes as plain zero.
TEST(WriteSequence, TheLimitsOfTheSignedRangeAreAccepted) {
    ChannelTable t = sampleTable(SpeedUnit::Code);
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

// Each case spoils a few cells of an otherwise good sample table, so the refusal must list exactly
// those cells. They are listed in write order, not in the order they were edited.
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
             // Both cells are bad, but a failed unit check ends the validation: only CH0's HSPD is
             // listed and the position goes unmentioned.
             t.setCell(F::Hspd, 0, "3C");
             t.setCell(F::Position, 0, "12.5");
         },
         true,
         {{F::Hspd, 0}},
         "Speed data doesn't mach to Unit"},
        {"fraction and too large",
         SpeedUnit::Code,
         [](ChannelTable& t) {
             // Two different reasons: "12.5" does not parse and is quoted, while +9000000 parses
             // but lies above 8388607.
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
             // Five bad cells, of which the message spells out four and counts the rest as "(and 1
             // more)"; cells() still carries all five. No space is trimmed and no hex prefix is
             // read.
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
             // Each of these texts has the right length for its field, so a width check alone
             // would let them through. The message gives the byte's code instead of quoting the
             // text.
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
             // The literal is split because a \x escape takes in every hex digit that follows, so
             // "\xA9" would swallow the zeros. The value is six bytes long, the PPS width, and the
             // first non-ASCII byte is the one named.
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
        // Only CH0's HSPD is held against the unit first; every other cell
        // then meets the cell rule like any other.
        {"Code, six-character HSPD on CH1 behind a good CH0",
         SpeedUnit::Code,
         [](ChannelTable& t) { t.setCell(F::Hspd, 1, "001000"); },
         false,
         {{F::Hspd, 1}},
         "not written: CH1 HSPD: \"001000\" is 6 characters, expected two hex digits for Code; "
         "nothing was sent"},
        {"one-byte cells that are not two hex digits",
         SpeedUnit::Code,
         [](ChannelTable& t) {
             // Length is judged before content: "x" and the twelve Zs are refused for their width,
             // "G1" has the right width and fails on its digits, and an empty cell gets wording of
             // its own.
             t.setCell(F::Mspd, 2, "x");
             t.setCell(F::Rate, 0, "ZZZZZZZZZZZZ");
             t.setCell(F::Lmsw, 4, "G1");
             t.setCell(F::Jog, 1, "");
         },
         false,
         {{F::Mspd, 2}, {F::Rate, 0}, {F::Lmsw, 4}, {F::Jog, 1}},
         "not written: CH2 MSPD: \"x\" is 1 character, expected two hex digits for Code; CH0 "
         "Rate: \"ZZZZZZZZZZZZ\" is 12 characters, expected two hex digits; CH4 LMSW: \"G1\" is "
         "not two hex digits; CH1 Jog: is empty, expected two hex digits; nothing was sent"},
        {"a cleared space in front of a typed value",
         SpeedUnit::Code,
         [](ChannelTable& t) { t.setCell(F::ByteF, 9, " 1"); },
         false,
         {{F::ByteF, 9}},
         "not written: CH9 ByteF: \" 1\" is not two hex digits; nothing was sent"},
        {"PPS speed and backlash of the wrong width",
         SpeedUnit::Pps,
         [](ChannelTable& t) {
             // A speed's width depends on the unit, six characters here, while backlash expects
             // five. As backlash goes out verbatim, an overlong text would otherwise reach the
             // link as it stands.
             t.setCell(F::Mspd, 5, "x");
             t.setCell(F::Backlash, 3, "12 34;S500");
             t.setCell(F::Backlash, 4, "");
         },
         false,
         {{F::Mspd, 5}, {F::Backlash, 3}, {F::Backlash, 4}},
         "not written: CH5 MSPD: \"x\" is 1 character, expected 6 for PPS; CH3 Backlash: \"12 "
         "34;S500\" is 10 characters, expected 5; CH4 Backlash: is empty, expected 5 characters; "
         "nothing was sent"},
        {"a read that changed unit half-way (Code HSPD, PPS LSPD)",
         SpeedUnit::Code,
         [](ChannelTable& t) {
             // CH0's HSPD still suits Code, so the unit check passes and each six-character LSPD
             // is refused as a cell in its own right.
             for (int ch = 0; ch < 16; ++ch) t.setCell(F::Lspd, ch, "064756");
         },
         false,
         {{F::Lspd, 0},
          {F::Lspd, 1},
          {F::Lspd, 2},
          {F::Lspd, 3},
          {F::Lspd, 4},
          {F::Lspd, 5},
          {F::Lspd, 6},
          {F::Lspd, 7},
          {F::Lspd, 8},
          {F::Lspd, 9},
          {F::Lspd, 10},
          {F::Lspd, 11},
          {F::Lspd, 12},
          {F::Lspd, 13},
          {F::Lspd, 14},
          {F::Lspd, 15}},
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ChannelTable table = sampleTable(c.unit);
        c.edit(table);
        FakeLink link;
        CancelToken cancel;
        WriteSequence seq(link);
        try {
            seq.run(table, cancel);
            // Reached only if run() returns; ADD_FAILURE does not throw, so the checks after the
            // catch still run.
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
        // The event list holds pauses as well as sends, so this also shows that the refusal comes
        // before the first pause.
        EXPECT_TRUE(link.events.empty()) << "something went to the link";
        EXPECT_EQ(seq.sentSoFar(), 0);
        // validate() and commands() must refuse what run() refuses, so a caller can check a table
        // without a link.
        EXPECT_THROW(WriteSequence::validate(table), WriteRefused);
        EXPECT_THROW(WriteSequence::commands(table), WriteRefused);
    }
}

// A cancel is honoured between two cells only: the three byte commands of a
// 24-bit value always go out together, each after its full pause.
TEST(WriteSequence, CancelStopsBetweenTwoCellsAndSaysHowManyWentOut) {
    struct Case {
        const char* name;
        bool duringPause;  // raised inside the pause, else right after a send
        int at;            // the pause number (1-based) or commands sent
        int expectSent;
    };
    // Commands 1 to 144 form groups of three, and a cancel inside a group takes effect at its end:
    // 99 is a full 33 cells, so pause 100 stops there, while pause 101 falls after the first byte
    // of the next cell and runs on to 102. From 145 on, each command is a whole cell and the stop
    // is immediate.
    const Case cases[] = {
        {"before the first command, in its pause", true, 1, 0},
        {"in the pause before the first byte of a position (command 100)", true, 100, 99},
        {"in the pause before the second byte of a position (command 101)", true, 101, 102},
        {"in the pause before the third byte of a limit (command 60)", true, 60, 60},
        {"right after the first byte of CHB Position (command 34)", false, 34, 36},
        {"right after command 37", false, 37, 39},
        {"right after the last 24-bit command", false, 144, 144},
        {"right after command 271", false, 271, 271},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeLink link;
        CancelToken cancel;
        int pauses = 0;
        // Pauses are counted from 1, and pause n goes before command n, so a cancel raised in it
        // finds n - 1 commands sent.
        link.onPause = [&](std::chrono::milliseconds) {
            if (c.duringPause && ++pauses == c.at) cancel.cancel();
        };
        // Progress is reported after a send with the count including it, which makes this the
        // moment right after command c.at.
        WriteSequence seq(link, [&](int done, int) {
            if (!c.duringPause && done == c.at) cancel.cancel();
        });
        const ChannelTable table = sampleTable(SpeedUnit::Pps);
        const WriteResult r = seq.run(table, cancel);
        EXPECT_TRUE(r.cancelled);
        EXPECT_EQ(r.sent, c.expectSent);
        EXPECT_EQ(seq.sentSoFar(), c.expectSent);
        const auto all = expectedWriteLines(table);
        // What went out must be an unbroken prefix of the full list, with nothing skipped or
        // repeated on the way to the stop.
        EXPECT_EQ(link.sent(), std::vector<std::string>(all.begin(), all.begin() + c.expectSent));
        // Every pause that went before a command was a full one.
        for (const LinkEvent& e : link.events) {
            if (e.kind == LinkEvent::Pause) {
                EXPECT_EQ(e.duration, 50ms);
            }
        }
    }
}

// The counts sit on and beside cell borders: 33 is eleven whole positions, CH0 to CHA, and 34 adds
// one byte of CHB. Likewise 161 is 144 + 16 + 1, all of HSPD plus CH0's MSPD, and 98 is two full
// 48-command fields plus two bytes.
TEST(WriteSequence, AStoppedWriteSaysWhichCellsTheControllerNowHolds) {
    const struct {
        int sent;
        const char* said;
    } cases[] = {
        {0, "nothing was sent; the controller holds its earlier values"},
        {3,
         "Position of CH0 written, everything from CH1 Position on not written; the controller now "
         "holds a mix of old and new values"},
        {33,
         "Position of CH0\u2013CHA written, everything from CHB Position on not written; the "
         "controller now holds a mix of old and new values"},
        {34,
         "Position of CH0\u2013CHA written, CHB Position only partly written (1 of its 3 bytes), "
         "everything after it not written; the controller now holds a mix of old and new values"},
        {48 * 3 + 16 + 1,
         "Position to HSPD of every channel and MSPD of CH0 written, everything from CH1 MSPD on "
         "not written; the controller now holds a mix of old and new values"},
        {48 * 2 + 2,
         "Position and Forward DGLS of every channel written, CH0 Backward DGSL only partly "
         "written "
         "(2 of its 3 bytes), everything after it not written; the controller now holds a mix of "
         "old and new values"},
        {271,
         "Position to ByteF of every channel and Backlash of CH0\u2013CHE written, everything from "
         "CHF Backlash on not written; the controller now holds a mix of old and new values"},
        {272, "every cell was written"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sent);
        // Kind::Full selects the wording by field and channel range; for Kind::Changes the same
        // cell list is named cell by cell.
        EXPECT_EQ(describeStop(JournalEntry::Kind::Full, fullWriteCells(), c.sent), c.said);
    }
}

// With an exception there is no WriteResult, so sentSoFar() is the one place the count survives,
// and it must stay readable after run() has thrown.
TEST(WriteSequence, ALinkFailureStopsTheWriteAndLeavesTheCountBehind) {
    FakeLink link;
    link.beforeSend = [](int index, std::string_view) {
        // The index counts from 0, so commands 0 to 89 pass and the 91st fails before it is
        // recorded.
        if (index == 90) throw LinkError(LinkError::Kind::HangUp, {{}, "the port went away"});
    };
    WriteSequence seq(link);
    CancelToken cancel;
    EXPECT_THROW(seq.run(sampleTable(SpeedUnit::Code), cancel), LinkError);
    // The failed command is not counted: the sequence and the link agree on 90, which is thirty
    // whole cells.
    EXPECT_EQ(seq.sentSoFar(), 90);
    EXPECT_EQ(link.sent().size(), 90u);
}
