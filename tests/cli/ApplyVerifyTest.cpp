// qx84rctl apply and verify as a user runs them: the built binary, a
// simulated controller on a real pseudo-terminal, real files in a temporary
// directory.
#include <gtest/gtest.h>
#include <signal.h>

#include <QByteArray>
#include <QProcess>
#include <algorithm>
#include <string>
#include <vector>

#include "CliFixture.h"
#include "CtlRun.h"
#include "ExpectedTraffic.h"
#include "SimHarness.h"

using namespace qx84r;
using namespace std::chrono_literals;
using qx84r::test::Cli;
using qx84r::test::ctl;
using qx84r::test::CtlRun;
using qx84r::test::expectedReadLines;
using qx84r::test::outLines;
using qx84r::test::q;
using qx84r::test::sampleTable;
using qx84r::test::SimHarness;
using F = ParameterField;

namespace {

// The lines from `from` on.
std::vector<std::string> linesFrom(const std::vector<std::string>& lines, size_t from) {
    // A start at or past the end gives an empty vector, so traffic that stopped early shows up as
    // a failed comparison and not as an iterator beyond the end. With 312 lines and from = 304 the
    // last eight come back.
    return from < lines.size()
               ? std::vector<std::string>(lines.begin() + static_cast<long>(from), lines.end())
               : std::vector<std::string>{};
}

}  // namespace

