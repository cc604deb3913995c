/*
 * These tests drive the controller read over a scripted link and compare the commands sent, the
 * decoded cells, the counters and the error texts with known values. A Reader wires a FakeLink, a
 * table and a ReadSequence together: commands go to the link, its model answers, and decoded text
 * comes back through a callback into the table. Most checks then look at the link's recorded
 * events. Tests that call run() need no start(), since run() begins at step 1 itself and waits for
 * ticks, while tests that call step() choose the moment of each column themselves. The eleven
 * steps fill one column each, 304 lines in total.
 */
#include <gtest/gtest.h>

#include <thread>

#include "ExpectedTraffic.h"
#include "FakeLink.h"
#include "transfer/ReadSequence.h"

using namespace qx84r;
using namespace std::chrono_literals;
using qx84r::test::expectedReadLines;
using qx84r::test::FakeLink;
using qx84r::test::LinkEvent;
using F = ParameterField;

namespace {

// Tells whether text has a byte outside 0x20 to 0x7E, so DEL (0x7F) counts as well. Going through
// unsigned char makes the comparison independent of whether plain char is signed. Empty text gives
// false, so a cell that was not filled passes.
bool holdsControlOrNonAscii(const std::string& text) {
    for (char c : text)
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E)
            return true;
    return false;
}

// A read into a table, with the unit asked through a settable source.
struct Reader {
    FakeLink link;
    ChannelTable table;
    // The sequence reaches this through the Reader each time it asks, so a test can assign another
    // source after construction and it takes effect at the next question.
    std::function<SpeedUnit()> unit = [this] { return table.speedUnit(); };
    int unitAsked = 0;
    std::vector<std::pair<int, int>> progress;
    // Must stay the last member: members are initialised in declaration order, and this one is
    // built from the link and from callbacks that use the table, unit, unitAsked and progress. The
    // callbacks capture this, so a copied or moved Reader would still write into the old object.
    ReadSequence seq{link,
                     [this] {
                         // Counted before the source is called, so a replacement source sees 1 on
                         // the first question and can use unitAsked - 1 as an index.
                         ++unitAsked;
                         return unit();
                     },
                     [this](F f, int ch, const std::string& text) { table.setCell(f, ch, text); },
                     [this](int done, int total) { progress.emplace_back(done, total); }};
};

}  // namespace

