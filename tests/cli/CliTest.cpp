// qx84rctl as a user runs it: the built binary, a simulated controller on a
// real pseudo-terminal, real files in a temporary directory.
#include <gtest/gtest.h>
#include <signal.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>
#include <functional>

#include "CliFixture.h"
#include "CtlRun.h"
#include "ExpectedTraffic.h"
#include "SimHarness.h"
#include "WholeFile.h"
#include "files/ParameterFile.h"
#include "io/ParameterFileIO.h"
#include "transfer/WriteSequence.h"

using namespace qx84r;
using namespace std::chrono_literals;
using qx84r::test::Cli;
using qx84r::test::ctl;
using qx84r::test::CtlRun;
using qx84r::test::expectedReadLines;
using qx84r::test::fileBytes;
using qx84r::test::outLines;
using qx84r::test::q;
using qx84r::test::sampleTable;
using qx84r::test::SimHarness;
using F = ParameterField;

namespace {

// The first lines of a read as the controller sees them, and their number.
void expectWholeRead(const std::vector<std::string>& lines, SpeedUnit unit) {
    // A read is 304 commands: two S1R and three position bytes for each of 16 channels make 80,
    // the two limits of three bytes each another 96, and the eight remaining columns of one
    // command per cell 128. A failed ASSERT leaves only this helper, so the caller goes on after
    // it.
    ASSERT_EQ(lines.size(), 304u);
    const std::vector<std::string> head(lines.begin(), lines.begin() + 7);
    EXPECT_EQ(head, (std::vector<std::string>{"S1R", "S1R", "S400", "S401", "S402", "S1R", "S1R"}));
    // Index 176 is the first command after the three-byte columns (80 + 96), the HSPD of CH0,
    // where the two units ask in different ways.
    EXPECT_EQ(lines[176], unit == SpeedUnit::Code ? "S409" : "SPH?0");
    EXPECT_EQ(lines.back(), "BF?");
}

// Standard output split into lines, without the final newline.
}  // namespace

// The cases cover the ways to choose unit and output: no --unit, which means code, and pps in
// either case of letters; a file by the short or the long option, and stdout by leaving -o out or
// giving a dash.
TEST_F(Cli, ReadWritesTheControllersValuesAsAnExactFileInBothUnits) {
    struct Case {
        SpeedUnit unit;
        QStringList unitArgs;
        bool toStdout;
        QStringList outArgs;
    };
    const Case cases[] = {
        {SpeedUnit::Code, {}, false, {"-o", "OUT"}},
        {SpeedUnit::Code, {"--unit", "code"}, true, {}},
        {SpeedUnit::Pps, {"--unit", "pps"}, false, {"--output", "OUT"}},
        {SpeedUnit::Pps, {"--unit", "PPS"}, true, {"-o", "-"}},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(n);
        const ChannelTable table = sampleTable(c.unit, 3 + n);
        const std::string loaded = save(("loaded" + std::to_string(n)).c_str(), table);
        const std::string out = path(("out" + std::to_string(n)).c_str());
        SimHarness sim({"--no-pacing", "--load", loaded});

        QStringList args{"--port", q(sim.port()), "read"};
        args << c.unitArgs;
        for (const QString& a : c.outArgs) args << (a == "OUT" ? q(out) : a);
        const CtlRun r = ctl(args);
        ASSERT_TRUE(r.finished);
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        EXPECT_TRUE(r.err.isEmpty()) << r.err.toStdString();  // no progress when not a terminal
        if (c.toStdout) {
            EXPECT_EQ(r.out, encoded(table));
            EXPECT_FALSE(QFile::exists(q(out)));
        } else {
            EXPECT_TRUE(r.out.isEmpty());
            EXPECT_EQ(fileBytes(out), encoded(table));
        }
        // Exactly the read: no start-up S1R pair of its own before it.
        const auto sent = sim.receivedBeforeMark(10s);
        ASSERT_TRUE(sent);
        expectWholeRead(*sent, c.unit);
        ++n;
    }
}

