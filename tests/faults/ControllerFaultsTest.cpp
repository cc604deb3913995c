// Controller and port faults through the built qx84rctl: a simulated
// controller that splits, delays, garbles, withholds or hangs up, and ports
// that are missing, held or forbidden. Every row says how the run ends.
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>

#include <QProcess>
#include <QTemporaryDir>
#include <regex>

#include "ExpectedTraffic.h"
#include "FaultRun.h"
#include "SimHarness.h"
#include "io/ParameterFileIO.h"
#include "io/SerialLink.h"

using namespace qx84r;
using namespace qx84r::test;

namespace {

// A target that a failed read must leave exactly as it was.
const QByteArray kPreviousTarget = "an earlier parameter file, not to be touched\r\n";

class ControllerFaults : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir_.isValid()); }

    QString path(const QString& name) const { return dir_.filePath(name); }

    // A simulator holding the sample table of `unit`, with `faults` added.
    std::unique_ptr<SimHarness> simWith(SpeedUnit unit, const std::vector<std::string>& faults) {
        const QString loaded = path(unit == SpeedUnit::Code ? QStringLiteral("loaded-cod.txt")
                                                            : QStringLiteral("loaded-ppm.txt"));
        if (!QFile::exists(loaded)) ParameterFileIO::save(loaded.toStdString(), sampleTable(unit));
        std::vector<std::string> args{"--no-pacing", "--load", loaded.toStdString()};
        args.insert(args.end(), faults.begin(), faults.end());
        return std::make_unique<SimHarness>(args);
    }

    QTemporaryDir dir_;
};

QStringList unitArgs(SpeedUnit unit) {
    return {QStringLiteral("--unit"), unit == SpeedUnit::Code ? "code" : "pps"};
}

}  // namespace

// Replies that come in pieces, with their CR and LF apart, or with bytes
// after the CR LF in the same write still make a whole, exact read.
TEST_F(ControllerFaults, ReadCompletesExactlyWhenRepliesArriveOddlyButWhole) {
    struct Row {
        const char* name;
        std::vector<std::string> faults;
        SpeedUnit unit;
    };
    const Row rows[] = {
        {"reply split into single bytes", {"--split-bytes"}, SpeedUnit::Pps},
        {"CR and LF in separate writes", {"--split-crlf"}, SpeedUnit::Code},
        {"junk after the CR LF", {"--trailing", "XYZ\x01\xFF"}, SpeedUnit::Code},
        {"a whole extra line after the CR LF", {"--trailing", "=99\r\n"}, SpeedUnit::Pps},
    };
    int n = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto sim = simWith(row.unit, row.faults);
        const QString out = path(QStringLiteral("out%1.txt").arg(n++));
        const CtlRun r =
            ctl(QStringList{"--port", q(sim->port()), "read", "-o", out} << unitArgs(row.unit),
                kReadBound);
        expectSuccess(r);
        EXPECT_EQ(fileBytes(out), encoded(sampleTable(row.unit)));
        const auto sent = sim->receivedBeforeMark(10s);
        ASSERT_TRUE(sent);
        EXPECT_EQ(sent->size(), 304u);
    }
}

