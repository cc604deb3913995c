// qx84rctl as a user runs it: the built binary, a simulated controller on a
// real pseudo-terminal, real files in a temporary directory.
#include <gtest/gtest.h>
#include <signal.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>
#include <functional>

#include "CtlRun.h"
#include "ExpectedTraffic.h"
#include "SimHarness.h"
#include "WholeFile.h"
#include "files/ParameterFile.h"
#include "io/ParameterFileIO.h"
#include "transfer/WriteSequence.h"

using namespace qx84r;
using namespace std::chrono_literals;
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

class Cli : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir_.isValid()); }

    std::string path(const char* name) const {
        return dir_.filePath(QString::fromLatin1(name)).toStdString();
    }
    QString qpath(const char* name) const { return dir_.filePath(QString::fromLatin1(name)); }

    std::string save(const char* name, const ChannelTable& t) const {
        ParameterFileIO::save(path(name), t);
        return path(name);
    }
    std::string saveRaw(const char* name, const QByteArray& bytes) const {
        QFile f(qpath(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path(name);
    }
    // The file a table would make, cell texts as they stand, also those that
    // no save would write.
    std::string saveUnchecked(const char* name, const ChannelTable& t) const {
        QByteArray bytes = t.speedUnit() == SpeedUnit::Code ? "COD" : "PPM";
        for (F f : kAllFields)
            for (int ch = 0; ch < kChannelCount; ++ch)
                bytes += QByteArray::fromStdString(t.cell(f, ch));
        return saveRaw(name, bytes + "\r\n");
    }
    static QByteArray encoded(const ChannelTable& t) {
        return QByteArray::fromStdString(ParameterFile::encode(t));
    }

    QTemporaryDir dir_;
};

// The first lines of a read as the controller sees them, and their number.
void expectWholeRead(const std::vector<std::string>& lines, SpeedUnit unit) {
    ASSERT_EQ(lines.size(), 304u);
    const std::vector<std::string> head(lines.begin(), lines.begin() + 7);
    EXPECT_EQ(head, (std::vector<std::string>{"S1R", "S1R", "S400", "S401", "S402", "S1R", "S1R"}));
    EXPECT_EQ(lines[176], unit == SpeedUnit::Code ? "S409" : "SPH?0");
    EXPECT_EQ(lines.back(), "BF?");
}

// The lines from `from` on.
std::vector<std::string> linesFrom(const std::vector<std::string>& lines, size_t from) {
    return from < lines.size()
               ? std::vector<std::string>(lines.begin() + static_cast<long>(from), lines.end())
               : std::vector<std::string>{};
}

// Standard output split into lines, without the final newline.
}  // namespace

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
    EXPECT_TRUE(b.waitForLines(272 + 304, 5s));
    const auto lines = b.receivedLines();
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
    SimHarness sim({"--no-pacing", "--load", save("before.txt", sampleTable(SpeedUnit::Pps, 7))});

    CtlRun r = ctl({"--port", q(sim.port()), "write", q(file)});
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    const auto sent = sim.receivedBeforeMark(10s);
    ASSERT_TRUE(sent);
    const auto& lines = *sent;
    ASSERT_EQ(lines.size(), 272u);
    EXPECT_EQ(lines, WriteSequence::commands(table));
    EXPECT_EQ(lines[144], "SPH0002000");
    EXPECT_EQ(lines[271], "BF+0035");

    // A 50 ms pause goes before every command: 272 of them take 13.6 s at least
    // (the mark came after them).
    const auto timed = sim.receivedTimed();
    ASSERT_GT(timed.size(), 271u);
    EXPECT_GE(timed[271].first - timed.front().first, 271 * 0.05 - 0.01);

    r = ctl({"--port", q(sim.port()), "read", "--unit", "pps"});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, encoded(table));
}