// B starts with other values, so only the write can have given it A's set. The order of steps
// matters: B's traffic is taken before the last read, which would otherwise add 304 more lines to
// it.
TEST_F(Cli, RoundTripReadWriteVerifyReadBack) {
    // Controller A holds one set; it is read into a file, written into
    // controller B (holding another set) with --verify, and read back from B.
    const ChannelTable original = sampleTable(SpeedUnit::Code, 5);
    const std::string fileA = save("a.txt", original);
    const std::string fileB = save("b.txt", sampleTable(SpeedUnit::Code, 9));
    const std::string backup = path("backup.txt");
    const std::string readBack = path("readback.txt");

    SimHarness a({"--no-pacing", "--load", fileA});
    CtlRun r = ctl({"--port", q(a.port()), "read", "-o", q(backup)});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();

    SimHarness b({"--no-pacing", "--load", fileB});
    r = ctl({"--port", q(b.port()), "--timeout", "2000", "write", q(backup), "--verify"});
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.isEmpty()) << r.out.toStdString();
    const auto sent = b.receivedBeforeMark(10s);
    ASSERT_TRUE(sent);
    const auto& lines = *sent;
    ASSERT_EQ(lines.size(), 272u + 304u);  // the write, then the verifying read
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 272),
              WriteSequence::commands(original));
    expectWholeRead(std::vector<std::string>(lines.begin() + 272, lines.end()), SpeedUnit::Code);

    r = ctl({"--port", q(b.port()), "read", "-o", q(readBack)});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(fileBytes(readBack), fileBytes(backup));
    EXPECT_EQ(fileBytes(readBack), encoded(original));
}

TEST_F(Cli, WriteInPpsSendsExactly272CommandsAndTheControllerHoldsThem) {
    const ChannelTable table = sampleTable(SpeedUnit::Pps, 2);
    const std::string file = save("pps.txt", table);
    // The simulator starts with another set, so the read at the end shows what the write brought
    // and not values that were there before.
    SimHarness sim({"--no-pacing", "--load", save("before.txt", sampleTable(SpeedUnit::Pps, 7))});

    CtlRun r = ctl({"--port", q(sim.port()), "write", q(file)});
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    const auto sent = sim.receivedBeforeMark(10s);
    ASSERT_TRUE(sent);
    const auto& lines = *sent;
    // Three bytes each for 3 columns of 16 channels make 144 commands, and one command per cell
    // for the other 8 columns makes 128. So index 144 is the HSPD of CH0 and index 271 is the
    // Backlash of CHF, the last cell.
    ASSERT_EQ(lines.size(), 272u);
    EXPECT_EQ(lines, WriteSequence::commands(table));
    EXPECT_EQ(lines[144], "SPH0002000");
    EXPECT_EQ(lines[271], "BF+0035");

    // A 50 ms pause goes before every command: 272 of them take 13.6 s at least
    // (the mark came after them).
    const auto timed = sim.receivedTimed();
    ASSERT_GT(timed.size(), 271u);
    // Between the first and the 272nd command lie 271 pauses, 13.55 s; the hundredth taken off
    // allows for small timing errors. The simulator runs without pacing, so the time is qx84rctl's
    // own.
    EXPECT_GE(timed[271].first - timed.front().first, 271 * 0.05 - 0.01);

    r = ctl({"--port", q(sim.port()), "read", "--unit", "pps"});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, encoded(table));
}