// Each failing read ends with exit 1 and one line naming the command where
// it stopped and how far it got; nothing more goes to the controller after
// that command, and an existing target stays byte-for-byte as it was with
// no temporary file beside it.
TEST_F(ControllerFaults, ReadStopsAtTheFaultAndLeavesTheTargetAlone) {
    struct Row {
        const char* name;
        SpeedUnit unit;
        std::vector<std::string> faults;
        QStringList ctlArgs;  // before "read"
        std::vector<std::string> mentions;
        std::string lastSent;  // the last line the controller got
        size_t linesSent;
        bool toStdout;
    };
    const Row rows[] = {
        {"silent from the first reply",
         SpeedUnit::Code,
         {"--silent-after", "0"},
         {"--timeout", "300"},
         {"no reply from the controller to S400 (CH0)", "read stopped before the first cell"},
         "S400",
         3,
         false},
        {"silent at the very last reply",
         SpeedUnit::Code,
         {"--silent-after", "271"},
         {"--timeout", "300"},
         {"no reply from the controller to BF? (CHF)", "read stopped after CHE Backlash"},
         "BF?",
         304,
         true},
        {"garbled first reply",
         SpeedUnit::Code,
         {"--garble-after", "0"},
         {},
         {"S400 (CH0)", "\"?ZZ\"", "two hex digits were expected", "before the first cell"},
         "S400",
         3,
         false},
        {"garbled PPS speed",
         SpeedUnit::Pps,
         {"--garble-after", "150"},
         {},
         {"SPH?6 (CH6)", "\"?ZZ\"", "a speed in pulses per second", "after CH5 HSPD",
          "fresh: Position to Backward DGSL of every channel and HSPD of CH0\u2013CH5",
          "earlier values: everything from CH6 HSPD on"},
         "SPH?6",
         183,
         true},
        // A one-byte reply must be two hex digits: "?ZZ" never becomes a cell.
        {"garbled Rate",
         SpeedUnit::Code,
         {"--garble-after", "200"},
         {},
         {"S48C (CH8)", "\"?ZZ\"", "a byte (two hex digits", "after CH7 Rate"},
         "S48C",
         233,
         false},
        {"garbled Code speed",
         SpeedUnit::Code,
         {"--garble-after", "144"},
         {},
         {"S409 (CH0)", "\"?ZZ\"", "a byte (two hex digits", "after CHF Backward DGSL"},
         "S409",
         177,
         true},
        {"garbled backlash",
         SpeedUnit::Code,
         {"--garble-after", "260"},
         {},
         {"B4? (CH4)", "\"?ZZ\"", "a backlash", "after CH3 Backlash"},
         "B4?",
         293,
         false},
        // Ten replies 150 ms late are taken with a 400 ms bound; the eleventh
        // never comes.
        {"delay just under the bound",
         SpeedUnit::Code,
         {"--reply-delay", "150", "--silent-after", "10"},
         {"--timeout", "400"},
         {"no reply from the controller to S431 (CH3)", "after CH2 Position"},
         "S431",
         19,
         false},
        {"delay just over the bound",
         SpeedUnit::Code,
         {"--reply-delay", "900"},
         {"--timeout", "400"},
         {"no reply from the controller to S400 (CH0)"},
         "S400",
         3,
         true},
        // The controller answers, with CR alone at the end: not "no reply",
        // whose advice (power, cable) points the wrong way.
        {"replies that end in CR without LF",
         SpeedUnit::Code,
         {"--cr-only"},
         {"--timeout", "300"},
         {"the reply to S400 ends in CR without LF (received \"=", "\\r\")",
          "check the line settings", "ends its replies with CR LF",
          "read stopped at S400 (CH0) before the first cell"},
         "S400",
         3,
         false},
        {"hang-up while a reply is awaited",
         SpeedUnit::Code,
         {"--hangup-after", "10"},
         {},
         {"lost the connection", "hung up", "S412 (CH1) after CH0 Position"},
         "S412",
         10,
         false},
        {"hang-up around the S1R pair",
         SpeedUnit::Code,
         {"--hangup-after", "6"},
         {},
         {"lost the connection", "read stopped at", "(CH1)"},
         "S1R",
         6,
         false},
        {"hang-up in the last column",
         SpeedUnit::Pps,
         {"--hangup-after", "300"},
         {},
         {"lost the connection", "BB? (CHB) after CHA Backlash"},
         "BB?",
         300,
         true},
    };
    int n = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto sim = simWith(row.unit, row.faults);
        const QString target = path(QStringLiteral("target%1.txt").arg(n++));
        writeBytes(target, kPreviousTarget);
        const QStringList before = listing(dir_.path());

        QStringList args = QStringList{"--port", q(sim->port())} << row.ctlArgs << "read"
                                                                 << unitArgs(row.unit);
        args << "-o" << (row.toStdout ? QStringLiteral("-") : target);
        const CtlRun r = ctl(args, kReadBound);
        expectOneLineFailure(r, 1, row.mentions);
        EXPECT_TRUE(r.out.isEmpty()) << "a failed read printed " << r.out.size() << " bytes";
        EXPECT_EQ(fileBytes(target), kPreviousTarget);
        EXPECT_EQ(listing(dir_.path()), before);

        const auto lines = sim->receivedLines();
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back(), row.lastSent);
        EXPECT_EQ(lines.size(), row.linesSent);
    }
}