// The controller holds sampleTable(unit, 4); the file differs from it in the
// cells given. After the full read, exactly the changed cells' write commands
// go out, then their read-back, each spelled out here by hand.
TEST_F(Cli, ApplyWritesOnlyTheCellsThatDifferAndReadsThemBack) {
    // The order of the changes matters, since the listing and the commands are compared in
    // sequence. A pass goes column by column, not channel by channel: in the last case CH5
    // Position comes before CH3 Rate and CH1 Jog.
    struct Change {
        F field;
        int channel;
        std::string text;   // in the file
        std::string label;  // as the listing names the cell
        std::string shown;  // as the listing shows the new value, when not as the file has it
    };
    struct Case {
        const char* name;
        SpeedUnit unit;
        std::vector<Change> changes;    // in the order of a pass
        std::vector<std::string> sent;  // after the full read
        const char* applied;            // the start of the last line
    };
    // A position takes three write commands, one per byte, high byte first: -2 is FFFFFE in 24
    // bits, hence S550FF, S551FF, S552FE. Its read-back sends S1R twice before it asks for the
    // three bytes. One-byte cells, speeds in PPS and backlashes take one command to write and one
    // to read back. In the last case 3 + 1 + 1 makes the 5 commands, and the read-back starts only
    // after the last write.
    const Case cases[] = {
        {"a one-byte cell",
         SpeedUnit::Code,
         {{F::Rate, 3, "1F", "CH3 Rate"}},
         {"S53C1F", "S43C"},
         "applied 1 cell in 1 command, "},
        {"a position",
         SpeedUnit::Code,
         {{F::Position, 5, "-0000002", "CH5 Position"}},
         {"S550FF", "S551FF", "S552FE", "S1R", "S1R", "S450", "S451", "S452"},
         "applied 1 cell in 3 commands, "},
        {"a speed in PPS",
         SpeedUnit::Pps,
         {{F::Hspd, 2, "001234", "CH2 HSPD"}},
         {"SPH2001234", "SPH?2"},
         "applied 1 cell in 1 command, "},
        {"a backlash",
         SpeedUnit::Code,
         {{F::Backlash, 10, "+0123", "CHA Backlash"}},
         {"BA+0123", "BA?"},
         "applied 1 cell in 1 command, "},
        {"three cells, lower-case hex",
         SpeedUnit::Code,
         {{F::Position, 5, "-0000002", "CH5 Position"},
          {F::Rate, 3, "1F", "CH3 Rate"},
          {F::Jog, 1, "ab", "CH1 Jog", "AB"}},
         {"S550FF", "S551FF", "S552FE", "S53C1F", "S51EAB", "S1R", "S1R", "S450", "S451", "S452",
          "S43C", "S41E"},
         "applied 3 cells in 5 commands, "},
    };
    // Numbers the files, so that a case does not overwrite those of the case before it.
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ChannelTable before = sampleTable(c.unit, 4);
        ChannelTable wanted = before;
        std::vector<std::string> listed;
        for (const Change& change : c.changes) {
            // The file keeps the text as typed, while the listing may show it in another form:
            // "ab" for the CH1 Jog is listed as "AB", which is why that change fills in `shown`.
            wanted.setCell(change.field, change.channel, change.text);
            listed.push_back(change.label + ": " + before.cell(change.field, change.channel) +
                             " -> " + (change.shown.empty() ? change.text : change.shown));
        }
        const std::string file = saveUnchecked(("wanted" + std::to_string(n)).c_str(), wanted);
        SimHarness sim(
            {"--no-pacing", "--load", save(("before" + std::to_string(n)).c_str(), before)});
        ++n;

        // The table in the simulator and the table in the file differ in the listed cells only, so
        // whatever goes out after the read comes from those cells.
        const CtlRun r = ctl({"--port", q(sim.port()), "apply", q(file)});
        ASSERT_TRUE(r.finished);
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        EXPECT_TRUE(r.err.isEmpty()) << r.err.toStdString();
        std::vector<std::string> out = outLines(r.out);
        // One line per changed cell and then the summary. This has to stop the test on a mismatch,
        // because back() and pop_back() below need a line to work on.
        ASSERT_EQ(out.size(), listed.size() + 1) << r.out.toStdString();
        const std::string last = out.back();
        out.pop_back();
        EXPECT_EQ(out, listed);
        // The summary carries the elapsed time in its middle, which changes from run to run, so
        // only its start and its end are compared.
        EXPECT_EQ(last.rfind(c.applied, 0), 0u) << last;
        EXPECT_TRUE(QByteArray::fromStdString(last).endsWith(" s; all confirmed")) << last;

        // The full read is 304 lines in either unit. For the single position that makes 304 + 3
        // writes + 5 lines of read-back = 312.
        const size_t total = 304 + c.sent.size();
        const auto sent = sim.receivedBeforeMark(10s);
        ASSERT_TRUE(sent);
        const auto& lines = *sent;
        EXPECT_EQ(lines.size(), total);
        // The end is clamped to the lines that came, so a short run fails the comparison and does
        // not read past the vector.
        EXPECT_EQ(std::vector<std::string>(lines.begin(),
                                           lines.begin() + std::min<size_t>(304, lines.size())),
                  expectedReadLines(c.unit));
        // Compared as a whole and in order: an extra write, a repeated one or a read-back mixed in
        // between the writes would fail here.
        EXPECT_EQ(linesFrom(lines, 304), c.sent);

        // The controller now holds the file's values, and a second apply finds nothing to do.
        const CtlRun check = ctl({"--port", q(sim.port()), "verify", q(file)});
        // Verify reads the controller afresh, so this does not rest on what apply said about
        // itself. It also has to accept the lower-case "ab" of the last case, as values are
        // compared and not texts.
        EXPECT_EQ(check.exitCode, 0) << check.out.toStdString() << check.err.toStdString();
        const CtlRun again = ctl({"--port", q(sim.port()), "apply", q(file)});
        EXPECT_EQ(again.exitCode, 0) << again.err.toStdString();
        // Run against the same simulator without a reload, so it sees what the first apply left
        // there.
        EXPECT_EQ(again.out, "nothing to apply\n");
        // Two reads more, after the first mark.
        const auto all = sim.receivedBeforeMark(10s);
        ASSERT_TRUE(all);
        // The later call returns the whole traffic since the start, the first mark included. For
        // the position case that is 312 + 1 + 608 = 921 lines; a write by verify or by the second
        // apply would raise the count.
        EXPECT_EQ(all->size(), total + 1 + 2 * 304);
    }
}