TEST_F(Cli, InvalidInputIsRefusedWithExitTwoAndNothingSent) {
    ChannelTable fraction = sampleTable(SpeedUnit::Code, 1);
    fraction.setCell(F::Position, 3, "+0012.50");
    ChannelTable tooLarge = sampleTable(SpeedUnit::Code, 1);
    tooLarge.setCell(F::Position, 4, "+9000000");
    ChannelTable letters = sampleTable(SpeedUnit::Pps, 1);
    letters.setCell(F::BackwardDgls, 15, "12345678");
    letters.setCell(F::ForwardDgls, 0, "  +16   ");

    QByteArray controlChar = encoded(sampleTable(SpeedUnit::Code, 1));
    controlChar[3 + 8 * 48 + 1] = '\x01';  // inside CH0 HSPD

    const std::string missing = path("no-such-file.txt");
    struct Case {
        const char* name;
        QStringList args;  // after --port
        QByteArray expectInMessage;
    };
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
    SimHarness sim(
        {"--no-pacing", "--ignore-writes", "S55C", "--load", save("before.txt", before)});

    const CtlRun r = ctl({"--port", q(sim.port()), "write", q(file), "--verify"});
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.exitCode, 3);
    EXPECT_EQ(r.out,
              "CH5 Rate: 7E -> " + QByteArray::fromStdString(before.cell(F::Rate, 5)) + "\n");
    ASSERT_EQ(r.errLines().size(), 1) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("1 cell differs")) << r.err.toStdString();
    EXPECT_TRUE(sim.waitForLines(272 + 304, 5s));
    const auto lines = sim.receivedLines();
    ASSERT_EQ(lines.size(), 272u + 304u);
    EXPECT_EQ(lines[4 * 48 + 5], "S55C7E");
    EXPECT_EQ(lines[3 * 48 + 3 * 16 + 2 * 16 + 2], "S52EAB");
}

TEST_F(Cli, InterruptedWriteSaysHowManyCommandsWentOut) {
    const std::string file = save("t.txt", sampleTable(SpeedUnit::Code, 6));
    SimHarness sim;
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
    EXPECT_EQ(sent->size(), static_cast<size_t>(told));
}

TEST_F(Cli, ShowPrintsTheGridAligned) {
    ChannelTable t = sampleTable(SpeedUnit::Code, 1);
    t.setCell(F::Hspd, 2, "3C");
    const std::string file = save("show.txt", t);
    const CtlRun r = ctl({"show", q(file)});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QList<QByteArray> lines = r.out.split('\n');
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
    EXPECT_TRUE(units.out.startsWith("Speed unit: Code -> PPS\n")) << units.out.toStdString();
    EXPECT_TRUE(units.out.contains("CH0 HSPD: ")) << units.out.toStdString();
}

TEST_F(Cli, CellsThatDifferHaveTheirOwnExitCodeApartFromFailures) {
    // A script must tell "the controller holds other values" (3) from "the
    // controller could not be reached" (1), for diff and write --verify alike.
    ChannelTable before = sampleTable(SpeedUnit::Code, 4);
    before.setCell(F::Jog, 2, "11");
    ChannelTable wanted = sampleTable(SpeedUnit::Code, 6);
    wanted.setCell(F::Jog, 2, "AB");
    const std::string wantedFile = save("wanted.txt", wanted);
    // The same values as wanted.txt in other texts: lower-case hex, a
    // position without sign and zeros. Loading makes them alike.
    ChannelTable retyped = wanted;
    retyped.setCell(F::Rate, 7, "0a");
    wanted.setCell(F::Rate, 7, "0A");
    retyped.setCell(F::Position, 1, "00000016");
    wanted.setCell(F::Position, 1, "+0000016");
    const std::string canonicalFile = save("canonical.txt", wanted);
    const std::string retypedFile = saveUnchecked("retyped.txt", retyped);
    ChannelTable other = wanted;
    other.setCell(F::Lmsw, 9, wanted.cell(F::Lmsw, 9) == "7F" ? "7E" : "7F");
    const std::string otherFile = save("other.txt", other);
    ASSERT_NE(fileBytes(canonicalFile), fileBytes(retypedFile));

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

    for (const QStringList& args :
         {QStringList{}, QStringList{"frobnicate"}, QStringList{"ports", "x"}}) {
        const CtlRun r = ctl(args);
        EXPECT_EQ(r.exitCode, 2) << args.join(' ').toStdString();
        EXPECT_EQ(r.errLines().size(), 1) << r.err.toStdString();
    }
}

// ---- apply and verify -----------------------------------------------------------

