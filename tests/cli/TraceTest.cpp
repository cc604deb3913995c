// qx84rctl --trace, end to end: the built tool against the simulator on a
// pseudo-terminal.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <chrono>
#include <thread>

#include "CtlRun.h"
#include "ExpectedTraffic.h"
#include "SimHarness.h"
#include "TraceLines.h"
#include "WholeFile.h"
#include "sim/ControllerModel.h"

using namespace qx84r;
using namespace std::chrono_literals;
using qx84r::test::countStarting;
using qx84r::test::ctl;
using qx84r::test::CtlRun;
using qx84r::test::expectedReadLines;
using qx84r::test::fileBytes;
using qx84r::test::linesOf;
using qx84r::test::q;
using qx84r::test::SimHarness;
using qx84r::test::untimed;

namespace {

// The traffic of a full read of a simulator started without --load: every
// command, and after each but S1R the reply without its CR LF.
std::vector<std::string> expectedReadTrace(SpeedUnit unit) {
    sim::ControllerModel model;
    std::vector<std::string> out;
    for (const std::string& command : expectedReadLines(unit)) {
        out.push_back("> " + command);
        if (command == "S1R") continue;
        std::string reply = model.handle(command).reply;
        reply.resize(reply.size() - 2);
        out.push_back("< " + reply);
    }
    return out;
}

}  // namespace

TEST(CliTrace, AFullReadShowsEveryLineOfItsTrafficInOrderAlsoWhenRepliesComeInPieces) {
    const std::vector<std::vector<std::string>> simulators = {
        {"--no-pacing"}, {"--no-pacing", "--split-bytes"}, {"--no-pacing", "--split-crlf"}};
    const std::vector<std::string> expected = expectedReadTrace(SpeedUnit::Code);
    QTemporaryDir dir;
    for (const auto& args : simulators) {
        SCOPED_TRACE(args.back());
        SimHarness sim(args);
        const QString trace = dir.filePath(QStringLiteral("trace.txt"));
        const CtlRun r = ctl({"--port", q(sim.port()), "--trace", trace, "read", "-o",
                              dir.filePath(QStringLiteral("read.txt"))});
        ASSERT_TRUE(r.finished);
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        EXPECT_TRUE(r.err.isEmpty()) << r.err.toStdString();
        const std::vector<std::string> lines = untimed(fileBytes(trace));
        EXPECT_EQ(countStarting(lines, "> "), 304u);
        EXPECT_EQ(countStarting(lines, "< "), 272u);
        EXPECT_EQ(lines, expected);
    }
}

TEST(CliTrace, UnaskedBytesShowAsDiscardedAndAMissingReplyAsIncomplete) {
    QTemporaryDir dir;
    const QString trace = dir.filePath(QStringLiteral("trace.txt"));
    {
        SimHarness sim({"--no-pacing", "--trailing", "JU\\NK\x01"});
        const CtlRun r = ctl({"--port", q(sim.port()), "--trace", trace, "read", "-o",
                              dir.filePath(QStringLiteral("read.txt"))});
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        const std::vector<std::string> lines = untimed(fileBytes(trace));
        std::vector<std::string> replies;
        std::size_t junk = 0;
        for (const std::string& line : lines) {
            if (line == "< JU\\x5CNK\\x01 (discarded)")
                ++junk;
            else
                replies.push_back(line);
        }
        EXPECT_EQ(replies, expectedReadTrace(SpeedUnit::Code));
        // After every reply; the last one's may still be on its way when the read ends.
        EXPECT_GE(junk, 271u);
        EXPECT_LE(junk, 272u);
    }
    {
        // Five replies, then silence: the sixth read waits in vain.
        SimHarness sim({"--no-pacing", "--silent-after", "5"});
        const CtlRun r = ctl({"--port", q(sim.port()), "--timeout", "300", "--trace", trace, "read",
                              "-o", dir.filePath(QStringLiteral("read.txt"))});
        EXPECT_EQ(r.exitCode, 1);
        const std::vector<std::string> lines = untimed(fileBytes(trace));
        const std::vector<std::string> head = expectedReadTrace(SpeedUnit::Code);
        // S1R S1R S400 S401 S402 S1R S1R S410 S411 with their five replies, then S412.
        ASSERT_EQ(lines.size(), 16u);
        EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.end() - 1),
                  std::vector<std::string>(head.begin(), head.begin() + 15));
        EXPECT_EQ(lines[14], "> S412");
        EXPECT_EQ(lines.back(), "<  (incomplete)");
    }
}