// Nothing to write, or a dry run: the full read and not one line more.
TEST_F(Cli, ApplyWithNothingToWriteOrADryRunSendsOnlyTheRead) {
    const ChannelTable before = sampleTable(SpeedUnit::Code, 4);
    const std::string beforeFile = save("before.txt", before);
    // The same values in other texts: lower-case hex, a position without
    // sign and zeros.
    ChannelTable retyped = before;
    // `retyped` and `held` form a pair with the same values in CH7 Rate and CH1 Position and
    // different texts. `held` is what the simulator loads, `retyped` is the file to apply.
    retyped.setCell(F::Rate, 7, "0a");
    ChannelTable held = before;
    held.setCell(F::Rate, 7, "0A");
    held.setCell(F::Position, 1, "+0000016");
    retyped.setCell(F::Position, 1, "00000016");
    const std::string heldFile = save("held.txt", held);
    const std::string retypedFile = saveUnchecked("retyped.txt", retyped);
    ChannelTable changed = held;
    changed.setCell(F::Position, 0, "+0000007");
    // Picks whichever value the cell does not have now, so that it differs whatever the sample
    // table holds: "00" becomes "01", anything else becomes "00".
    changed.setCell(F::Lmsw, 15, held.cell(F::Lmsw, 15) == "00" ? "01" : "00");
    const std::string changedFile = save("changed.txt", changed);
    const std::string pps = save("pps.txt", sampleTable(SpeedUnit::Pps, 4));

    struct Case {
        const char* name;
        std::string controller;  // the file the simulator starts with
        QStringList args;        // after --port
        SpeedUnit readUnit;
        QByteArray out;
    };
    // The dry run of two cells counts commands as a real run would: three for the position and one
    // for the LMSW make 4. The flag is given once after the file and once before it, and both
    // orders have to work.
    const Case cases[] = {
        {"equal files",
         beforeFile,
         {"apply", q(beforeFile)},
         SpeedUnit::Code,
         "nothing to apply\n"},
        {"equal by value",
         heldFile,
         {"apply", q(retypedFile)},
         SpeedUnit::Code,
         "nothing to apply\n"},
        {"equal, PPS, dry run",
         pps,
         {"apply", q(pps), "--dry-run"},
         SpeedUnit::Pps,
         "dry run: nothing to apply\n"},
        {"two cells, dry run",
         heldFile,
         {"apply", "--dry-run", q(changedFile)},
         SpeedUnit::Code,
         "CH0 Position: " + QByteArray::fromStdString(held.cell(F::Position, 0)) +
             " -> +0000007\nCHF LMSW: " + QByteArray::fromStdString(held.cell(F::Lmsw, 15)) +
             " -> " + QByteArray::fromStdString(changed.cell(F::Lmsw, 15)) +
             "\ndry run: 2 cells would be applied in 4 commands\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SimHarness sim({"--no-pacing", "--load", c.controller});
        const CtlRun r = ctl(QStringList{"--port", q(sim.port())} << c.args);
        ASSERT_TRUE(r.finished);
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        // The whole output is compared, which is possible because none of these runs prints an
        // elapsed time.
        EXPECT_EQ(r.out, c.out);
        EXPECT_TRUE(r.err.isEmpty()) << r.err.toStdString();
        const auto sent = sim.receivedBeforeMark(10s);
        ASSERT_TRUE(sent);
        // A dry run still needs the full read, as it has to know the present values to list the
        // differences. Equality with the read alone proves that no write and no read-back
        // followed.
        EXPECT_EQ(*sent, expectedReadLines(c.readUnit));
    }
}

// The simulator drops writes beginning with S53C, that is, those to CH3 Rate, and takes the one to
// CH1 Jog. Nothing fails on the line itself, so only the read-back can show that the old rate is
// still there.
TEST_F(Cli, ApplyNamesACellTheControllerDidNotTake) {
    const ChannelTable before = sampleTable(SpeedUnit::Code, 4);
    ChannelTable wanted = before;
    wanted.setCell(F::Rate, 3, "1F");
    wanted.setCell(F::Jog, 1, "AB");
    const std::string file = save("wanted.txt", wanted);
    SimHarness sim(
        {"--no-pacing", "--ignore-writes", "S53C", "--load", save("before.txt", before)});

    const CtlRun r = ctl({"--port", q(sim.port()), "apply", q(file)});
    ASSERT_TRUE(r.finished);
    // Exit 3 means that values differ, as with verify; a controller that stops answering gives
    // exit 1.
    EXPECT_EQ(r.exitCode, 3);
    const std::string rate = before.cell(F::Rate, 3);
    const std::vector<std::string> out = outLines(r.out);
    ASSERT_EQ(out.size(), 4u) << r.out.toStdString();
    EXPECT_EQ(out[0], "CH3 Rate: " + rate + " -> 1F");
    EXPECT_EQ(out[1], "CH1 Jog: " + before.cell(F::Jog, 1) + " -> AB");
    EXPECT_EQ(out[2], "CH3 Rate: wrote 1F, the controller holds " + rate);
    // Counts the cells that were sent, confirmed or not. The one that did not hold is told at the
    // end of the line.
    EXPECT_EQ(out[3].rfind("applied 2 cells in 2 commands, ", 0), 0u) << out[3];
    EXPECT_TRUE(QByteArray::fromStdString(out[3]).endsWith(" s; 1 not confirmed")) << out[3];
    ASSERT_EQ(r.errLines().size(), 1) << r.err.toStdString();
    EXPECT_EQ(r.err, "qx84rctl: apply: 1 cell does not hold the value written (listed above)\n");

    const auto sent = sim.receivedBeforeMark(10s);
    ASSERT_TRUE(sent);
    // 304 lines of read, two writes and two read-backs make 308, so the refused cell is not tried
    // a second time.
    EXPECT_EQ(sent->size(), 308u);
    EXPECT_EQ(linesFrom(*sent, 304),
              (std::vector<std::string>{"S53C1F", "S51EAB", "S43C", "S41E"}));
}

// A controller that goes away during the write or the read-back: exit 1 and
// one line that says how far the apply got.
TEST_F(Cli, ApplyThatLosesTheControllerSaysHowFarItGot) {
    const ChannelTable before = sampleTable(SpeedUnit::Code, 4);
    ChannelTable wanted = before;
    wanted.setCell(F::Position, 5, "-0000002");
    wanted.setCell(F::Rate, 3, "1F");
    wanted.setCell(F::Jog, 1, "AB");
    const std::string file = save("wanted.txt", wanted);
    const std::string beforeFile = save("before.txt", before);

    struct Case {
        const char* name;
        std::vector<std::string> simArgs;
        size_t received;  // lines the simulator took
        QByteArray expectInMessage;
    };
    // The counts include the 304 lines of the read, and the write here takes 5 commands. 305 is
    // one byte into the position, 308 is the position and the rate (3 + 1), 312 is the complete
    // write plus S1R, S1R and S450. The silent case counts replies instead: S450 and S451 are
    // answered, S452 is not, and 304 + 5 + 5 = 314 lines have arrived by then.
    const Case cases[] = {
        {"hang-up inside a position",
         {"--hangup-after", "305"},
         305,
         "apply stopped after 1 of 5 commands: CH5 Position only partly written (1 of its 3 "
         "bytes); not written: CH3 Rate and CH1 Jog; the controller now holds a mix of old and new "
         "values"},
        {"hang-up between two cells",
         {"--hangup-after", "308"},
         308,
         "apply stopped after 4 of 5 commands: CH5 Position and CH3 Rate written; not written: "
         "CH1 Jog; the controller now holds a mix of old and new values"},
        {"hang-up in the read-back",
         {"--hangup-after", "312"},
         312,
         "the write itself was complete (3 cells), only its read-back stopped"},
        {"silence in the read-back",
         {"--silent-after", "274"},  // 272 replies to the read, two to the read-back
         314,
         "no reply from the controller to S452 (CH5)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> simArgs{"--no-pacing", "--load", beforeFile};
        simArgs.insert(simArgs.end(), c.simArgs.begin(), c.simArgs.end());
        SimHarness sim(simArgs);
        // The short timeout keeps the silent case brief; the simulator stays connected there, so
        // only the timeout ends the wait.
        const CtlRun r = ctl({"--port", q(sim.port()), "--timeout", "300", "apply", q(file)});
        ASSERT_TRUE(r.finished) << "qx84rctl hung";
        EXPECT_EQ(r.exitCode, 1);
        ASSERT_EQ(r.errLines().size(), 1) << r.err.toStdString();
        EXPECT_TRUE(r.err.startsWith("qx84rctl: ")) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(c.expectInMessage)) << r.err.toStdString();
        // The list of cells is printed before the first write and so appears even when the write
        // is cut short. No summary line follows it on failure.
        EXPECT_EQ(outLines(r.out).size(), 3u)
            << r.out.toStdString();  // the cells it set out to write
        // The number of lines received ties the message to what really reached the controller:
        // "after 1 of 5 commands" goes with 304 + 1 lines.
        EXPECT_EQ(sim.receivedLines().size(), c.received);
    }
}

// An interrupt has to stop the write between two cells, never inside one, since a position with
// only some of its three bytes replaced would be a value that stands in neither table.
TEST_F(Cli, InterruptedApplySaysWhatWasAndWasNotWritten) {
    // Every cell differs: 272 commands after the read, time enough for Ctrl-C.
    const std::string file = save("t.txt", sampleTable(SpeedUnit::Code, 6));
    SimHarness sim({"--no-pacing", "--load", save("before.txt", sampleTable(SpeedUnit::Code, 2))});
    const CtlRun r = ctl({"--port", q(sim.port()), "apply", q(file)}, 60s, [&](QProcess& p) {
        // Waits for 20 write commands beyond the read, so the signal falls into the write. A
        // failed wait leaves only this callback: no signal is sent, and the check of the exit code
        // below fails in turn.
        ASSERT_TRUE(sim.waitForLines(304 + 20, 20s));
        ::kill(static_cast<pid_t>(p.processId()), SIGINT);
    });
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.exitCode, 1);
    // 11 columns of 16 channels. They take 272 commands because 48 of the cells need three each:
    // 48 * 3 + 128 = 272.
    EXPECT_EQ(outLines(r.out).size(), 176u);
    ASSERT_EQ(r.errLines().size(), 1) << r.err.toStdString();
    const QByteArray prefix = "qx84rctl: apply interrupted after ";
    ASSERT_TRUE(r.err.startsWith(prefix)) << r.err.toStdString();
    const QByteArray rest = r.err.mid(prefix.size());
    ASSERT_TRUE(rest.contains(" of 272 commands: CH0 Position to CH")) << r.err.toStdString();
    // The number stands between the prefix and the next space: "21 of 272 commands" gives 21. The
    // two checks above make sure there is such a space.
    const int told = rest.left(rest.indexOf(' ')).toInt();
    EXPECT_GE(told, 20);
    // The 48 cells of three bytes come first and take commands 1 to 144, so any number below that
    // must be a multiple of 3 when whole cells were written.
    EXPECT_LT(told, 144);  // still in the positions: never between the three bytes of one
    EXPECT_EQ(told % 3, 0) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(" written; not written: CH")) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("CHF Backlash, ")) << r.err.toStdString();
    const auto sent = sim.receivedBeforeMark(10s);
    ASSERT_TRUE(sent);
    // What the message tells must match what the controller got, and no read-back is sent after an
    // interrupt.
    EXPECT_EQ(sent->size(), 304 + static_cast<size_t>(told));
}

