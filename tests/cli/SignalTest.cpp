// How qx84rctl ends when it is asked to from outside (signals, a reader of
// its output that went away) and what its exit status says: the built tool
// against the simulator on a pseudo-terminal, the journal in a temporary
// folder.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "CtlRun.h"
#include "ExpectedTraffic.h"
#include "JournalFixture.h"
#include "SimHarness.h"
#include "io/EndingSignals.h"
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
        const auto lines = sim.receivedBeforeMark(10s);
        ASSERT_TRUE(lines);
        EXPECT_EQ(lines->size(), static_cast<size_t>(sent));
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

// One qx84rctl run of a table of cases, each against a simulator and with a
// journal of its own; all cases run at once (a paced write takes 13.6 s).
struct Concurrent {
    std::unique_ptr<SimHarness> sim;
    std::unique_ptr<QProcess> process;
    QString journal;
};

// Starts qx84rctl with `args` (the port is added) against a new simulator
// with `simArgs`; `inChild` runs in the child before the program starts.
Concurrent startAgainstSim(const QString& journal, const QStringList& args,
                           const std::vector<std::string>& simArgs = {},
                           const std::function<void()>& inChild = {}) {
    Concurrent run;
    run.sim = std::make_unique<SimHarness>(simArgs);
    run.journal = journal;
    run.process = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QX84R_JOURNAL"), journal);
    run.process->setProcessEnvironment(env);
    if (inChild) run.process->setChildProcessModifier(inChild);
    run.process->start(qx84r::test::ctlPath(), QStringList{"--port", q(run.sim->port())} + args);
    return run;
}

std::vector<QJsonObject> journalEntries(const QString& path) {
    std::vector<QJsonObject> out;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return out;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (!line.isEmpty()) out.push_back(QJsonDocument::fromJson(line).object());
    return out;
}

// A random moment: the number of lines the simulator has taken when the
// signals go out; the seed is printed with a failure.
class Moments {
public:
    Moments() : seed_(std::random_device{}()), random_(seed_) {}
    size_t between(size_t low, size_t high) {
        return std::uniform_int_distribution<size_t>(low, high)(random_);
    }
    unsigned seed() const { return seed_; }

private:
    unsigned seed_;
    std::mt19937 random_;
};

// Whether `lines` (what the controller took of a write) end at a cell
// boundary of a full write: the Position, Forward and Backward DGLS cells
// of all channels, three commands each, come first.
bool atCellBoundary(size_t lines) {
    return lines >= 144 || lines % 3 == 0;
}

struct EndingSignal {
    const char* name;
    int signo;
};

// Every catchable signal whose default action ends the program, the fault
// signals as another process sends them. None may end a write inside a cell.
// (Under the sanitizers, ./dev sanitize, SIGSEGV, SIGBUS and SIGFPE are the
// sanitizers' own, which a program leaves to them.)
std::vector<EndingSignal> endingSignals() {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    const std::vector<int> sanitizers = {SIGSEGV, SIGBUS, SIGFPE};
#else
    const std::vector<int> sanitizers;
#endif
    std::vector<EndingSignal> all = {
        {"SIGQUIT", SIGQUIT},
        {"SIGUSR1", SIGUSR1},
        {"SIGUSR2", SIGUSR2},
        {"SIGALRM", SIGALRM},
        {"SIGVTALRM", SIGVTALRM},
        {"SIGPROF", SIGPROF},
        {"SIGIO", SIGIO},
        {"SIGXCPU", SIGXCPU},
        {"SIGXFSZ", SIGXFSZ},
        {"SIGSTKFLT", SIGSTKFLT},
        {"SIGPWR", SIGPWR},
        {"SIGRTMIN", SIGRTMIN},
        {"SIGRTMIN+7", SIGRTMIN + 7},
        {"SIGRTMAX", SIGRTMAX},
        {"SIGSEGV", SIGSEGV},
        {"SIGABRT", SIGABRT},
        {"SIGBUS", SIGBUS},
        {"SIGFPE", SIGFPE},
        {"SIGILL", SIGILL},
        {"SIGTRAP", SIGTRAP},
        {"SIGSYS", SIGSYS},
        {"SIGINT", SIGINT},
        {"SIGTERM", SIGTERM},
        {"SIGHUP", SIGHUP},
    };
    std::erase_if(all, [&](const EndingSignal& e) {
        return std::find(sanitizers.begin(), sanitizers.end(), e.signo) != sanitizers.end();
    });
    return all;
}