TEST_F(Cli, InvalidInputIsRefusedWithExitTwoAndNothingSent) {
    ChannelTable fraction = sampleTable(SpeedUnit::Code, 1);
    // The text has eight characters like a regular position, so the file keeps its length and the
    // refusal comes from this cell and not from the size check.
    fraction.setCell(F::Position, 3, "+0012.50");
    ChannelTable tooLarge = sampleTable(SpeedUnit::Code, 1);
    tooLarge.setCell(F::Position, 4, "+9000000");
    ChannelTable letters = sampleTable(SpeedUnit::Pps, 1);
    // Two bad cells, set in the reverse of the order they have in the file. The message has to
    // name the one that comes first in the file, CH0 Forward DGLS, although it is set last.
    letters.setCell(F::BackwardDgls, 15, "12345678");
    letters.setCell(F::ForwardDgls, 0, "  +16   ");

    QByteArray controlChar = encoded(sampleTable(SpeedUnit::Code, 1));
    // The header takes 3 characters and the three wide columns 48 cells of 8, so the HSPD of CH0
    // starts at 387 and 388 is its second digit.
    controlChar[3 + 8 * 48 + 1] = '\x01';  // inside CH0 HSPD

    const std::string missing = path("no-such-file.txt");
    struct Case {
        const char* name;
        QStringList args;  // after --port
        QByteArray expectInMessage;
    };
    // The numbers in the messages follow from the layout. A line in Code has 3 header characters,
    // 48 cells of 8, 112 cells of 2 and 16 of 5: 3 + 384 + 224 + 80 = 691. The Position of CH3
    // starts 3 + 3 * 8 = 27 characters in, which is character 28 counted from 1. A position is a
    // signed 24-bit number, so the largest is 2^23 - 1 = 8388607.
    const Case cases[] = {
        {"missing file", {"write", q(missing)}, "no-such-file.txt"},
        {"directory", {"write", q(path(""))}, "directory"},
        {"empty file", {"write", q(saveRaw("empty.txt", ""))}, "empty"},
        {"unknown header",
         {"write", q(saveRaw("cod.txt", "cod" + encoded(sampleTable(SpeedUnit::Code, 1)).mid(3)))},
         "header"},
        {"short file",
         {"write", q(saveRaw("short.txt", encoded(sampleTable(SpeedUnit::Code, 1)).left(600)))},
         "expected 691 characters"},
        {"control character in a cell",
         {"write", q(saveRaw("ctl.txt", controlChar))},
         "control character"},
        {"fractional position",
         {"write", q(saveUnchecked("fraction.txt", fraction))},
         "CH3 Position: \"+0012.50\" is not a whole number at character 28 of the line; nothing "
         "was sent"},
        {"position beyond 24 bits",
         {"write", q(saveUnchecked("large.txt", tooLarge)), "--verify"},
         "CH4 Position: +9000000 is outside -8388608..+8388607"},
        {"several bad cells",
         {"write", q(saveUnchecked("letters.txt", letters))},
         "CH0 Forward DGLS: \"  +16   \" is not a whole number"},
        {"apply of a changed cell beyond 24 bits",
         {"apply", q(saveUnchecked("large-apply.txt", tooLarge))},
         "CH4 Position: +9000000 is outside -8388608..+8388607"},
        {"apply --dry-run of a fractional position",
         {"apply", q(saveUnchecked("fraction-dry.txt", fraction)), "--dry-run"},
         "CH3 Position: \"+0012.50\" is not a whole number"},
        {"apply of a short file",
         {"apply",
          q(saveRaw("short-apply.txt", encoded(sampleTable(SpeedUnit::Code, 1)).left(600)))},
         "expected 691 characters"},
        {"verify of several bad cells",
         {"verify", q(saveUnchecked("letters-verify.txt", letters))},
         "CH0 Forward DGLS: \"  +16   \" is not a whole number"},
        {"apply without a file", {"apply"}, "apply needs one parameter file"},
        {"verify with two files", {"verify", "a.txt", "b.txt"}, "verify needs one parameter file"},
        {"dry run of a write",
         {"write", q(save("ok-dry.txt", sampleTable(SpeedUnit::Code, 1))), "--dry-run"},
         "--dry-run does not apply to write"},
        {"bad unit", {"read", "--unit", "rpm"}, "--unit"},
        {"read with a file argument", {"read", "x.txt"}, "read needs no arguments"},
        {"write without a file", {"write"}, "write needs one parameter file"},
        {"option of another command",
         {"write", q(save("ok.txt", sampleTable(SpeedUnit::Code, 1))), "-o", "x"},
         "does not apply to write"},
        {"port and simulate", {"--simulate", "read"}, "exclude each other"},
        {"bad timeout", {"--timeout", "0", "read"}, "--timeout"},
        {"unknown option", {"read", "--fast"}, "fast"},
    };
    // The port is put before the arguments of every case, which is what makes --simulate a
    // conflict in its own. Each case gets a new simulator, so a line received there can only come
    // from that case.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SimHarness sim;
        const CtlRun r = ctl(QStringList{"--port", q(sim.port())} << c.args);
        ASSERT_TRUE(r.finished);
        EXPECT_EQ(r.exitCode, 2);
        ASSERT_EQ(r.errLines().size(), 1) << r.err.toStdString();
        EXPECT_TRUE(r.err.startsWith("qx84rctl: ")) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(c.expectInMessage)) << r.err.toStdString();
        EXPECT_TRUE(r.out.isEmpty());
        const auto sent = sim.receivedBeforeMark(10s);
        ASSERT_TRUE(sent);
        EXPECT_EQ(*sent, std::vector<std::string>{});
    }
}