// Verify only reads. It exits 0 when the values agree and 3 when some differ, and lists the
// differing cells on stdout with one line of summary on stderr.
TEST_F(Cli, VerifyComparesAFullReadWithTheFileByValue) {
    ChannelTable held = sampleTable(SpeedUnit::Pps, 3);
    held.setCell(F::Rate, 7, "0A");
    const std::string heldFile = save("held.txt", held);
    ChannelTable retyped = held;
    retyped.setCell(F::Rate, 7, "0a");
    ChannelTable other = held;
    // Two cells in different columns, with the higher channel in the earlier column, so the
    // expected output also fixes the order: CH4 LSPD before CH0 Backlash.
    other.setCell(F::Lspd, 4, "000999");
    other.setCell(F::Backlash, 0, "-0001");
    const std::string codeFile = save("code.txt", sampleTable(SpeedUnit::Code, 3));

    struct Case {
        const char* name;
        std::string file;
        SpeedUnit readUnit;
        int exitCode;
        QByteArray out;
        QByteArray err;  // a part of the one line on stderr ("" for none)
    };
    // The arrow runs from the file to the controller here, the reverse of apply, which lists the
    // controller's old value first and the file's value second.
    const Case cases[] = {
        {"equal by value", saveUnchecked("retyped.txt", retyped), SpeedUnit::Pps, 0, "", ""},
        {"two cells", save("other.txt", other), SpeedUnit::Pps, 3,
         "CH4 LSPD: 000999 -> " + QByteArray::fromStdString(held.cell(F::Lspd, 4)) +
             "\nCH0 Backlash: -0001 -> " + QByteArray::fromStdString(held.cell(F::Backlash, 0)) +
             "\n",
         "verify: 2 cells differ between "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SimHarness sim({"--no-pacing", "--load", heldFile});
        const CtlRun r = ctl({"--port", q(sim.port()), "verify", q(c.file)});
        ASSERT_TRUE(r.finished);
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err.toStdString();
        EXPECT_EQ(r.out, c.out);
        if (c.err.isEmpty()) {
            EXPECT_TRUE(r.err.isEmpty()) << r.err.toStdString();
        } else {
            ASSERT_EQ(r.errLines().size(), 1) << r.err.toStdString();
            EXPECT_TRUE(r.err.contains(c.err)) << r.err.toStdString();
        }
        const auto sent = sim.receivedBeforeMark(10s);
        ASSERT_TRUE(sent);
        // The read is complete even when cells differ: verify does not stop at the first
        // difference.
        EXPECT_EQ(*sent, expectedReadLines(c.readUnit));
    }

    // The unit comes from the file: a Code file reads the speeds as codes.
    SimHarness sim({"--no-pacing", "--load", heldFile});
    // The simulator was loaded with speeds in PPS. The differing unit is no error of its own: the
    // read goes through in the file's unit and ends in exit 3, the code for differing values.
    const CtlRun r = ctl({"--port", q(sim.port()), "verify", q(codeFile)});
    EXPECT_EQ(r.exitCode, 3) << r.err.toStdString();
    const auto sent = sim.receivedBeforeMark(10s);
    ASSERT_TRUE(sent);
    EXPECT_EQ(*sent, expectedReadLines(SpeedUnit::Code));
}