// Sends each run its signal once its simulator has taken `when[i]` lines.
void signalEachAt(std::vector<Concurrent>& runs, const std::vector<EndingSignal>& kinds,
                  const std::vector<size_t>& when) {
    for (size_t i = 0; i < runs.size(); ++i) {
        SCOPED_TRACE(kinds[i].name);
        ASSERT_TRUE(runs[i].process->waitForStarted(10000));
        ASSERT_TRUE(runs[i].sim->waitForLines(when[i], std::chrono::seconds(60)));
        ::kill(static_cast<pid_t>(runs[i].process->processId()), kinds[i].signo);
    }
}

// A run stopped by a signal: it ends on its own with exit status 1, and its
// journal holds one entry, "cancelled" (`entry`); `err` is its standard error.
void expectCancelled(Concurrent& run, QByteArray& err, QJsonObject& entry) {
    QProcess& p = *run.process;
    ASSERT_TRUE(p.waitForFinished(60000));
    err = p.readAllStandardError();
    ASSERT_EQ(p.exitStatus(), QProcess::NormalExit) << "ended by the signal itself";
    EXPECT_EQ(p.exitCode(), 1) << err.toStdString();
    const auto entries = journalEntries(run.journal);
    ASSERT_EQ(entries.size(), 1u) << err.toStdString();
    entry = entries.front();
    EXPECT_EQ(entry.value("outcome").toString(), "cancelled");
}

// Each signal at a random moment of a write: the write stops at a cell
// boundary, the controller took exactly what the journal says was sent,
// the one line on stderr says so, and the program ends with status 1.
TEST_F(CtlEnds, EverySignalThatWouldEndTheProgramStopsAWriteBetweenCells) {
    const ChannelTable table = sampleTable(SpeedUnit::Code, 8);
    const QString path = save("t.txt", table);
    const std::vector<std::string> all = qx84r::test::expectedWriteLines(table);
    const std::vector<EndingSignal> kinds = endingSignals();
    Moments moments;
    SCOPED_TRACE("seed " + std::to_string(moments.seed()));
    std::vector<Concurrent> runs;
    std::vector<size_t> when;
    for (const EndingSignal& s : kinds) {
        runs.push_back(startAgainstSim(file(s.name) + ".jsonl", {"write", path}));
        when.push_back(moments.between(1, 130));
    }
    ASSERT_NO_FATAL_FAILURE(signalEachAt(runs, kinds, when));
    for (size_t i = 0; i < runs.size(); ++i) {
        SCOPED_TRACE(std::string(kinds[i].name) + " after " + std::to_string(when[i]) + " lines");
        QByteArray err;
        QJsonObject e;
        ASSERT_NO_FATAL_FAILURE(expectCancelled(runs[i], err, e));
        const int sent = e.value("sent").toInt();
        EXPECT_GE(sent, static_cast<int>(when[i]));
        EXPECT_TRUE(atCellBoundary(static_cast<size_t>(sent))) << sent << " commands";
        EXPECT_EQ(commandsOf(e.value("cells").toArray()), sent);
        const auto took = runs[i].sim->receivedBeforeMark(10s);
        ASSERT_TRUE(took);
        EXPECT_EQ(*took, std::vector<std::string>(all.begin(), all.begin() + sent));
        EXPECT_TRUE(err.startsWith("qx84rctl: write interrupted after " + QByteArray::number(sent) +
                                   " of 272 commands"))
            << err.toStdString();
    }
}