TEST_F(Cli, ControllerAndPortFailuresEndWithExitOneAndOneLine) {
    struct Case {
        const char* name;
        std::vector<std::string> simArgs;
        QStringList args;  // after --port
        QByteArray expectInMessage;
    };
    // The 60 ends on a channel boundary: 16 positions of three replies are 48, and the Forward
    // DGLS of four channels are 12 more. S443, the first byte for CH4, is then the first query
    // without an answer, and the message can state exactly which cells are fresh. The S1R commands
    // do not count towards the 60.
    const Case cases[] = {
        {"silent controller",
         {"--no-pacing", "--silent-after", "60"},
         {"--timeout", "300", "read", "-o", "OUT"},
         "no reply from the controller to S443 (CH4); read stopped after CH3 Forward DGLS; "
         "fresh: Position of every channel and Forward DGLS of CH0\u2013CH3; earlier values: "
         "everything from CH4 Forward DGLS on"},
        {"garbled replies",
         {"--no-pacing", "--garble-after", "100"},
         {"read", "--unit", "pps", "-o", "OUT"},
         "where two hex digits were expected"},
        {"hang-up mid-read",
         {"--no-pacing", "--hangup-after", "30"},
         {"read", "-o", "OUT"},
         "read stopped at"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string out = path(("out" + std::to_string(n++)).c_str());
        SimHarness sim(c.simArgs);
        QStringList args{"--port", q(sim.port())};
        for (const QString& a : c.args) args << (a == "OUT" ? q(out) : a);
        const CtlRun r = ctl(args, 60s);
        ASSERT_TRUE(r.finished) << "qx84rctl hung";
        EXPECT_EQ(r.exitCode, 1);
        ASSERT_EQ(r.errLines().size(), 1) << r.err.toStdString();
        EXPECT_TRUE(r.err.startsWith("qx84rctl: ")) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(c.expectInMessage)) << r.err.toStdString();
        EXPECT_FALSE(QFile::exists(q(out))) << "a failed read left a file behind";
    }

    // No such port: nothing to talk to at all.
    const CtlRun r = ctl({"--port", q(path("no-tty")), "read", "-o", q(path("x.txt"))});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.errLines().size(), 1) << r.err.toStdString();
    EXPECT_TRUE(r.err.startsWith("qx84rctl: "));
    EXPECT_FALSE(QFile::exists(qpath("x.txt")));

    // An output file that cannot be written is found before the controller is asked.
    SimHarness sim;
    // The status is 1 and not 2: an output folder that does not exist counts as an I/O failure,
    // whereas a missing input file counts as invalid input. The simulator's empty record shows
    // that the check comes before the first command.
    const CtlRun r2 = ctl({"--port", q(sim.port()), "read", "-o", q(path("missing-dir/x.txt"))});
    EXPECT_EQ(r2.exitCode, 1);
    EXPECT_TRUE(r2.err.contains("does not exist")) << r2.err.toStdString();
    const auto sent = sim.receivedBeforeMark(10s);
    ASSERT_TRUE(sent);
    EXPECT_EQ(*sent, std::vector<std::string>{});
}