// Runs a whole read once per unit and checks it from three sides: the exact list of lines, the
// order of discard, send and await around each line, and the cells decoded from the model's
// replies.
TEST(ReadSequence, FullReadIsByteExactInBothUnits) {
    for (SpeedUnit unit : {SpeedUnit::Code, SpeedUnit::Pps}) {
        SCOPED_TRACE(std::string(unitName(unit)));
        // A fresh Reader for each unit, because the link's events, the progress list and unitAsked
        // only grow.
        Reader r;
        r.table.setSpeedUnit(unit);
        CancelToken cancel;
        ASSERT_EQ(r.seq.run(cancel), ReadSequence::StepResult::Finished);

        // The three units are those of the HSPD, MSPD and LSPD steps, in that order.
        const auto expected = expectedReadLines({unit, unit, unit});
        // 304 is 80 lines for step 1 (32 S1R and 48 position bytes), 48 for each of steps 2 and 3,
        // and 16 for each of the eight steps after them.
        ASSERT_EQ(expected.size(), 304u);
        EXPECT_EQ(r.link.sent(), expected);
        // One question per speed step, not one per channel, which would give 48.
        EXPECT_EQ(r.unitAsked, 3);

        // Every read is: discard leftovers, send, await the reply to that same
        // command; the S1R pair goes out without either.
        std::vector<LinkEvent> traffic;
        // Pauses are dropped so that the neighbours checked below are link traffic and not the
        // waits between steps.
        for (const auto& e : r.link.events)
            if (e.kind != LinkEvent::Pause) traffic.push_back(e);
        for (size_t i = 0; i < traffic.size(); ++i) {
            const auto& e = traffic[i];
            if (e.kind != LinkEvent::Send) continue;
            if (e.text == "S1R") {
                // The read opens with S1R, so this send can be the first entry; i - 1 would then
                // wrap round, as i is unsigned.
                if (i > 0) {
                    EXPECT_NE(traffic[i - 1].kind, LinkEvent::Discard) << i;
                }
                if (i + 1 < traffic.size()) {
                    EXPECT_NE(traffic[i + 1].kind, LinkEvent::Await) << i;
                }
                continue;
            }
            // These two are ASSERTs because the lines below index i - 1 and i + 1, which must
            // exist.
            ASSERT_GE(i, 1u);
            ASSERT_LT(i + 1, traffic.size());
            EXPECT_EQ(traffic[i - 1].kind, LinkEvent::Discard) << e.text;
            EXPECT_EQ(traffic[i + 1].kind, LinkEvent::Await) << e.text;
            EXPECT_EQ(traffic[i + 1].text, e.text);
        }
        // The 32 S1R lines get no reply, which leaves 272 awaited commands.
        EXPECT_EQ(r.link.count(LinkEvent::Await), 304 - 32);

        // The cells as decoded from the model's replies.
        EXPECT_EQ(r.table.cell(F::Position, 0), "-0000016");
        // Channel 15 holds -(15 + 1) * 16 = -256, sent as the bytes FF FF 00 and decoded as a
        // signed 24-bit number.
        EXPECT_EQ(r.table.cell(F::Position, 15), "-0000256");
        // 0x131415 is 1250325. The top bit of the 24 is clear, so the value is positive and the
        // sign is written out.
        EXPECT_EQ(r.table.cell(F::ForwardDgls, 1), "+1250325");   // bytes 13 14 15
        EXPECT_EQ(r.table.cell(F::BackwardDgls, 0), "+0395016");  // bytes 06 07 08
        // Channel 10, address C: 0x10 * 10 + 0xC = 0xAC. One-byte cells keep the two hex digits as
        // text.
        EXPECT_EQ(r.table.cell(F::Rate, 10), "AC");
        EXPECT_EQ(r.table.cell(F::ByteF, 15), "FF");
        EXPECT_EQ(r.table.cell(F::Backlash, 5), "+0015");
        if (unit == SpeedUnit::Code) {
            // In code form a speed is the single byte at address 9, A or B, so channel 15 HSPD is
            // F9.
            EXPECT_EQ(r.table.cell(F::Hspd, 15), "F9");
            EXPECT_EQ(r.table.cell(F::Lspd, 0), "0B");
        } else {
            // The reply to SPH?F is "R0H0F50x": the first character is skipped, the next six
            // become the cell, and the trailing x is ignored.
            EXPECT_EQ(r.table.cell(F::Hspd, 15), "0H0F50");
            EXPECT_EQ(r.table.cell(F::Lspd, 0), "0L0050");
        }
        for (F f : kAllFields) {
            for (int ch = 0; ch < 16; ++ch) {
                // The width of a speed column depends on the unit, two characters as code and six
                // in PPS, so the unit of this pass has to be handed in.
                const size_t width = static_cast<size_t>(nominalWidth(f, unit));
                EXPECT_EQ(r.table.cell(f, ch).size(), width) << cellLabel(f, ch);
            }
        }

        // The last step wraps ReadStep back to 1, but the line and column counts keep their final
        // values until the next start().
        EXPECT_EQ(r.seq.readStep(), 1);
        EXPECT_EQ(r.seq.linesSent(), 304);
        EXPECT_EQ(r.seq.columnsDone(), 11);
        ASSERT_FALSE(r.progress.empty());
        EXPECT_EQ(r.progress.back(), std::make_pair(304, 304));
        // Progress may repeat a value but must not go backwards.
        for (size_t i = 1; i < r.progress.size(); ++i)
            EXPECT_LE(r.progress[i - 1].first, r.progress[i].first);
    }
}