TEST(CliTrace, ADashSendsTheTraceToStandardError) {
    SimHarness sim;
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("read.txt"));
    const CtlRun r = ctl({"--port", q(sim.port()), "--trace", "-", "read", "-o", file});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(r.out.isEmpty());
    EXPECT_EQ(untimed(r.err), expectedReadTrace(SpeedUnit::Code));
    EXPECT_FALSE(fileBytes(file).isEmpty());
}

// The trace holds every line up to the moment a run is killed: each line is
// written as it happens, not when the program ends.
TEST(CliTrace, AKilledRunLeavesEveryLineUpToThen) {
    QTemporaryDir dir;
    const QString trace = dir.filePath(QStringLiteral("trace.txt"));
    // Five replies, then silence: the sixth command waits ten minutes for one.
    SimHarness sim({"--no-pacing", "--silent-after", "5"});
    const std::vector<std::string> head = expectedReadTrace(SpeedUnit::Code);
    std::vector<std::string> expected(head.begin(), head.begin() + 14);
    expected.push_back("> S412");
    const CtlRun r = ctl({"--port", q(sim.port()), "--timeout", "600000", "--trace", trace, "read",
                          "-o", dir.filePath(QStringLiteral("read.txt"))},
                         60s, [&](QProcess& p) {
                             const auto deadline = std::chrono::steady_clock::now() + 20s;
                             while (linesOf(fileBytes(trace)).size() < 15 &&
                                    std::chrono::steady_clock::now() < deadline)
                                 std::this_thread::sleep_for(10ms);
                             p.kill();
                         });
    EXPECT_TRUE(r.crashed);
    EXPECT_EQ(untimed(fileBytes(trace)), expected);
}

TEST(CliTrace, ATraceThatCannotBeWrittenIsToldOnce) {
    QTemporaryDir dir;
    struct Case {
        QString target;
        std::vector<std::string> sent;  // what the controller got
        int exitCode;
        QByteArray message;
    };
    const QString missing = dir.filePath(QStringLiteral("no/such/folder/trace.txt"));
    const QString fifo = dir.filePath(QStringLiteral("trace.fifo"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const Case cases[] = {
        // Found out only when written: the read goes on and succeeds, with a warning.
        {QStringLiteral("/dev/full"), expectedReadLines(SpeedUnit::Code), 0,
         "qx84rctl: warning: could not write the trace to /dev/full: No space left on device; "
         "the trace is incomplete"},
        // Found out at the start: nothing is sent.
        {missing,
         {},
         1,
         "qx84rctl: could not open the trace file " + missing.toUtf8() +
             ": No such file or directory; nothing was sent"},
        {dir.path(),
         {},
         1,
         "qx84rctl: could not open the trace file " + dir.path().toUtf8() + ": "},
        {fifo,
         {},
         1,
         "qx84rctl: could not open the trace file " + fifo.toUtf8() +
             ": no program is reading from the FIFO; nothing was sent"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target.toStdString());
        SimHarness sim;
        const CtlRun r = ctl({"--port", q(sim.port()), "--trace", c.target, "read", "-o",
                              dir.filePath(QStringLiteral("read.txt"))});
        ASSERT_TRUE(r.finished);
        EXPECT_EQ(r.exitCode, c.exitCode);
        ASSERT_EQ(r.errLines().size(), 1) << r.err.toStdString();
        EXPECT_TRUE(r.err.startsWith(c.message)) << r.err.toStdString();
        const auto sent = sim.receivedBeforeMark(10s);
        ASSERT_TRUE(sent);
        EXPECT_EQ(*sent, c.sent);
    }
}