TEST_F(Cli, VerifyListsTheCellsTheControllerDidNotTake) {
    // A controller that does not take CH5's Rate keeps its old value, and only
    // the read-back shows it. Hex typed in lower case goes out in upper case
    // and reads back alike, and a position without its leading zeros is the
    // same value: neither is a difference.
    const ChannelTable before = sampleTable(SpeedUnit::Code, 8);
    ChannelTable wanted = sampleTable(SpeedUnit::Code, 2);
    wanted.setCell(F::Rate, 5, "7e");
    wanted.setCell(F::Jog, 2, "ab");
    wanted.setCell(F::Position, 0, "00000016");
    const std::string file = saveUnchecked("wanted.txt", wanted);
    // S55C begins the write command for the Rate of CH5: the second 5 is the channel and C the
    // column. The simulator drops just that command and takes the other 271.
    SimHarness sim(
        {"--no-pacing", "--ignore-writes", "S55C", "--load", save("before.txt", before)});

    const CtlRun r = ctl({"--port", q(sim.port()), "write", q(file), "--verify"});
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.exitCode, 3);
    // The wanted value stands left of the arrow, in upper case although the file says 7e, and the
    // value the controller holds stands right.
    EXPECT_EQ(r.out,
              "CH5 Rate: 7E -> " + QByteArray::fromStdString(before.cell(F::Rate, 5)) + "\n");
    ASSERT_EQ(r.errLines().size(), 1) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("1 cell differs")) << r.err.toStdString();
    const auto sent = sim.receivedBeforeMark(10s);
    ASSERT_TRUE(sent);
    const auto& lines = *sent;
    ASSERT_EQ(lines.size(), 272u + 304u);
    // The write goes column by column. The three wide columns take 144 commands and HSPD, MSPD and
    // LSPD 48 more, so Rate starts at 192 and CH5 is at 197. Two columns further on Jog starts at
    // 224, and CH2 is at 226.
    EXPECT_EQ(lines[4 * 48 + 5], "S55C7E");
    EXPECT_EQ(lines[3 * 48 + 3 * 16 + 2 * 16 + 2], "S52EAB");
}

TEST_F(Cli, InterruptedWriteSaysHowManyCommandsWentOut) {
    const std::string file = save("t.txt", sampleTable(SpeedUnit::Code, 6));
    SimHarness sim;
    // Waiting for 20 lines puts the signal well inside the write, while positions are still being
    // sent. An ASSERT in the callback ends only the callback, so without those lines no signal
    // would go out and the write would not be interrupted.
    const CtlRun r = ctl({"--port", q(sim.port()), "write", q(file)}, 60s, [&](QProcess& p) {
        ASSERT_TRUE(sim.waitForLines(20, 20s));
        ::kill(static_cast<pid_t>(p.processId()), SIGINT);
    });
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.exitCode, 1);
    ASSERT_EQ(r.errLines().size(), 1) << r.err.toStdString();
    // "write interrupted after N of 272 commands": N is what the controller got.
    const QByteArray prefix = "qx84rctl: write interrupted after ";
    ASSERT_TRUE(r.err.startsWith(prefix)) << r.err.toStdString();
    const QByteArray rest = r.err.mid(prefix.size());
    ASSERT_TRUE(rest.contains(" of 272 commands")) << r.err.toStdString();
    // Takes the digits up to the first space, such as 21 from "21 of 272 commands". Text that is
    // no number gives 0, which the lower bound below catches.
    const int told = rest.left(rest.indexOf(' ')).toInt();
    EXPECT_GE(told, 20);
    EXPECT_LT(told, 272);
    // Never between the three bytes of a position or limit.
    if (told < 144) {
        EXPECT_EQ(told % 3, 0) << r.err.toStdString();
    }
    EXPECT_TRUE(r.err.contains("written, everything from CH")) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("the controller now holds a mix of old and new values"));
    const auto sent = sim.receivedBeforeMark(10s);
    ASSERT_TRUE(sent);
    // The count told to the user has to match what arrived: one more or less would misplace the
    // border between new and old values.
    EXPECT_EQ(sent->size(), static_cast<size_t>(told));
}