TEST(ReadSequence, UnitIsAskedOnceAtTheStartOfEachSpeedStep) {
    // Code for HSPD, PPS for MSPD, Code again for LSPD: the operator switching
    // between ticks. Within a step the answer may change, the form must not.
    Reader r;
    const SpeedUnit answers[] = {SpeedUnit::Code, SpeedUnit::Pps, SpeedUnit::Code};
    // unitAsked is already 1 at the first question, hence the - 1. The min keeps the index inside
    // the array if the sequence asks more often than expected, so that the count check below
    // reports it.
    r.unit = [&] { return answers[std::min(r.unitAsked - 1, 2)]; };
    CancelToken cancel;
    ASSERT_EQ(r.seq.run(cancel), ReadSequence::StepResult::Finished);
    EXPECT_EQ(r.unitAsked, 3);
    EXPECT_EQ(r.link.sent(), expectedReadLines({SpeedUnit::Code, SpeedUnit::Pps, SpeedUnit::Code}));
    // Channel 3 shows which form each step used: bytes 39 and 3B for the code steps, six-digit
    // text for the PPS step between them.
    EXPECT_EQ(r.table.cell(F::Hspd, 3), "39");
    EXPECT_EQ(r.table.cell(F::Mspd, 3), "0M0350");
    EXPECT_EQ(r.table.cell(F::Lspd, 3), "3B");
}

// Checks for seven of the eleven steps which line opens the step, how many lines it sends and what
// ReadStep becomes. After S4 come the channel digit and the address digit, so S403 is channel 0,
// address 3: the first of three bytes for each of 16 channels, 48 lines.
TEST(ReadSequence, ReadStepChoosesTheColumnAndAdvances) {
    struct Case {
        int readStep;  // before the step (via repeated steps from start())
        const char* firstLine;
        int linesInStep;
        int readStepAfter;
        ReadSequence::StepResult result;
    };
    const Case cases[] = {
        {1, "S1R", 80, 2, ReadSequence::StepResult::More},
        {2, "S403", 48, 3, ReadSequence::StepResult::More},
        {3, "S406", 48, 4, ReadSequence::StepResult::More},
        {4, "S409", 16, 5, ReadSequence::StepResult::More},
        {7, "S40C", 16, 8, ReadSequence::StepResult::More},
        {10, "S40F", 16, 11, ReadSequence::StepResult::More},
        {11, "B0?", 16, 1, ReadSequence::StepResult::Finished},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.readStep);
        Reader r;
        CancelToken cancel;
        r.seq.start();
        // start() sets ReadStep to 1 and each step adds one, so readStep - 1 calls reach the
        // wanted step; for step 1 the loop does not run.
        for (int i = 1; i < c.readStep; ++i) r.seq.step(cancel);
        ASSERT_EQ(r.seq.readStep(), c.readStep);
        // The link's record also holds the lines of the steps run to get here, so this count is
        // the index of the first line of the step under test.
        const size_t before = r.link.sent().size();
        EXPECT_EQ(r.seq.step(cancel), c.result);
        const auto sent = r.link.sent();
        // An ASSERT, because sent[before] exists only if the step sent something.
        ASSERT_EQ(sent.size() - before, static_cast<size_t>(c.linesInStep));
        EXPECT_EQ(sent[before], c.firstLine);
        EXPECT_EQ(r.seq.readStep(), c.readStepAfter);
    }
}

TEST(ReadSequence, AnyOtherReadStepRunsTheBacklashStepAndWrapsToOne) {
    // Before the first start() ReadStep is 0: a stray tick reads the backlash.
    Reader r;
    CancelToken cancel;
    EXPECT_EQ(r.seq.readStep(), 0);
    // Called without start() on purpose: the step must still work, and it reports Finished just as
    // a regular last step does.
    EXPECT_EQ(r.seq.step(cancel), ReadSequence::StepResult::Finished);
    EXPECT_EQ(r.seq.readStep(), 1);
    const auto sent = r.link.sent();
    ASSERT_EQ(sent.size(), 16u);
    EXPECT_EQ(sent.front(), "B0?");
    EXPECT_EQ(sent.back(), "BF?");
    EXPECT_EQ(r.table.cell(F::Backlash, 15), "+0045");

    // A further step after the wrap starts the read over with the S1R pairs.
    EXPECT_EQ(r.seq.step(cancel), ReadSequence::StepResult::More);
    // Indices 0 to 15 are the backlash lines, so 16 is the first line of the new read.
    EXPECT_EQ(r.link.sent()[16], "S1R");
    EXPECT_EQ(r.seq.readStep(), 2);
}

