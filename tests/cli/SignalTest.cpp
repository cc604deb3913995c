// How qx84rctl ends when it is asked to from outside (signals, a reader of
// its output that went away) and what its exit status says: the built tool
// against the simulator on a pseudo-terminal, the journal in a temporary
// folder.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <functional>
#include <vector>

#include "CtlRun.h"
#include "JournalFixture.h"
#include "SimHarness.h"
#include "io/ParameterFileIO.h"

using namespace qx84r;
using namespace std::chrono_literals;
using qx84r::test::CtlRun;
using qx84r::test::q;
using qx84r::test::sampleTable;
using qx84r::test::SimHarness;
using F = ParameterField;

namespace {

// The journal and the parameter files of a test in a folder of their own.
using CtlEnds = qx84r::test::CliJournal;

// Every signal that asks the program to end stops a write between two cells,
// however many arrive and whichever; the journal has the entry, also when
// nobody reads standard error any more (a hang-up).
TEST_F(CtlEnds, SignalsStopAWriteBetweenCellsAndTheJournalHasIt) {
    struct Case {
        const char* name;
        std::vector<int> kinds;  // sent at once, one after the other
        bool closeOutputs;       // the terminal went away with them
    };
    const Case cases[] = {
        {"Ctrl-C", {SIGINT}, false},
        {"Ctrl-C twice", {SIGINT, SIGINT}, false},
        {"three different ones", {SIGTERM, SIGINT, SIGHUP}, false},
        {"SIGTERM thrice", {SIGTERM, SIGTERM, SIGTERM}, false},
        {"a hang-up", {SIGHUP}, true},
        {"a hang-up and Ctrl-C", {SIGHUP, SIGINT}, true},
    };
    const QString path = save("t.txt", sampleTable(SpeedUnit::Code, 6));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(journal_);
        SimHarness sim;
        // Outputs whose reader has gone, as a closed terminal leaves them.
        std::function<void()> deadOutputs;
        if (c.closeOutputs)
            deadOutputs = [] {
                int ends[2];
                if (::pipe(ends) != 0) ::_exit(99);
                ::close(ends[0]);
                ::dup2(ends[1], STDOUT_FILENO);
                ::dup2(ends[1], STDERR_FILENO);
            };
        const CtlRun r = qx84r::test::runCtl(
            {"--port", q(sim.port()), "write", path}, 60s,
            [&](QProcess& p) {
                ASSERT_TRUE(sim.waitForLines(20, 20s));
                for (int signo : c.kinds) ::kill(static_cast<pid_t>(p.processId()), signo);
            },
            {}, false, deadOutputs);
        ASSERT_TRUE(r.finished);
        ASSERT_FALSE(r.crashed) << "ended by the signal itself";
        EXPECT_EQ(r.exitCode, 1);
        const auto all = entries();
        ASSERT_EQ(all.size(), 1u);
        const QJsonObject& e = all.front();
        EXPECT_EQ(e.value("outcome").toString(), "cancelled");
        const int sent = e.value("sent").toInt();
        EXPECT_GE(sent, 20);
        EXPECT_LT(sent, 144);  // in the positions, three commands each
        EXPECT_EQ(sent % 3, 0) << "a position cut between its bytes";
        EXPECT_EQ(commandsOf(e.value("cells").toArray()), sent);
        EXPECT_TRUE(sim.waitForLines(static_cast<size_t>(sent), 5s));
        EXPECT_FALSE(sim.waitForLines(static_cast<size_t>(sent) + 1, 300ms));
        if (!c.closeOutputs) {
            ASSERT_EQ(r.errLines().size(), 1) << r.err.toStdString();
            EXPECT_TRUE(r.err.startsWith("qx84rctl: write interrupted after " +
                                         QByteArray::number(sent) + " of 272 commands"))
                << r.err.toStdString();
        }
    }
}

// Ctrl-C during the read of write --verify: the write was complete, the
// read stops, and the entry keeps what the read had shown by then, never
// "done": the cells read "confirmed", the others "not read back".
TEST_F(CtlEnds, AVerifyStoppedByASignalLeavesTheCellsItDidNotReadUnconfirmed) {
    const QString path = save("t.txt", sampleTable(SpeedUnit::Code, 6));
    SimHarness sim;
    // The 272 commands, then 40 lines of the read.
    const CtlRun r = qx84r::test::runCtl({"--port", q(sim.port()), "write", path, "--verify"}, 60s,
                                         [&](QProcess& p) {
                                             ASSERT_TRUE(sim.waitForLines(272 + 40, 30s));
                                             ::kill(static_cast<pid_t>(p.processId()), SIGINT);
                                         });
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains("verify interrupted after")) << r.err.toStdString();
    const auto all = entries();
    ASSERT_EQ(all.size(), 1u);
    const QJsonObject& e = all.front();
    EXPECT_EQ(e.value("outcome").toString(), "unconfirmed");
    EXPECT_EQ(e.value("sent").toInt(), 272);
    int confirmed = 0;
    int notReadBack = 0;
    for (const auto& cell : e.value("cells").toArray()) {
        const QString check = cell.toObject().value("check").toString();
        confirmed += check == "confirmed" ? 1 : 0;
        notReadBack += check == "not read back" ? 1 : 0;
    }
    EXPECT_EQ(confirmed + notReadBack, 176);
    EXPECT_GE(confirmed, 1);  // the 40 lines held replies
    EXPECT_GE(notReadBack, 1);
}