TEST_F(Cli, ShowPrintsTheGridAligned) {
    ChannelTable t = sampleTable(SpeedUnit::Code, 1);
    t.setCell(F::Hspd, 2, "3C");
    const std::string file = save("show.txt", t);
    const CtlRun r = ctl({"show", q(file)});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QList<QByteArray> lines = r.out.split('\n');
    // Splitting at the final newline gives an empty last element, hence 19 for 18 lines of text.
    // The row of channel n is at index n + 2: CH2 at 4 and CHF at 17.
    ASSERT_EQ(lines.size(), 19);  // unit, header, 16 rows, and the final newline
    EXPECT_EQ(lines[0], "Speed unit: Code");
    EXPECT_EQ(
        lines[1],
        "     Position  Forward DGLS  Backward DGSL  HSPD  MSPD  LSPD  Rate  LMSW  Jog  ByteF  "
        "Backlash");
    EXPECT_EQ(
        lines[4],
        "CH2  +0100074  +8387605      -8387606       3C    52    92    0D    3D    6D   9D     "
        "+0012");
    EXPECT_EQ(lines[17].left(5), "CHF  ");
    for (int i = 2; i < 18; ++i) EXPECT_EQ(lines[i].size(), lines[4].size()) << i;

    const CtlRun pps = ctl({"show", q(save("show-pps.txt", sampleTable(SpeedUnit::Pps, 1)))});
    ASSERT_EQ(pps.exitCode, 0);
    EXPECT_TRUE(pps.out.startsWith("Speed unit: PPS\n"));
    // PPS speeds take more digits than the two of a hex byte, so these three columns are wider:
    // four spaces between the titles instead of two.
    EXPECT_TRUE(pps.out.contains("  HSPD    MSPD    LSPD  ")) << pps.out.toStdString();

    const CtlRun bad = ctl({"show", q(path("nothing.txt"))});
    EXPECT_EQ(bad.exitCode, 2);
    EXPECT_EQ(bad.errLines().size(), 1);
}