// A hang-up in mid-write stops the write at once with exit 1, one line that
// says how many commands went out; the controller got the first commands of
// the write and nothing else.
TEST_F(ControllerFaults, WriteStopsAtAHangUpAndSaysHowFarItGot) {
    struct Row {
        const char* name;
        SpeedUnit unit;
        int hangupAfter;
    };
    const Row rows[] = {
        {"hang-up at the first command", SpeedUnit::Code, 1},
        {"hang-up after a few commands", SpeedUnit::Code, 5},
        {"hang-up after a few commands, PPS", SpeedUnit::Pps, 8},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const ChannelTable table = sampleTable(row.unit);
        const QString file = path(QStringLiteral("write.txt"));
        ParameterFileIO::save(file.toStdString(), table);
        auto sim = simWith(row.unit, {"--hangup-after", std::to_string(row.hangupAfter)});

        const CtlRun r = ctl({"--port", q(sim->port()), "write", file});
        expectOneLineFailure(r, 1,
                             {"lost the connection", "write stopped after", "of 272 commands",
                              "mix of old and new values"});

        const auto lines = sim->receivedLines();
        const auto all = expectedWriteLines(table);
        EXPECT_EQ(lines, std::vector<std::string>(all.begin(), all.begin() + row.hangupAfter));
        // The count told covers what the controller got; a command or two may
        // have gone into the terminal's buffer before the hang-up was seen.
        std::cmatch m;
        const std::string err = r.err.toStdString();
        ASSERT_TRUE(std::regex_search(err.c_str(), m, std::regex("stopped after (\\d+) of 272")))
            << err;
        const int told = std::stoi(m[1]);
        EXPECT_GE(told, row.hangupAfter);
        EXPECT_LE(told, row.hangupAfter + 3);
    }
}

// Ports that cannot be opened: exit 1 and one line that says why, for read
// and write alike; nothing reaches a controller, nothing is written to the
// "port" and no output file appears.
TEST_F(ControllerFaults, PortsThatCannotBeOpenedEndWithOneLine) {
    const QString file = path(QStringLiteral("valid.txt"));
    ParameterFileIO::save(file.toStdString(), sampleTable(SpeedUnit::Code));
    const QString plain = path(QStringLiteral("plain-file"));
    writeBytes(plain, "not a terminal\n");

    struct Row {
        const char* name;
        QString port;
        const char* mention;
    };
    const Row rows[] = {
        {"no such port", path(QStringLiteral("no-tty")), "no such device"},
        {"no such port under /dev", QStringLiteral("/dev/ttyQX84R-none"), "no such device"},
        {"a regular file", plain, "not a serial port"},
        {"a directory", dir_.path(), "could not open"},
    };
    for (const Row& row : rows) {
        for (const char* command : {"read", "write"}) {
            SCOPED_TRACE(std::string(row.name) + ", " + command);
            const QString out = path(QStringLiteral("out.txt"));
            const QStringList args = command == std::string("read")
                                         ? QStringList{"--port", row.port, "read", "-o", out}
                                         : QStringList{"--port", row.port, "write", file};
            const CtlRun r = ctl(args);
            expectOneLineFailure(r, 1, {row.mention, row.port.toStdString()});
            EXPECT_FALSE(QFile::exists(out));
            EXPECT_EQ(fileBytes(plain), "not a terminal\n");
        }
    }

    // An invalid file is refused before the port is even tried.
    const QString bad = path(QStringLiteral("bad.txt"));
    writeBytes(bad, "COD");
    const CtlRun r = ctl({"--port", path(QStringLiteral("no-tty")), "write", bad});
    expectOneLineFailure(r, 2, {"bad.txt", "expected 691 characters"});
}