// A reader of standard output that goes away does not end an apply on
// SIGPIPE: the apply runs, the journal has it, stderr tells its outcome and
// the exit status is 1.
TEST_F(CtlEnds, AnApplyWhoseOutputIsClosedStillEndsAndTellsItsOutcome) {
    const ChannelTable held = sampleTable(SpeedUnit::Code, 2);
    ChannelTable wanted = held;
    wanted.setCell(F::Rate, 3, held.cell(F::Rate, 3) == "1F" ? "1E" : "1F");
    wanted.setCell(F::Jog, 9, held.cell(F::Jog, 9) == "00" ? "01" : "00");
    SimHarness sim({"--no-pacing", "--load", save("held.txt", held).toStdString()});
    // Standard output is a pipe whose reader has gone, as after "| head -1".
    const CtlRun r = qx84r::test::runCtl(
        {"--port", q(sim.port()), "apply", save("wanted.txt", wanted)}, 60s, {}, {}, false, [] {
            int ends[2];
            if (::pipe(ends) != 0) ::_exit(99);
            ::close(ends[0]);
            ::dup2(ends[1], STDOUT_FILENO);
        });
    ASSERT_TRUE(r.finished);
    ASSERT_FALSE(r.crashed) << "ended by SIGPIPE";
    EXPECT_EQ(r.exitCode, 1);
    ASSERT_EQ(r.errLines().size(), 1) << r.err.toStdString();
    EXPECT_TRUE(
        r.err.startsWith("qx84rctl: could not write to standard output: Broken pipe; "
                         "apply: applied 2 cells in 2 commands"))
        << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("all confirmed")) << r.err.toStdString();
    const auto all = entries();
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all.front().value("outcome").toString(), "done");
    EXPECT_EQ(all.front().value("sent").toInt(), 2);
}

// Exit statuses: bad usage is 2 (a URL that cannot be read, a port given
// twice to backup), and a trace that cannot be written is a warning that
// leaves the command's status.
TEST_F(CtlEnds, ExitStatusesSayWhatKindOfFailureItWas) {
    SimHarness sim;
    const QString port = q(sim.port());
    const QString link = file("link-to-port");
    ASSERT_EQ(::symlink(sim.port().c_str(), link.toLocal8Bit().constData()), 0);
    const QString backups = file("backups");
    ASSERT_TRUE(QDir().mkpath(backups));
    struct Case {
        const char* name;
        QStringList args;
        int exitCode;
        QByteArray err;  // part of the one line on stderr
    };
    const Case cases[] = {
        {"an unclosed bracket", {"read", "--port", "socket://[::1:99"}, 2, "socket://[::1:99"},
        {"a port number too large", {"read", "--port", "socket://host:99999"}, 2, "99999"},
        {"an unknown scheme", {"write", "--port", "telnet://host:23", "x.txt"}, 2, "telnet://"},
        {"a malformed URL in a backup",
         {"backup", "--to", backups, "a=rfc2217://h:0"},
         2,
         "rfc2217://h:0"},
        {"the same port through a link",
         {"backup", "--to", backups, "a=" + port, "b=" + link},
         2,
         "is the port already given as a="},
        {"the same port through ..",
         {"backup", "--to", backups, "one=" + port, "two=/dev/../dev/" + port.mid(5)},
         2,
         "is the port already given as one="},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CtlRun r = qx84r::test::runCtl(c.args, 30s);
        ASSERT_TRUE(r.finished);
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err.toStdString();
        ASSERT_EQ(r.errLines().size(), 1) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(c.err)) << r.err.toStdString();
    }
    EXPECT_TRUE(sim.receivedLines().empty()) << "nothing is sent on bad usage";
    EXPECT_TRUE(QDir(backups).isEmpty());

    // A confirmed apply with a trace on a full disk: status 0, one warning.
    const ChannelTable held = sampleTable(SpeedUnit::Code, 4);
    ChannelTable wanted = held;
    wanted.setCell(F::Lmsw, 1, held.cell(F::Lmsw, 1) == "00" ? "01" : "00");
    SimHarness loaded({"--no-pacing", "--load", save("h.txt", held).toStdString()});
    const CtlRun r = qx84r::test::runCtl(
        {"--port", q(loaded.port()), "--trace", "/dev/full", "apply", save("w.txt", wanted)}, 60s);
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    ASSERT_EQ(r.errLines().size(), 1) << r.err.toStdString();
    EXPECT_TRUE(r.err.startsWith("qx84rctl: warning: ")) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("No space left on device")) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains("all confirmed")) << r.out.toStdString();
}

}  // namespace