TEST_F(Cli, DiffListsChangedCellsAndSaysSoInItsExitCode) {
    const ChannelTable base = sampleTable(SpeedUnit::Code, 1);
    ChannelTable changed = base;
    changed.setCell(F::Hspd, 3, "40");
    changed.setCell(F::Backlash, 15, "+9999");
    const std::string a = save("a.txt", base);
    const std::string a2 = save("a2.txt", base);
    const std::string b = save("b.txt", changed);
    const std::string pps = save("p.txt", sampleTable(SpeedUnit::Pps, 1));

    struct Case {
        const char* name;
        QStringList args;
        int exitCode;
        QByteArray out;
    };
    // The first file's value is on the left, so swapping the arguments swaps the two sides. The
    // cells come in the same order both times, and channel 15 is written as the hex digit F.
    const Case cases[] = {
        {"equal files", {"diff", q(a), q(a2)}, 0, ""},
        {"two cells",
         {"diff", q(a), q(b)},
         3,
         "CH3 HSPD: " + QByteArray::fromStdString(base.cell(F::Hspd, 3)) +
             " -> 40\nCHF Backlash: " + QByteArray::fromStdString(base.cell(F::Backlash, 15)) +
             " -> +9999\n"},
        {"other way round",
         {"diff", q(b), q(a)},
         3,
         "CH3 HSPD: 40 -> " + QByteArray::fromStdString(base.cell(F::Hspd, 3)) +
             "\nCHF Backlash: +9999 -> " + QByteArray::fromStdString(base.cell(F::Backlash, 15)) +
             "\n"},
        {"invalid file", {"diff", q(a), q(saveRaw("junk.txt", "junk"))}, 2, ""},
        {"one file only", {"diff", q(a)}, 2, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CtlRun r = ctl(c.args);
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err.toStdString();
        EXPECT_EQ(r.out, c.out);
        if (c.exitCode == 2) {
            EXPECT_EQ(r.errLines().size(), 1);
        }
    }

    const CtlRun units = ctl({"diff", q(a), q(pps)});
    EXPECT_EQ(units.exitCode, 3);
    // Tables in different units are compared and not refused: the unit comes as a line of its own
    // before the cells, and the speeds, written differently, show up as differing.
    EXPECT_TRUE(units.out.startsWith("Speed unit: Code -> PPS\n")) << units.out.toStdString();
    EXPECT_TRUE(units.out.contains("CH0 HSPD: ")) << units.out.toStdString();
}

TEST_F(Cli, CellsThatDifferHaveTheirOwnExitCodeApartFromFailures) {
    // A script must tell "the controller holds other values" (3) from "the
    // controller could not be reached" (1), for diff and write --verify alike.
    ChannelTable before = sampleTable(SpeedUnit::Code, 4);
    // Fixed on both sides so that this cell is sure to differ once the simulator ignores its
    // write, whatever the sample tables hold.
    before.setCell(F::Jog, 2, "11");
    ChannelTable wanted = sampleTable(SpeedUnit::Code, 6);
    wanted.setCell(F::Jog, 2, "AB");
    const std::string wantedFile = save("wanted.txt", wanted);
    // The same values as wanted.txt in other texts: lower-case hex, a
    // position without sign and zeros. Loading makes them alike.
    ChannelTable retyped = wanted;
    // canonical.txt and retyped.txt form the pair: each cell changed in one is changed in the
    // other to the same value, 0a against 0A and 00000016 against +0000016.
    retyped.setCell(F::Rate, 7, "0a");
    wanted.setCell(F::Rate, 7, "0A");
    retyped.setCell(F::Position, 1, "00000016");
    wanted.setCell(F::Position, 1, "+0000016");
    const std::string canonicalFile = save("canonical.txt", wanted);
    const std::string retypedFile = saveUnchecked("retyped.txt", retyped);
    ChannelTable other = wanted;
    // Picks a value that is sure to differ: 7F, unless the cell already holds 7F, in which case
    // 7E.
    other.setCell(F::Lmsw, 9, wanted.cell(F::Lmsw, 9) == "7F" ? "7E" : "7F");
    const std::string otherFile = save("other.txt", other);
    // The case of files equal by value proves something only if their bytes differ, so this is
    // asserted first.
    ASSERT_NE(fileBytes(canonicalFile), fileBytes(retypedFile));

    // S52E is the write of the Jog of CH2, so the simulator keeps the 11 it loaded while the rest
    // of the set is taken.
    SimHarness refusing(
        {"--no-pacing", "--ignore-writes", "S52E", "--load", save("before.txt", before)});

    struct Case {
        const char* name;
        QStringList args;
        int exitCode;
        QByteArray out;  // all of standard output
        QByteArray err;  // a part of the one line on stderr ("" for none)
    };
    const Case cases[] = {
        {"verify, a cell the controller did not take",
         {"--port", q(refusing.port()), "write", q(wantedFile), "--verify"},
         3,
         "CH2 Jog: AB -> 11\n",
         "verify: 1 cell differs from"},
        {"verify against a missing port",
         {"--port", q(path("no-tty")), "write", q(wantedFile), "--verify"},
         1,
         "",
         "no-tty"},
        {"diff of files equal by value", {"diff", q(canonicalFile), q(retypedFile)}, 0, "", ""},
        {"diff of differing files",
         {"diff", q(canonicalFile), q(otherFile)},
         3,
         "CH9 LMSW: " +
             QByteArray::fromStdString(wanted.cell(F::Lmsw, 9) + " -> " + other.cell(F::Lmsw, 9)) +
             "\n",
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CtlRun r = ctl(c.args);
        ASSERT_TRUE(r.finished);
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err.toStdString();
        EXPECT_EQ(r.out, c.out);
        // contains("") is true for every text, so an expected silence needs its own branch that
        // asks for an empty stderr.
        if (c.err.isEmpty()) {
            EXPECT_TRUE(r.err.isEmpty()) << r.err.toStdString();
        } else {
            ASSERT_EQ(r.errLines().size(), 1) << r.err.toStdString();
            EXPECT_TRUE(r.err.contains(c.err)) << r.err.toStdString();
        }
    }
}

TEST_F(Cli, HelpVersionAndUsage) {
    const CtlRun help = ctl({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    for (const char* text :
         {"read [--unit code|pps] [-o FILE]", "write FILE [--verify]", "apply FILE [--dry-run]",
          "verify FILE", "show FILE", "diff A B", "ports", "--port", "--simulate", "--timeout",
          "Exit status", "0  success", "1  device or I/O failure", "2  bad usage or invalid input",
          "3  cells differ", "272 commands 50 ms apart"})
        EXPECT_TRUE(help.out.contains(text)) << text;

    const CtlRun version = ctl({"--version"});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.out, "qx84rctl " QX84R_VERSION "\n");

    // No command at all, an unknown one and a surplus argument are all bad usage, each told in a
    // single line.
    for (const QStringList& args :
         {QStringList{}, QStringList{"frobnicate"}, QStringList{"ports", "x"}}) {
        const CtlRun r = ctl(args);
        EXPECT_EQ(r.exitCode, 2) << args.join(' ').toStdString();
        EXPECT_EQ(r.errLines().size(), 1) << r.err.toStdString();
    }
}