// A port that another program holds is refused at once with exit 1 and a
// message that says so; the holder and the controller are undisturbed.
TEST_F(ControllerFaults, APortHeldByAnotherProgramIsRefused) {
    const QString file = path(QStringLiteral("valid.txt"));
    ParameterFileIO::save(file.toStdString(), sampleTable(SpeedUnit::Code));
    const QString out = path(QStringLiteral("out.txt"));
    const std::vector<QStringList> attempts = {{"read", "-o", out}, {"write", file}};

    {
        SCOPED_TRACE("held open by this test's own serial link");
        auto sim = simWith(SpeedUnit::Code, {});
        SerialLink holder;
        holder.open(sim->port());
        for (const QStringList& attempt : attempts) {
            SCOPED_TRACE(attempt.front().toStdString());
            const CtlRun r = ctl(QStringList{"--port", q(sim->port())} << attempt);
            expectOneLineFailure(
                r, 1,
                {"the port is in use by fault_tests (pid " + std::to_string(::getpid()) + ")",
                 sim->port()});
            EXPECT_FALSE(QFile::exists(out));
        }
        // The holder still talks to the controller.
        holder.sendLine("S400");
        EXPECT_EQ(holder.awaitReply("S400").substr(0, 1), "=");
        // Its line is all the controller got (the mark needs the port free).
        holder.close();
        const auto sent = sim->receivedBeforeMark(10s);
        ASSERT_TRUE(sent);
        EXPECT_EQ(*sent, std::vector<std::string>{"S400"});
    }
    {
        SCOPED_TRACE("held by another qx84rctl in the middle of a read");
        // The holder gets three replies, then waits in vain for the fourth.
        auto sim = simWith(SpeedUnit::Code, {"--silent-after", "3"});
        const std::vector<std::string> holderLines{"S1R",  "S1R", "S400", "S401",
                                                   "S402", "S1R", "S1R",  "S410"};
        QProcess holder;
        holder.start(ctlPath(), {"--port", q(sim->port()), "--timeout", "5000", "read"});
        ASSERT_TRUE(holder.waitForStarted(10000));
        ASSERT_TRUE(sim->waitForLines(holderLines.size(), 15s));
        for (const QStringList& attempt : attempts) {
            SCOPED_TRACE(attempt.front().toStdString());
            const CtlRun r = ctl(QStringList{"--port", q(sim->port())} << attempt);
            expectOneLineFailure(r, 1,
                                 {"the port is in use by qx84rctl (pid " +
                                  std::to_string(holder.processId()) + ")"});
            EXPECT_FALSE(QFile::exists(out));
        }
        ASSERT_TRUE(holder.waitForFinished(20000));
        EXPECT_EQ(holder.exitCode(), 1);
        EXPECT_TRUE(holder.readAllStandardError().contains("no reply from the controller to S410"));
        const auto sent = sim->receivedBeforeMark(10s);
        ASSERT_TRUE(sent);
        EXPECT_EQ(*sent, holderLines);
    }
}

TEST_F(ControllerFaults, APortWithoutPermissionIsRefused) {
    // As root the tool runs as "nobody", for whom the file is readable and the
    // port is not.
    if (!canRunUnprivileged())
        GTEST_SKIP() << "running as root, and the user nobody cannot run "
                     << ctlPath().toStdString() << " to see permissions apply";
    openToOthers(dir_.path(), true);
    const QString file = path(QStringLiteral("valid.txt"));
    ParameterFileIO::save(file.toStdString(), sampleTable(SpeedUnit::Code));
    openToOthers(file, false);
    auto sim = simWith(SpeedUnit::Code, {});
    const std::string port = sim->port();
    struct stat original {};
    ASSERT_EQ(::stat(port.c_str(), &original), 0);
    const passwd* owner = ::getpwuid(original.st_uid);
    ASSERT_NE(owner, nullptr);
    // The advice names what would help: joining the port's group when the
    // group may use it, else only its owner or an administrator can.
    struct Row {
        const char* name;
        const char* group;  // the port's group, or nullptr to keep it
        mode_t mode;
        std::vector<std::string> mentions;
    };
    const Row rows[] = {
        {"only the owner may use it",
         nullptr,
         0600,
         {"permission denied", port, std::string("only ") + owner->pw_name + " may use it",
          "ask your administrator"}},
        {"the dialout group may use it",
         "dialout",
         0660,
         {"permission denied", port, "add your user to the dialout group",
          "sudo usermod -aG dialout $USER"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        if (row.group) {
            const group* g = ::getgrnam(row.group);
            if (!g || ::chown(port.c_str(), static_cast<uid_t>(-1), g->gr_gid) != 0) {
                std::printf("skipped: the port cannot be given to the %s group here\n", row.group);
                continue;
            }
        }
        ASSERT_EQ(::chmod(port.c_str(), row.mode), 0);
        for (const QStringList& attempt : std::vector<QStringList>{{"read"}, {"write", file}}) {
            SCOPED_TRACE(attempt.front().toStdString());
            const CtlRun r = ctlUnprivileged(QStringList{"--port", q(port)} << attempt);
            expectOneLineFailure(r, 1, row.mentions);
            EXPECT_TRUE(r.out.isEmpty());
        }
    }
    ::chown(port.c_str(), static_cast<uid_t>(-1), original.st_gid);
    ::chmod(port.c_str(), original.st_mode & 07777);
    const auto sent = sim->receivedBeforeMark(10s);
    ASSERT_TRUE(sent);
    EXPECT_EQ(*sent, std::vector<std::string>{});
}