// The controller holds sampleTable(unit, 4); the file differs from it in the
// cells given. After the full read, exactly the changed cells' write commands
// go out, then their read-back, each spelled out here by hand.
TEST_F(Cli, ApplyWritesOnlyTheCellsThatDifferAndReadsThemBack) {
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
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ChannelTable before = sampleTable(c.unit, 4);
        ChannelTable wanted = before;
        std::vector<std::string> listed;
        for (const Change& change : c.changes) {
            wanted.setCell(change.field, change.channel, change.text);
            listed.push_back(change.label + ": " + before.cell(change.field, change.channel) +
                             " -> " + (change.shown.empty() ? change.text : change.shown));
        }
        const std::string file = saveUnchecked(("wanted" + std::to_string(n)).c_str(), wanted);
        SimHarness sim(
            {"--no-pacing", "--load", save(("before" + std::to_string(n)).c_str(), before)});
        ++n;

        const CtlRun r = ctl({"--port", q(sim.port()), "apply", q(file)});
        ASSERT_TRUE(r.finished);
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        EXPECT_TRUE(r.err.isEmpty()) << r.err.toStdString();
        std::vector<std::string> out = outLines(r.out);
        ASSERT_EQ(out.size(), listed.size() + 1) << r.out.toStdString();
        const std::string last = out.back();
        out.pop_back();
        EXPECT_EQ(out, listed);
        EXPECT_EQ(last.rfind(c.applied, 0), 0u) << last;
        EXPECT_TRUE(QByteArray::fromStdString(last).endsWith(" s; all confirmed")) << last;

        const size_t total = 304 + c.sent.size();
        const auto sent = sim.receivedBeforeMark(10s);
        ASSERT_TRUE(sent);
        const auto& lines = *sent;
        EXPECT_EQ(lines.size(), total);
        EXPECT_EQ(std::vector<std::string>(lines.begin(),
                                           lines.begin() + std::min<size_t>(304, lines.size())),
                  expectedReadLines(c.unit));
        EXPECT_EQ(linesFrom(lines, 304), c.sent);

        // The controller now holds the file's values, and a second apply finds nothing to do.
        const CtlRun check = ctl({"--port", q(sim.port()), "verify", q(file)});
        EXPECT_EQ(check.exitCode, 0) << check.out.toStdString() << check.err.toStdString();
        const CtlRun again = ctl({"--port", q(sim.port()), "apply", q(file)});
        EXPECT_EQ(again.exitCode, 0) << again.err.toStdString();
        EXPECT_EQ(again.out, "nothing to apply\n");
        // Two reads more, after the first mark.
        const auto all = sim.receivedBeforeMark(10s);
        ASSERT_TRUE(all);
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
    retyped.setCell(F::Rate, 7, "0a");
    ChannelTable held = before;
    held.setCell(F::Rate, 7, "0A");
    held.setCell(F::Position, 1, "+0000016");
    retyped.setCell(F::Position, 1, "00000016");
    const std::string heldFile = save("held.txt", held);
    const std::string retypedFile = saveUnchecked("retyped.txt", retyped);
    ChannelTable changed = held;
    changed.setCell(F::Position, 0, "+0000007");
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
        EXPECT_EQ(r.out, c.out);
        EXPECT_TRUE(r.err.isEmpty()) << r.err.toStdString();
        const auto sent = sim.receivedBeforeMark(10s);
        ASSERT_TRUE(sent);
        EXPECT_EQ(*sent, expectedReadLines(c.readUnit));
    }
}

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
    EXPECT_EQ(r.exitCode, 3);
    const std::string rate = before.cell(F::Rate, 3);
    const std::vector<std::string> out = outLines(r.out);
    ASSERT_EQ(out.size(), 4u) << r.out.toStdString();
    EXPECT_EQ(out[0], "CH3 Rate: " + rate + " -> 1F");
    EXPECT_EQ(out[1], "CH1 Jog: " + before.cell(F::Jog, 1) + " -> AB");
    EXPECT_EQ(out[2], "CH3 Rate: wrote 1F, the controller holds " + rate);
    EXPECT_EQ(out[3].rfind("applied 2 cells in 2 commands, ", 0), 0u) << out[3];
    EXPECT_TRUE(QByteArray::fromStdString(out[3]).endsWith(" s; 1 not confirmed")) << out[3];
    ASSERT_EQ(r.errLines().size(), 1) << r.err.toStdString();
    EXPECT_EQ(r.err, "qx84rctl: apply: 1 cell does not hold the value written (listed above)\n");

    EXPECT_TRUE(sim.waitForLines(308, 5s));
    EXPECT_EQ(linesFrom(sim.receivedLines(), 304),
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
        const CtlRun r = ctl({"--port", q(sim.port()), "--timeout", "300", "apply", q(file)});
        ASSERT_TRUE(r.finished) << "qx84rctl hung";
        EXPECT_EQ(r.exitCode, 1);
        ASSERT_EQ(r.errLines().size(), 1) << r.err.toStdString();
        EXPECT_TRUE(r.err.startsWith("qx84rctl: ")) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(c.expectInMessage)) << r.err.toStdString();
        EXPECT_EQ(outLines(r.out).size(), 3u)
            << r.out.toStdString();  // the cells it set out to write
        EXPECT_EQ(sim.receivedLines().size(), c.received);
    }
}