// An apply of many three-byte cells, each signal at a random moment of its
// write: it stops between two cells, the journal has the entry.
TEST_F(CtlEnds, EverySignalThatWouldEndTheProgramStopsAnApplyBetweenCells) {
    const ChannelTable held = sampleTable(SpeedUnit::Code, 3);
    ChannelTable wanted = held;
    for (int ch = 0; ch < 16; ++ch) {
        char text[16];
        std::snprintf(text, sizeof text, "%+08d", (ch % 2 == 0 ? 1 : -1) * (123457 + ch * 1111));
        ASSERT_NE(held.cell(F::Position, ch), text);
        wanted.setCell(F::Position, ch, text);
    }
    const QString heldPath = save("held.txt", held);
    const QString wantedPath = save("wanted.txt", wanted);
    // The apply's commands are the full write's first 48: every Position.
    const std::vector<std::string> all = qx84r::test::expectedWriteLines(wanted);
    constexpr size_t kRead = 304;
    const std::vector<EndingSignal> kinds = endingSignals();
    Moments moments;
    SCOPED_TRACE("seed " + std::to_string(moments.seed()));
    std::vector<Concurrent> runs;
    std::vector<size_t> when;
    for (const EndingSignal& s : kinds) {
        runs.push_back(startAgainstSim(file(s.name) + ".jsonl", {"apply", wantedPath},
                                       {"--no-pacing", "--load", heldPath.toStdString()}));
        when.push_back(kRead + moments.between(1, 40));
    }
    ASSERT_NO_FATAL_FAILURE(signalEachAt(runs, kinds, when));
    for (size_t i = 0; i < runs.size(); ++i) {
        SCOPED_TRACE(std::string(kinds[i].name) + " after " + std::to_string(when[i]) + " lines");
        QByteArray err;
        QJsonObject e;
        ASSERT_NO_FATAL_FAILURE(expectCancelled(runs[i], err, e));
        const int sent = e.value("sent").toInt();
        EXPECT_EQ(sent % 3, 0) << "a position cut between its bytes";
        EXPECT_GE(sent, static_cast<int>(when[i] - kRead));
        const auto sentAll = runs[i].sim->receivedBeforeMark(10s);
        ASSERT_TRUE(sentAll);
        const std::vector<std::string>& took = *sentAll;
        ASSERT_GE(took.size(), kRead);
        EXPECT_EQ(std::vector<std::string>(took.begin() + kRead, took.end()),
                  std::vector<std::string>(all.begin(), all.begin() + sent));
        EXPECT_TRUE(err.startsWith("qx84rctl: apply interrupted after " + QByteArray::number(sent) +
                                   " of 48 commands"))
            << err.toStdString();
    }
}

// A signal ignored when qx84rctl starts (nohup's SIGHUP; SIGINT and SIGQUIT
// of a job that a shell without job control starts with &) stays ignored:
// the write goes on past it, and a SIGTERM later stops it between cells.
TEST_F(CtlEnds, ASignalIgnoredAtStartStaysIgnored) {
    const ChannelTable table = sampleTable(SpeedUnit::Code, 9);
    const QString path = save("t.txt", table);
    const std::vector<std::string> all = qx84r::test::expectedWriteLines(table);
    struct Case {
        const char* name;
        std::vector<int> ignored;  // ignored by whoever started it, and sent
    };
    const Case cases[] = {
        {"nohup", {SIGHUP}},
        {"a background job", {SIGINT, SIGQUIT}},
        {"all three", {SIGHUP, SIGINT, SIGQUIT}},
    };
    Moments moments;
    SCOPED_TRACE("seed " + std::to_string(moments.seed()));
    std::vector<Concurrent> runs;
    std::vector<size_t> when;
    for (const Case& c : cases) {
        const std::vector<int> ignored = c.ignored;
        runs.push_back(startAgainstSim(file(c.name) + ".jsonl", {"write", path}, {}, [ignored] {
            for (int signo : ignored) ::signal(signo, SIG_IGN);
        }));
        when.push_back(moments.between(1, 60));
    }
    for (size_t i = 0; i < runs.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        ASSERT_TRUE(runs[i].process->waitForStarted(10000));
        ASSERT_TRUE(runs[i].sim->waitForLines(when[i], std::chrono::seconds(60)));
        const auto pid = static_cast<pid_t>(runs[i].process->processId());
        for (int signo : cases[i].ignored) ::kill(pid, signo);
        // It goes on: seven more commands reach the controller.
        ASSERT_TRUE(runs[i].sim->waitForLines(when[i] + 7, std::chrono::seconds(30)));
        ASSERT_EQ(runs[i].process->state(), QProcess::Running);
        ::kill(pid, SIGTERM);
    }
    for (size_t i = 0; i < runs.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        QProcess& p = *runs[i].process;
        ASSERT_TRUE(p.waitForFinished(60000));
        ASSERT_EQ(p.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p.exitCode(), 1);
        const auto entries = journalEntries(runs[i].journal);
        ASSERT_EQ(entries.size(), 1u);
        const int sent = entries.front().value("sent").toInt();
        EXPECT_GE(sent, static_cast<int>(when[i] + 7));
        EXPECT_TRUE(atCellBoundary(static_cast<size_t>(sent))) << sent << " commands";
        const auto took = runs[i].sim->receivedBeforeMark(10s);
        ASSERT_TRUE(took);
        EXPECT_EQ(*took, std::vector<std::string>(all.begin(), all.begin() + sent));
    }
}