// start() resets the position and the counters of the sequence but leaves the table alone.
TEST(ReadSequence, RestartingMidReadBeginsAgainAtStepOne) {
    Reader r;
    CancelToken cancel;
    r.seq.start();
    for (int i = 0; i < 4; ++i) r.seq.step(cancel);
    // The fourth step is the one that fills HSPD, so this text is not empty and the comparison at
    // the end means something.
    const auto cellAfterFour = r.table.cell(F::Hspd, 2);
    r.seq.start();
    EXPECT_EQ(r.seq.readStep(), 1);
    EXPECT_EQ(r.seq.linesSent(), 0);
    EXPECT_EQ(r.seq.columnsDone(), 0);
    // start() does not clear the link's record, so the restarted read begins at this index.
    const size_t before = r.link.sent().size();
    r.seq.step(cancel);
    EXPECT_EQ(r.link.sent()[before], "S1R");
    EXPECT_EQ(r.table.cell(F::Hspd, 2), cellAfterFour);  // fetched columns stay
}

// Each case spoils the answer to one command and lets the rest of the read run normally. The read
// must throw at that command, describe exactly which cells are fresh, and leave the failing cell
// and the later ones untouched.
TEST(ReadSequence, FailuresStopTheReadWithAClearMessageAndKeepTheCells) {
    using Cause = ReadError::Cause;
    struct Case {
        const char* name;
        SpeedUnit unit;
        // Also the key in the link's script, so it must match the sent line exactly and suit the
        // case's unit: SPM?2 is sent only in PPS, S45B only in code.
        std::string command;
        FakeLink::Scripted what;
        Cause cause;
        // A quoted reply appears without its CR LF, with control and non-ASCII bytes written as
        // escapes such as \x01. The last cell read can lie in the column before: a failure at CH0
        // HSPD is reported as stopped after CHF Backward DGSL.
        std::string message;
        int columnsComplete;  // columns filled for every channel before the failure
        // Its field index equals columnsComplete, since columns are filled in field order.
        F failedField;
        int failedChannel;
    };
    // Some replies are long enough and must fail on content alone: "X001", CR, "00" has the seven
    // characters a PPS speed needs, and the backlash reply with byte B5 has the required five. In
    // a three-byte field, one bad byte loses the whole cell: S4A2 is the third byte of CHA
    // Position, so that cell stays empty although two bytes arrived. The split string literals
    // keep the digit that follows from being taken into the hex escape.
    const Case cases[] = {
        {"no reply to a position byte", SpeedUnit::Code, "S4A2",
         FakeLink::Scripted::fail(LinkError::Kind::Timeout, "no complete reply within 1000 ms"),
         Cause::NoReply,
         "no reply from the controller to S4A2 (CHA); read stopped after CH9 Position; fresh: "
         "Position of CH0\u2013CH9; earlier values: everything from CHA Position on",
         0, F::Position, 10},
        {"garbled position byte", SpeedUnit::Code, "S4A2", FakeLink::Scripted::answer("?ZZ\r\n"),
         Cause::BadReply,
         "the controller answered S4A2 (CHA) with \"?ZZ\" where two hex digits were expected; "
         "read stopped after CH9 Position; fresh: Position of CH0\u2013CH9; earlier values: "
         "everything from CHA Position on",
         0, F::Position, 10},
        {"short position byte", SpeedUnit::Code, "S434", FakeLink::Scripted::answer("X1\r\n"),
         Cause::BadReply,
         "the controller answered S434 (CH3) with \"X1\" where two hex digits were expected; "
         "read stopped after CH2 Forward DGLS; fresh: Position of every channel and Forward DGLS "
         "of CH0\u2013CH2; earlier values: everything from CH3 Forward DGLS on",
         1, F::ForwardDgls, 3},
        {"empty reply", SpeedUnit::Code, "S478", FakeLink::Scripted::answer("\r\n"),
         Cause::BadReply,
         "the controller answered S478 (CH7) with \"\" where two hex digits were expected; "
         "read stopped after CH6 Backward DGSL; fresh: Position and Forward DGLS of every channel "
         "and Backward DGSL of CH0\u2013CH6; earlier values: everything from CH7 Backward DGSL on",
         2, F::BackwardDgls, 7},
        {"short code speed", SpeedUnit::Code, "S45B", FakeLink::Scripted::answer("X1\r\n"),
         Cause::BadReply,
         "the controller answered S45B (CH5) with \"X1\" where a byte (two hex digits after the "
         "first character) was expected; read stopped after CH4 LSPD; fresh: Position to MSPD "
         "of every channel and LSPD of CH0\u2013CH4; earlier values: everything from CH5 LSPD on",
         5, F::Lspd, 5},
        {"short pps speed", SpeedUnit::Pps, "SPM?2", FakeLink::Scripted::answer("X12\r\n"),
         Cause::BadReply,
         "the controller answered SPM?2 (CH2) with \"X12\" where a speed in pulses per second "
         "(at least 7 characters before CR LF) was expected; read stopped after CH1 MSPD; fresh: "
         "Position to HSPD of every channel and MSPD of CH0\u2013CH1; earlier values: everything "
         "from CH2 MSPD on",
         4, F::Mspd, 2},
        {"CR inside a pps speed", SpeedUnit::Pps, "SPH?0",
         FakeLink::Scripted::answer("X001\r00\r\n"), Cause::BadReply,
         "the controller answered SPH?0 (CH0) with \"X001\\r00\" where a speed in pulses per "
         "second (at least 7 characters before CR LF) was expected; read stopped after CHF "
         "Backward DGSL; fresh: Position to Backward DGSL of every channel; earlier values: "
         "everything from CH0 HSPD on",
         3, F::Hspd, 0},
        {"short backlash", SpeedUnit::Code, "BF?", FakeLink::Scripted::answer("+00\r\n"),
         Cause::BadReply,
         "the controller answered BF? (CHF) with \"+00\" where a backlash (at least 5 characters "
         "before CR LF) was expected; read stopped after CHE Backlash; fresh: Position to ByteF of "
         "every channel and Backlash of CH0\u2013CHE; earlier values: everything from CHF Backlash "
         "on",
         10, F::Backlash, 15},
        {"control character in a byte", SpeedUnit::Code, "S41D",
         FakeLink::Scripted::answer("X\x01"
                                    "F\r\n"),
         Cause::BadReply,
         "the controller answered S41D (CH1) with \"X\\x01F\" where a byte (two hex digits after "
         "the first character) was expected; read stopped after CH0 LMSW; fresh: Position to "
         "Rate of every channel and LMSW of CH0; earlier values: everything from CH1 LMSW on",
         7, F::Lmsw, 1},
        {"non-ASCII in a backlash", SpeedUnit::Code, "B4?",
         FakeLink::Scripted::answer("+00\xB5"
                                    "1\r\n"),
         Cause::BadReply,
         "the controller answered B4? (CH4) with \"+00\\xB51\" where a backlash (at least 5 "
         "characters before CR LF) was expected; read stopped after CH3 Backlash; fresh: Position "
         "to ByteF of every channel and Backlash of CH0\u2013CH3; earlier values: everything from "
         "CH4 Backlash on",
         10, F::Backlash, 4},
        // A one-byte reply must be two hex digits, like a position byte: a
        // garbled one never becomes cell data.
        {"garbled code speed", SpeedUnit::Code, "S409", FakeLink::Scripted::answer("?ZZ\r\n"),
         Cause::BadReply,
         "the controller answered S409 (CH0) with \"?ZZ\" where a byte (two hex digits after the "
         "first character) was expected; read stopped after CHF Backward DGSL; fresh: Position "
         "to Backward DGSL of every channel; earlier values: everything from CH0 HSPD on",
         3, F::Hspd, 0},
        {"garbled one-byte value", SpeedUnit::Pps, "S4CC", FakeLink::Scripted::answer("=G1\r\n"),
         Cause::BadReply,
         "the controller answered S4CC (CHC) with \"=G1\" where a byte (two hex digits after the "
         "first character) was expected; read stopped after CHB Rate; fresh: Position to LSPD of "
         "every channel and Rate of CH0\u2013CHB; earlier values: everything from CHC Rate on",
         6, F::Rate, 12},
        {"hang-up", SpeedUnit::Code, "S46E",
         FakeLink::Scripted::fail(LinkError::Kind::HangUp,
                                  "the serial device /dev/ttyUSB0 went away"),
         Cause::LinkLost,
         "the serial device /dev/ttyUSB0 went away; read stopped at S46E (CH6) after CH5 Jog; "
         "fresh: Position to LMSW of every channel and Jog of CH0\u2013CH5; earlier values: "
         "everything from CH6 Jog on",
         8, F::Jog, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Reader r;
        r.table.setSpeedUnit(c.unit);
        // Commands without a script entry get the model's normal reply, so the read reaches this
        // one with good data behind it.
        r.link.script[c.command] = c.what;
        CancelToken cancel;
        try {
            r.seq.run(cancel);
            ADD_FAILURE() << "the read did not stop";
            // Without an exception there is no failure state to check, so the remaining checks are
            // skipped for this case.
            continue;
        } catch (const ReadError& e) {
            EXPECT_EQ(e.cause(), c.cause);
            EXPECT_EQ(std::string(e.what()), c.message);
            // The link's own failure comes with it whole, for the panel's
            // few words; a reply the read could not use has none.
            ASSERT_EQ(e.linkError().has_value(), c.what.error.has_value());
            // The ASSERT before this makes sure both sides agree on having a link error, so
            // neither optional is dereferenced empty.
            if (c.what.error) {
                EXPECT_EQ(e.linkError()->kind(), *c.what.error);
                EXPECT_EQ(e.linkError()->reason(), c.what.errorMessage);
            }
        }
        // Stopped at once: the failing command was the last line out.
        EXPECT_EQ(r.link.sent().back(), c.command);
        EXPECT_EQ(r.seq.columnsDone(), c.columnsComplete);

        for (F f : kAllFields) {
            for (int ch = 0; ch < 16; ++ch) {
                const std::string& text = r.table.cell(f, ch);
                EXPECT_FALSE(holdsControlOrNonAscii(text)) << cellLabel(f, ch);
                // A cell was read if its column was complete, or if it is in the failing column at
                // a lower channel. For SPM?2 that means columns 0 to 3 in full plus CH0 and CH1
                // MSPD. Those cells must have their full width, and the others must still be empty
                // as in a new table, with no half-decoded text.
                const bool before = fieldIndex(f) < c.columnsComplete ||
                                    (f == c.failedField && ch < c.failedChannel);
                if (before)
                    EXPECT_EQ(text.size(), static_cast<size_t>(nominalWidth(f, c.unit)))
                        << cellLabel(f, ch);
                else
                    EXPECT_EQ(text, "") << cellLabel(f, ch);
            }
        }
    }
}

TEST(ReadSequence, CancelStopsBetweenTwoCommands) {
    struct Case {
        const char* name;
        int cancelAfterLine;  // lines sent when the cancel is raised
    };
    const Case cases[] = {{"in the S1R pair", 1},
                          {"mid step 1", 52},
                          {"mid step 6", 200},
                          {"before the last line", 302}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Reader r;
        CancelToken cancel;
        r.link.beforeSend = [&](int index, std::string_view) {
            // The index counts from 0 and the hook runs before the line is recorded, so that line
            // still goes out and cancelAfterLine + 1 lines are sent. With 302, that is 303 lines,
            // and only the last of the 304 is held back.
            if (index == c.cancelAfterLine) cancel.cancel();
        };
        // The cancel arrives while line cancelAfterLine is going out; that line
        // is the last one.
        EXPECT_EQ(r.seq.run(cancel), ReadSequence::StepResult::Cancelled);
        EXPECT_EQ(r.link.sent().size(), static_cast<size_t>(c.cancelAfterLine + 1));
        const auto all = expectedReadLines({SpeedUnit::Code, SpeedUnit::Code, SpeedUnit::Code});
        // Comparing with the start of the full list shows that the cancel shortens the traffic
        // without changing or reordering it.
        EXPECT_EQ(r.link.sent(),
                  std::vector<std::string>(all.begin(), all.begin() + c.cancelAfterLine + 1));
    }
}

// The fake pause ignores the token and simply returns, so the read itself has to notice the cancel
// after the wait and before it starts the step.
TEST(ReadSequence, CancelDuringTheWaitForATickSendsNothingMore) {
    Reader r;
    CancelToken cancel;
    int pauses = 0;
    r.link.onPause = [&](std::chrono::milliseconds) {
        // One pause comes before each step, the first included, so the third is the wait for step
        // 3.
        if (++pauses == 3) cancel.cancel();
    };
    EXPECT_EQ(r.seq.run(cancel), ReadSequence::StepResult::Cancelled);
    // Two steps ran (80 + 48 lines), the third never started.
    EXPECT_EQ(r.link.sent().size(), 128u);
    // The step that was due has not run, so ReadStep still points at it.
    EXPECT_EQ(r.seq.readStep(), 3);
}

TEST(ReadSequence, RunWaitsForEachTickButNeverAfterASlowStep) {
    // The first step waits a tick; a step that overruns its tick is followed by
    // the next one at once (the tick that fell due meanwhile); no wait is ever
    // longer than a tick.
    Reader r;
    // Pauses have to take real time here, because the test is about how the read measures its
    // ticks against the clock.
    r.link.realPauses = true;
    bool slowOnce = false;
    r.link.beforeReply = [&](std::string_view command) {
        if (command == "S406" && !slowOnce) {  // first reply of step 3
            slowOnce = true;
            // The delay must outlast kTick, or step 3 would not overrun and a pause before step 4
            // would be correct.
            std::this_thread::sleep_for(260ms);
        }
    };
    CancelToken cancel;
    ASSERT_EQ(r.seq.run(cancel), ReadSequence::StepResult::Finished);

    const auto& events = r.link.events;
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.front().kind, LinkEvent::Pause);
    for (const auto& e : events)
        if (e.kind == LinkEvent::Pause) {
            // When no time is left until the tick, pause() must not be called at all, not even
            // with zero.
            EXPECT_GT(e.duration.count(), 0);
            EXPECT_LE(e.duration, ReadSequence::kTick);
        }
    // Between the last line of step 3 (S4F8) and the first of step 4 (S409): no pause.
    size_t lastOfStep3 = 0, firstOfStep4 = 0;
    // Each of these two commands occurs once in a read, so the indices mark the exact boundary
    // between the steps.
    for (size_t i = 0; i < events.size(); ++i) {
        if (events[i].kind != LinkEvent::Send) continue;
        if (events[i].text == "S4F8") lastOfStep3 = i;
        if (events[i].text == "S409") firstOfStep4 = i;
    }
    // Also fails if neither line was found, since both indices would still be 0.
    ASSERT_LT(lastOfStep3, firstOfStep4);
    for (size_t i = lastOfStep3; i < firstOfStep4; ++i) EXPECT_NE(events[i].kind, LinkEvent::Pause);
    // An upper bound of one wait per step, not an exact count, because a step that overruns its
    // tick leaves no wait after it.
    EXPECT_LE(r.link.count(LinkEvent::Pause), 11);
}