TEST_F(Cli, InterruptedApplySaysWhatWasAndWasNotWritten) {
    // Every cell differs: 272 commands after the read, time enough for Ctrl-C.
    const std::string file = save("t.txt", sampleTable(SpeedUnit::Code, 6));
    SimHarness sim({"--no-pacing", "--load", save("before.txt", sampleTable(SpeedUnit::Code, 2))});
    const CtlRun r = ctl({"--port", q(sim.port()), "apply", q(file)}, 60s, [&](QProcess& p) {
        ASSERT_TRUE(sim.waitForLines(304 + 20, 20s));
        ::kill(static_cast<pid_t>(p.processId()), SIGINT);
    });
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(outLines(r.out).size(), 176u);
    ASSERT_EQ(r.errLines().size(), 1) << r.err.toStdString();
    const QByteArray prefix = "qx84rctl: apply interrupted after ";
    ASSERT_TRUE(r.err.startsWith(prefix)) << r.err.toStdString();
    const QByteArray rest = r.err.mid(prefix.size());
    ASSERT_TRUE(rest.contains(" of 272 commands: CH0 Position to CH")) << r.err.toStdString();
    const int told = rest.left(rest.indexOf(' ')).toInt();
    EXPECT_GE(told, 20);
    EXPECT_LT(told, 144);  // still in the positions: never between the three bytes of one
    EXPECT_EQ(told % 3, 0) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(" written; not written: CH")) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("CHF Backlash, ")) << r.err.toStdString();
    const auto sent = sim.receivedBeforeMark(10s);
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->size(), 304 + static_cast<size_t>(told));
}

TEST_F(Cli, VerifyComparesAFullReadWithTheFileByValue) {
    ChannelTable held = sampleTable(SpeedUnit::Pps, 3);
    held.setCell(F::Rate, 7, "0A");
    const std::string heldFile = save("held.txt", held);
    ChannelTable retyped = held;
    retyped.setCell(F::Rate, 7, "0a");
    ChannelTable other = held;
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
        EXPECT_EQ(*sent, expectedReadLines(c.readUnit));
    }

    // The unit comes from the file: a Code file reads the speeds as codes.
    SimHarness sim({"--no-pacing", "--load", heldFile});
    const CtlRun r = ctl({"--port", q(sim.port()), "verify", q(codeFile)});
    EXPECT_EQ(r.exitCode, 3) << r.err.toStdString();
    EXPECT_TRUE(sim.waitForLines(304, 5s));
    EXPECT_EQ(sim.receivedLines(), expectedReadLines(SpeedUnit::Code));
}