// SIGPIPE, sent or raised by a write to a pipe nobody reads, is ignored:
// the write runs to its end.
TEST_F(CtlEnds, SigpipeNeverEndsAWrite) {
    const ChannelTable table = sampleTable(SpeedUnit::Code, 10);
    const QString path = save("t.txt", table);
    Concurrent run = startAgainstSim(journal_, {"write", path});
    ASSERT_TRUE(run.process->waitForStarted(10000));
    ASSERT_TRUE(run.sim->waitForLines(4, std::chrono::seconds(30)));
    ::kill(static_cast<pid_t>(run.process->processId()), SIGPIPE);
    ASSERT_TRUE(run.process->waitForFinished(60000));
    ASSERT_EQ(run.process->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(run.process->exitCode(), 0) << run.process->readAllStandardError().toStdString();
    const auto took = run.sim->receivedBeforeMark(10s);
    ASSERT_TRUE(took);
    EXPECT_EQ(*took, qx84r::test::expectedWriteLines(table));
    const auto all = entries();
    ASSERT_EQ(all.size(), 1u);
    // Every command went out; a write without --verify reads nothing back.
    EXPECT_EQ(all.front().value("outcome").toString(), "sent");
}

// The program's own fault or abort() keeps its default action while the
// signals are caught: going on after it is not safe. Each case runs in a
// child process of its own.
TEST(EndingSignalsFaults, TheProgramsOwnFaultStillEndsIt) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers take the program's own faults and report them";
#endif
    struct Case {
        const char* name;
        void (*fault)();
        int signo;
    };
    const Case cases[] = {
        {"abort()", [] { std::abort(); }, SIGABRT},
        {"a write through a null pointer",
         [] {
             volatile int* nowhere = nullptr;
             *nowhere = 1;
         },
         SIGSEGV},
        {"raise(SIGFPE)", [] { ::raise(SIGFPE); }, SIGFPE},
        {"its own kill(SIGBUS)", [] { ::kill(::getpid(), SIGBUS); }, SIGBUS},
        {"its own kill(SIGILL)", [] { ::kill(::getpid(), SIGILL); }, SIGILL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            const rlimit noCore{0, 0};
            ::setrlimit(RLIMIT_CORE, &noCore);
            // A fault that is swallowed repeats for ever: SIGKILL ends it.
            const rlimit someCpu{5, 5};
            ::setrlimit(RLIMIT_CPU, &someCpu);
            qx84r::EndingSignals caught;
            if (!caught.armed()) ::_exit(3);
            c.fault();
            ::_exit(4);  // the fault was swallowed
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
        EXPECT_EQ(WTERMSIG(status), c.signo);
    }
}

// A write of the program's own that passes the file size limit fails with
// EFBIG, which is told; the SIGXFSZ the system raises for it is no request
// to stop (one that another program sends is: see the table above).
TEST(EndingSignalsFaults, ItsOwnWritePastTheFileSizeLimitIsNoRequest) {
    char path[] = "/tmp/qx84r-fsize-XXXXXX";
    const int fd = ::mkstemp(path);
    ASSERT_GE(fd, 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        qx84r::EndingSignals caught;
        if (!caught.armed()) ::_exit(3);
        const rlimit small{16, 16};
        ::setrlimit(RLIMIT_FSIZE, &small);
        const char data[64] = {};
        ssize_t n = ::write(fd, data, sizeof data);  // up to the limit
        if (n != 16) ::_exit(4);
        n = ::write(fd, data, sizeof data);  // past it
        if (n != -1 || errno != EFBIG) ::_exit(5);
        unsigned char byte = 0;
        if (::read(caught.wakeFd(), &byte, 1) == 1) ::_exit(6);  // taken as a request
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ::close(fd);
    ::unlink(path);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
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
    {
        // Nothing is sent on bad usage.
        const auto sent = sim.receivedBeforeMark(10s);
        ASSERT_TRUE(sent);
        EXPECT_EQ(*sent, std::vector<std::string>{});
    }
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