#ifdef QX84R_PATH  // built with the window
// The window program answers --help, --version and mistakes in its options
// on the terminal, so it must do so without a display: run with nothing in
// its environment but PATH (no DISPLAY, WAYLAND_DISPLAY or QT_QPA_PLATFORM).
TEST(WindowProgram, AnswersItsCommandLineWithoutADisplay) {
    const char* dir = std::getenv("QX84R_BIN_DIR");
    const QString program = dir != nullptr && *dir != '\0'
                                ? QString::fromLocal8Bit(dir) + QStringLiteral("/qx84r")
                                : QStringLiteral(QX84R_PATH);
    QProcessEnvironment bare;
    bare.insert(QStringLiteral("PATH"), qEnvironmentVariable("PATH"));

    struct Case {
        const char* name;
        QStringList args;
        int exitCode;
        QByteArray out;           // a part of stdout ("" for none)
        QByteArray err;           // a part of the one line on stderr ("" for no stderr)
        QString stdoutFile = {};  // instead of a pipe
    };
    const Case cases[] = {
        {"help", {"--help"}, 0, "--simulate", ""},
        {"short help", {"-h"}, 0, "--port <NAME>", ""},
        {"help, Qt's variant", {"--help-all"}, 0, "--simulate", ""},
        {"version", {"--version"}, 0, "qx84r " QX84R_VERSION "\n", ""},
        {"version after a Qt option", {"-platform", "xcb", "-v"}, 0, "qx84r " QX84R_VERSION, ""},
        {"unknown option", {"--baud", "9600"}, 2, "", "qx84r: Unknown option 'baud'"},
        {"option without its value", {"--port"}, 2, "", "qx84r: Missing value after '--port'"},
        // One argument is the parameter file to open; a second is stray.
        {"stray argument", {"grid.txt", "COM1"}, 2, "", "qx84r: unexpected argument \"COM1\""},
        {"port and simulate", {"--port", "x", "--simulate"}, 2, "", "exclude each other"},
        {"version to a full disk",
         {"--version"},
         1,
         "",
         "qx84r: could not write to standard output",
         QStringLiteral("/dev/full")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.stdoutFile.isEmpty() && !QFile::exists(c.stdoutFile)) continue;
        QProcess p;
        p.setProcessEnvironment(bare);
        if (!c.stdoutFile.isEmpty()) p.setStandardOutputFile(c.stdoutFile);
        p.start(program, c.args);
        ASSERT_TRUE(p.waitForFinished(30000)) << "qx84r did not end";
        ASSERT_EQ(p.exitStatus(), QProcess::NormalExit) << "qx84r ended on a signal";
        const QByteArray out = p.readAllStandardOutput();
        const QByteArray err = p.readAllStandardError();
        EXPECT_EQ(p.exitCode(), c.exitCode) << err.toStdString();
        if (c.out.isEmpty()) {
            EXPECT_TRUE(out.isEmpty()) << out.toStdString();
        } else {
            EXPECT_TRUE(out.contains(c.out)) << out.toStdString();
        }
        if (c.err.isEmpty()) {
            EXPECT_TRUE(err.isEmpty()) << err.toStdString();
        } else {
            EXPECT_EQ(err.count('\n'), 1) << err.toStdString();
            EXPECT_TRUE(err.endsWith('\n')) << err.toStdString();
            EXPECT_TRUE(err.contains(c.err)) << err.toStdString();
        }
    }
}

// The checks both programs make give one reason, each with its own pointer
// to its help: the same options refused by the window program (without a
// display) and by qx84rctl, exit 2, nothing sent, one line each.
TEST(WindowProgram, RefusesTheOptionsQx84rctlRefusesForTheSameReason) {
    const char* dir = std::getenv("QX84R_BIN_DIR");
    const QString program = dir != nullptr && *dir != '\0'
                                ? QString::fromLocal8Bit(dir) + QStringLiteral("/qx84r")
                                : QStringLiteral(QX84R_PATH);
    QProcessEnvironment bare;
    bare.insert(QStringLiteral("PATH"), qEnvironmentVariable("PATH"));
    const QByteArray seeHelp = "; see qx84r --help";
    struct Case {
        const char* name;
        QStringList window;  // the window program's arguments
        QStringList ctl;     // qx84rctl's
        QByteArray reason;
        QByteArray windowTail;  // after the reason
    };
    const Case cases[] = {
        {"port and simulate",
         {"--port", "x", "--simulate"},
         {"--port", "x", "--simulate", "read"},
         "--port and --simulate exclude each other",
         ""},
        {"trace without a file",
         {"--trace", ""},
         {"--port", "x", "--trace", "", "read"},
         "--trace needs a file name (or - for standard error)",
         seeHelp},
        {"unknown option",
         {"--baud", "9600"},
         {"--baud", "9600", "read"},
         "Unknown option 'baud'",
         seeHelp},
        {"option without its value",
         {"--trace"},
         {"read", "--trace"},
         "Missing value after '--trace'",
         seeHelp},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QProcess p;
        p.setProcessEnvironment(bare);
        p.start(program, c.window);
        ASSERT_TRUE(p.waitForFinished(30000)) << "qx84r did not end";
        EXPECT_EQ(p.exitCode(), 2);
        EXPECT_EQ(p.readAllStandardOutput(), QByteArray());
        EXPECT_EQ(p.readAllStandardError(), "qx84r: " + c.reason + c.windowTail + "\n");

        const CtlRun r = ctl(c.ctl);
        ASSERT_TRUE(r.finished);
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_TRUE(r.out.isEmpty());
        EXPECT_EQ(r.err, "qx84rctl: " + c.reason + "; try 'qx84rctl --help'\n");
    }
}
#endif
