// qx84r-sim as a program: its options, its log, its ways to end, and the
// faults it can play.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QProcess>
#include <QStringList>
#include <QTcpSocket>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <regex>
#include <thread>

#include "CtlRun.h"
#include "ExpectedTraffic.h"
#include "SampleTable.h"
#include "SimHarness.h"
#include "TempDir.h"
#include "WholeFile.h"
#include "files/ParameterFile.h"
#include "io/NetworkLink.h"
#include "io/SerialLink.h"
#include "link/PortUrl.h"
#include "protocol/Link.h"
#include "sim/ControllerModel.h"

using namespace qx84r;
using namespace std::chrono_literals;
using qx84r::test::SimHarness;

namespace {

// A ceiling in milliseconds for waits that should end much sooner; a run that reaches it counts as
// hung. connectTo() uses it as the reply timeout as well.
constexpr int kHangMs = 10000;

struct SimRun {
    int exitCode;
    std::string out;
    std::string err;
};

// Runs the simulator to its end and collects what it wrote. A run that outlasts kHangMs is
// recorded as a failure, but the function still returns a result; the QProcess destructor then
// kills the process.
SimRun runSim(const QStringList& args) {
    QProcess p;
    p.setProgram(QString::fromStdString(SimHarness::simulatorPath()));
    p.setArguments(args);
    p.start();
    // The end of stdin makes a serving simulator exit with 0. Options that were accepted by
    // mistake therefore show up as a wrong exit code, not as a hang.
    p.closeWriteChannel();
    EXPECT_TRUE(p.waitForFinished(kHangMs));
    return {p.exitCode(), p.readAllStandardOutput().toStdString(),
            p.readAllStandardError().toStdString()};
}

// Only for commands that get an answer. Lines such as S1R or an S5 write are answered by nothing,
// so they go through sendLine() alone; waiting for a reply to them would end in a LinkError.
std::string reply(Link& link, const std::string& command) {
    link.sendLine(command);
    return link.awaitReply(command);
}

}  // namespace

TEST(Simulator, RefusesBadOptionsAndFilesWithAReason) {
    struct Case {
        QStringList args;
        int exitCode;
        std::string inStderr;
    };
    // Each inStderr is a fragment to be found somewhere in stderr, so the text around it may
    // change freely. The "--bogus" case appears twice because one entry can check only one
    // fragment.
    const Case cases[] = {
        {{"--bogus"}, 2, "unknown option \"--bogus\""},
        {{"--silent-after", "x"}, 2, "--silent-after needs a whole number"},
        {{"--reply-delay", "-5"}, 2, "--reply-delay needs a whole number"},
        {{"--exit-after-idle", "0"}, 2, "--exit-after-idle needs a number of seconds"},
        {{"--log"}, 2, "--log needs a value"},
        {{"--no-pacing=yes"}, 2, "--no-pacing takes no value"},
        {{"--split-bytes", "--split-crlf"}, 2, "exclude each other"},
        {{"--load", "/nonexistent/qx84r.txt"}, 2, "could not open /nonexistent/qx84r.txt"},
        {{"--load", "/"}, 2, "could not open /: it is a directory"},
        {{"--log", "/nonexistent/sim.log"}, 2, "could not open the log /nonexistent/sim.log"},
        // A usage error points to --help; a file that cannot be had does not.
        {{"--bogus"}, 2, "\nTry 'qx84r-sim --help'.\n"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.args.join(' ').toStdString());
        const SimRun r = runSim(k.args);
        EXPECT_EQ(r.exitCode, k.exitCode);
        EXPECT_NE(r.err.find(k.inStderr), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");  // nothing that a launcher could take for a terminal
    }
}

// The file opens and is small enough, so the refusal comes from its content: the message says
// "could not load", where a file that cannot be had gives "could not open", and it names the cell
// at fault.
TEST(Simulator, RefusesAParameterFileThatDoesNotLoad) {
    const qx84r::test::TempDir dir;
    const std::string file = dir.file("bad.txt");
    // The temporary stream closes at the end of this statement, so the bytes are in the file
    // before the simulator starts. Binary mode keeps the "\r\n" as written.
    std::ofstream(file, std::ios::binary) << "COD" << std::string(688, '+') << "\r\n";
    const SimRun r = runSim({"--load", QString::fromStdString(file)});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find("could not load " + file), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("CH0 Position"), std::string::npos) << r.err;
}

TEST(Simulator, RefusesAParameterFileLargerThanAnyUnread) {
    const qx84r::test::TempDir dir;
    const std::string file = dir.file("big.txt");
    // 3 + 71680 + 2 = 71685 bytes, above the 65536 of 64 KiB. The content would not load either,
    // so the "could not open" message shows that the size is checked first.
    std::ofstream(file, std::ios::binary) << "COD" << std::string(70 * 1024, '+') << "\r\n";
    const SimRun r = runSim({"--load", QString::fromStdString(file)});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find("could not open " + file + ": it is larger than 64 KiB"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(r.out, "");
}

TEST(Simulator, HelpDescribesTheOptions) {
    const SimRun r = runSim({"--help"});
    EXPECT_EQ(r.exitCode, 0);
    for (const char* option : {"--load", "--log", "--no-pacing", "--split-bytes", "--split-crlf",
                               "--trailing", "--silent-after", "--garble-after", "--reply-delay",
                               "--hangup-after", "--exit-after-idle"})
        EXPECT_NE(r.out.find(option), std::string::npos) << option;
}

TEST(Simulator, EndsWhenStdinClosesOrWhenIdle) {
    {
        QProcess p;
        p.setProgram(QString::fromStdString(SimHarness::simulatorPath()));
        p.start();
        ASSERT_TRUE(p.waitForReadyRead(kHangMs));
        // Having the terminal's name first shows that the simulator was up and serving, so the
        // exit that follows comes from the closed stdin and not from a failed start.
        EXPECT_TRUE(p.readLine().startsWith("/dev/"));
        p.closeWriteChannel();
        EXPECT_TRUE(p.waitForFinished(kHangMs));
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p.exitCode(), 0);
    }
    {
        SimHarness sim({"--exit-after-idle", "0.3"});
        EXPECT_TRUE(sim.waitForExit(std::chrono::milliseconds(kHangMs)));
    }
}

// Input keeps an idle limit from running out.
TEST(Simulator, InputKeepsItFromEndingAsIdle) {
    SimHarness sim({"--no-pacing", "--exit-after-idle", "1"});
    SerialLink link;
    link.open(sim.port());
    // Eight rounds with a 200 ms pause take at least 1.6 s, longer than the 1 s limit, while each
    // pause stays well below it. A limit counted from the start instead of from the last input
    // would end the simulator during the loop.
    for (int i = 0; i < 8; ++i) {
        // A fresh model in the test gives the answer of an untouched controller, which the
        // simulator still is, since S400 only reads.
        EXPECT_EQ(reply(link, "S400"), sim::ControllerModel().handle("S400").reply);
        std::this_thread::sleep_for(200ms);
    }
    EXPECT_TRUE(sim.running());
}

TEST(Simulator, LogsEveryLineWithItsTimeAndEscapedControlBytes) {
    SimHarness sim({"--no-pacing"});
    SerialLink link;
    link.open(sim.port());
    link.sendLine("S1R");
    link.sendLine("A\tB\x1b");
    link.sendLine("back\\slash");
    // The three lines before this one bring no reply. Lines are handled in order, so this answer
    // shows that the simulator has got past them; the log is then waited for separately.
    EXPECT_EQ(reply(link, "S400"), "=00\r\n");
    ASSERT_TRUE(sim.waitForLines(4, std::chrono::milliseconds(kHangMs)));

    std::ifstream in(sim.logPath());
    std::string entry;
    const std::regex shape(R"(\d+\.\d{6} .*)");
    double previous = 0;
    int count = 0;
    while (std::getline(in, entry)) {
        EXPECT_TRUE(std::regex_match(entry, shape)) << entry;
        // stod stops at the space after the time, so the logged text does not matter here. Two
        // entries may carry the same time, hence GE and not GT below.
        const double t = std::stod(entry);
        EXPECT_GE(t, previous);
        previous = t;
        ++count;
    }
    EXPECT_EQ(count, 4);
    // The doubled backslashes are C++ escapes: the tab is logged as the four characters \x09 and
    // the escape byte as \x1B. A backslash that was sent stays single.
    EXPECT_EQ(sim.receivedLines(),
              (std::vector<std::string>{"S1R", "A\\x09B\\x1B", "back\\slash", "S400"}));
}

TEST(Simulator, PlaysItsFaults) {
    const std::string s400 = sim::ControllerModel().handle("S400").reply;
    {
        SimHarness sim({"--no-pacing", "--garble-after", "2"});
        SerialLink link;
        link.open(sim.port());
        EXPECT_EQ(reply(link, "S400"), s400);
        EXPECT_EQ(reply(link, "S400"), s400);
        // With a count of 2 the first two replies are genuine, and from the third on "?ZZ" comes
        // back whatever was asked.
        EXPECT_EQ(reply(link, "S400"), "?ZZ\r\n");
        EXPECT_EQ(reply(link, "B0?"), "?ZZ\r\n");
    }
    {
        SimHarness sim({"--no-pacing", "--silent-after", "1"});
        SerialLink link;
        link.open(sim.port());
        // Silence is the expected outcome here, so both failing waits run their full length; a
        // short timeout keeps the test quick.
        link.setReplyTimeout(200ms);
        EXPECT_EQ(reply(link, "S400"), s400);
        EXPECT_THROW(reply(link, "S400"), LinkError);
        EXPECT_THROW(reply(link, "S401"), LinkError);
        // Silent does not mean deaf: the unanswered lines are still received and logged.
        EXPECT_EQ(sim.receivedLines(), (std::vector<std::string>{"S400", "S400", "S401"}));
    }
    {
        SimHarness sim({"--no-pacing", "--hangup-after", "2"});
        SerialLink link;
        link.open(sim.port());
        EXPECT_EQ(reply(link, "S400"), s400);
        // S1R has no answer but still counts as the second line, so the hang-up is counted in
        // lines received, not in replies sent.
        link.sendLine("S1R");
        EXPECT_TRUE(sim.waitForExit(std::chrono::milliseconds(kHangMs)));
    }
}

// The controller survives a client that goes away without a word.
TEST(Simulator, ServesClientsOneAfterAnother) {
    SimHarness sim({"--no-pacing"});
    for (int client = 0; client < 3; ++client) {
        SerialLink link;
        link.open(sim.port());
        // Client 1 sends "S51C71", storing 71 at address C of channel 1, and "S41C" must then give
        // "=71". Channel and value differ for each client, so a reply left over from the one
        // before cannot pass.
        link.sendLine("S5" + std::to_string(client) + "C7" + std::to_string(client));
        EXPECT_EQ(reply(link, "S4" + std::to_string(client) + "C"),
                  "=7" + std::to_string(client) + "\r\n");
    }
    EXPECT_TRUE(sim.running());
}

namespace {

// Reads from `fd` into `text` until `done(text)`; false when `limit` passes
// or the other end closes first.
bool readUntil(int fd, std::string& text, const std::function<bool(const std::string&)>& done,
               std::chrono::milliseconds limit) {
    // One deadline for the whole call: each poll gets only the time that is left, so data
    // trickling in cannot stretch the limit.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done(text)) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        // Besides ending the wait, this keeps a negative timeout away from poll, which would take
        // it as "wait without end".
        if (left.count() <= 0) return false;
        pollfd p{fd, POLLIN, 0};
        // A timeout or an interrupted poll goes round again, and the deadline check above decides
        // whether to give up.
        if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
        char buffer[256];
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0 && errno != EINTR) return false;
        // A read may bring more than `done` asks for; the surplus stays in `text`, so callers must
        // pick out the part they need.
        if (n > 0) text.append(buffer, static_cast<size_t>(n));
    }
    return true;
}

}  // namespace

// "qx84r-sim &" from an interactive shell: the simulator has the shell's
// terminal on stdin while its process group is in the background. Reading
// that terminal would stop it (SIGTTIN) as soon as anything is typed at the
// prompt, and every later command would go unanswered.
TEST(Simulator, KeepsAnsweringInTheBackgroundOfAnInteractiveShell) {
    // The shell's terminal.
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ::fcntl(master, F_SETFD, FD_CLOEXEC);
    // The terminal side cannot be opened by name until grantpt and unlockpt have both succeeded.
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);
    const std::string terminal = ::ptsname(master);
    int out[2], pidPipe[2];
    // The dup2 copy that becomes the simulator's stdout does not inherit close-on-exec, so it
    // survives execv while the original pipe ends close.
    ASSERT_EQ(::pipe2(out, O_CLOEXEC), 0);
    ASSERT_EQ(::pipe2(pidPipe, O_CLOEXEC), 0);
    // Built before the fork, so that the child processes need no allocation between fork and exec.
    // execv wants writable char pointers, hence data() on named strings.
    std::string program = SimHarness::simulatorPath();
    std::string noPacing = "--no-pacing";
    char* argv[] = {program.data(), noPacing.data(), nullptr};

    // The "shell" leads a session of its own with the terminal as its
    // controlling terminal, in the foreground; the simulator runs in a
    // process group of its own (a background job) with the terminal on
    // stdin. The shell stays until the simulator ends, so that the job is
    // not orphaned (an orphaned job gets an error instead of SIGTTIN).
    const pid_t shell = ::fork();
    ASSERT_GE(shell, 0);
    if (shell == 0) {
        // TIOCSCTTY works only for a session leader without a controlling terminal, so setsid has
        // to come first.
        if (::setsid() < 0) ::_exit(120);
        const int tty = ::open(terminal.c_str(), O_RDWR);
        if (tty < 0 || ::ioctl(tty, TIOCSCTTY, 0) != 0) ::_exit(121);
        const pid_t job = ::fork();
        // setpgid is called by the job and by its parent, so the group is set whichever runs
        // first. The job does it before execv, so the simulator is in the background from its
        // first instruction.
        if (job == 0) {
            ::setpgid(0, 0);
            ::dup2(tty, STDIN_FILENO);
            ::dup2(out[1], STDOUT_FILENO);
            ::execv(argv[0], argv);
            ::_exit(127);
        }
        ::setpgid(job, job);
        // The simulator is a grandchild of the test, which cannot learn its pid from fork; the pid
        // goes through the pipe as raw bytes.
        if (::write(pidPipe[1], &job, sizeof job) != static_cast<ssize_t>(sizeof job)) ::_exit(122);
        int status = 0;
        // Without WUNTRACED, waitpid returns when the job ends but not when it is merely stopped,
        // so the shell stays even if SIGTTIN strikes.
        while (::waitpid(job, &status, 0) < 0 && errno == EINTR) {
        }
        ::_exit(0);
    }
    ::close(out[1]);
    ::close(pidPipe[1]);

    // Stays -1 until the pid arrives. CleanUp holds a reference and so sees the later value; its
    // test for > 0 matters, as kill(-1, ...) would signal every process the user may reach.
    pid_t simulator = -1;
    // Runs on every way out of the test, including a failed ASSERT. The simulator goes first: its
    // end lets the shell's waitpid return and the shell exit by itself.
    struct CleanUp {
        const pid_t& simulator;
        pid_t shell;
        int fds[3];
        ~CleanUp() {
            if (simulator > 0) ::kill(simulator, SIGKILL);  // stopped or not
            int status = 0;
            // Up to 500 steps of 10 ms, about 5 s, for the shell to exit. Once this loop has
            // reaped it, the next waitpid gives -1 and not 0, so the kill below is skipped.
            for (int i = 0; i < 500 && ::waitpid(shell, &status, WNOHANG) == 0; ++i)
                std::this_thread::sleep_for(10ms);
            if (::waitpid(shell, &status, WNOHANG) == 0) {
                ::kill(shell, SIGKILL);
                ::waitpid(shell, &status, 0);
            }
            for (int fd : fds) ::close(fd);
        }
    } cleanUp{simulator, shell, {master, out[0], pidPipe[0]}};

    std::string pidBytes;
    ASSERT_TRUE(readUntil(
        pidPipe[0], pidBytes, [](const std::string& t) { return t.size() >= sizeof(pid_t); }, 10s));
    std::memcpy(&simulator, pidBytes.data(), sizeof simulator);
    // A failed fork in the shell sends -1 through the pipe and is caught here.
    ASSERT_GT(simulator, 0);
    std::string first;
    ASSERT_TRUE(readUntil(
        out[0], first, [](const std::string& t) { return t.find('\n') != std::string::npos; }, 10s))
        << "no terminal named: " << first;

    const std::string s400 = sim::ControllerModel().handle("S400").reply;
    SerialLink link;
    link.open(first.substr(0, first.find('\n')));
    link.setReplyTimeout(3s);
    // Asked once before anything is typed, so that a failure further down can be put down to the
    // typing.
    EXPECT_EQ(reply(link, "S400"), s400);

    // Something typed at the shell's prompt, then the simulator is asked again.
    ASSERT_EQ(::write(master, "ls\n", 3), 3);
    // More than one request, since a first one might still be answered before a stop takes hold.
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        try {
            EXPECT_EQ(reply(link, "S40" + std::to_string(i)),
                      sim::ControllerModel().handle("S40" + std::to_string(i)).reply);
        } catch (const LinkError& e) {
            FAIL() << "no answer after a line was typed at the prompt: " << e.what();
        }
    }
}

// --- The TCP front end (--listen) ---

namespace {

// qx84r-sim --listen 127.0.0.1:0 with `args`, and the URL it names first.
struct TcpSim {
    QProcess process;
    std::string url;

    // Port 0 lets the system choose a free port, so simulators running side by side do not
    // collide; the URL on the first line tells which one it became.
    explicit TcpSim(QStringList args) {
        process.setProgram(QString::fromStdString(SimHarness::simulatorPath()));
        process.setArguments(QStringList{"--listen", "127.0.0.1:0"} + args);
        process.start();
        // waitForReadyRead may return with part of a line, so the loop goes on until a whole one
        // is there. If the process ends or stays silent, `url` may be empty, which the tests check
        // before relying on it.
        while (!process.canReadLine() && process.waitForReadyRead(kHangMs)) {
        }
        url = process.readLine().trimmed().toStdString();
    }
    // Asks for a normal end by closing stdin, and kills only if that does not work in time.
    ~TcpSim() {
        process.closeWriteChannel();
        if (!process.waitForFinished(kHangMs)) process.kill();
    }
};

std::unique_ptr<NetworkLink> connectTo(const std::string& url) {
    auto link = std::make_unique<NetworkLink>();
    link->setReplyTimeout(std::chrono::milliseconds(kHangMs));
    link->open(parsePortUrl(url));
    return link;
}

}  // namespace

// The same controller to one client after another: its values stay, and each
// client starts on a fresh line, whatever the one before left half-sent.
TEST(SimulatorTcp, ServesOneClientAfterAnotherWithTheSameValues) {
    TcpSim sim({"--no-pacing"});
    // The port must not begin with 0: the line has to name the port really in use, not the 0 that
    // was asked for.
    ASSERT_TRUE(std::regex_match(sim.url, std::regex(R"(socket://127\.0\.0\.1:[1-9][0-9]*)")))
        << "first line: " << sim.url;
    // A twin of the simulated controller: given the same commands in the same order, it supplies
    // the expected replies.
    sim::ControllerModel model;
    const std::string s400 = model.handle("S400").reply;
    model.handle("S5003C");  // channel 0, byte 0 := 3C; stored, never answered
    const std::string written = model.handle("S400").reply;
    // If the write changed nothing in the reply, the later checks could not tell a kept value from
    // a lost one.
    ASSERT_NE(written, s400);
    {
        auto first = connectTo(sim.url);
        EXPECT_EQ(reply(*first, "S400"), s400);
        first->sendLine("S5003C");
        EXPECT_EQ(reply(*first, "S400"), written);
    }
    {
        // Half a line, then gone (a link sends whole lines only: by hand).
        QTcpSocket raw;
        raw.connectToHost(QStringLiteral("127.0.0.1"), parsePortUrl(sim.url).port);
        ASSERT_TRUE(raw.waitForConnected(kHangMs));
        // No line end follows. Were these two bytes kept for the next client, its "S400" would
        // arrive as "S4S400" and not get the expected answer.
        raw.write("S4");
        ASSERT_TRUE(raw.waitForBytesWritten(kHangMs));
        raw.disconnectFromHost();
        // The socket may already be unconnected when disconnectFromHost returns, and
        // waitForDisconnected reports false in that state.
        if (raw.state() != QAbstractSocket::UnconnectedState) {
            ASSERT_TRUE(raw.waitForDisconnected(kHangMs));
        }
    }
    auto second = connectTo(sim.url);
    EXPECT_EQ(reply(*second, "S400"), written) << "the value written by the first client";
    EXPECT_EQ(reply(*second, "S401"), model.handle("S401").reply);

    // The end of stdin ends it, as on a pseudo-terminal.
    second.reset();
    sim.process.closeWriteChannel();
    EXPECT_TRUE(sim.process.waitForFinished(kHangMs));
    EXPECT_EQ(sim.process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(sim.process.exitCode(), 0);
}

TEST(SimulatorTcp, RefusesABadAddressOrAPortInUse) {
    struct Case {
        QStringList args;
        int exitCode;
        std::string inStderr;
    };
    // Must outlive the loop below: it holds the port that the last case tries to take.
    TcpSim first({});
    ASSERT_FALSE(first.url.empty());
    const std::string taken = "127.0.0.1:" + std::to_string(parsePortUrl(first.url).port);
    // Exit code 2 stands for an address that is malformed, 1 for one that is well formed but
    // cannot be resolved or bound. 65536 is one past the highest port, and names under .invalid
    // are reserved never to resolve.
    const Case cases[] = {
        {{"--listen", "2000"}, 2, "--listen needs HOST:PORT"},
        {{"--listen", "127.0.0.1:"}, 2, "--listen needs HOST:PORT"},
        {{"--listen", "127.0.0.1:65536"}, 2, "a port of 0 to 65535"},
        {{"--listen", "127.0.0.1:x"}, 2, "--listen needs a whole number"},
        {{"--listen", "no.such.host.invalid:0"},
         1,
         "could not find the address no.such.host.invalid"},
        {{"--listen", QString::fromStdString(taken)}, 1, "could not listen on " + taken},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.args.join(' ').toStdString());
        const SimRun r = runSim(k.args);
        EXPECT_EQ(r.exitCode, k.exitCode);
        EXPECT_NE(r.err.find(k.inStderr), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
    }
}

// qx84rctl reads the whole table through the TCP port, byte for byte, with
// the read's exact 304 lines, and paced as on the line.
TEST(SimulatorTcp, CarriesAWholeReadOfQx84rctl) {
    const qx84r::test::TempDir dir;
    const ChannelTable table = qx84r::test::sampleTable(SpeedUnit::Code);
    const std::string sample = dir.file("sample.txt");
    std::ofstream(sample, std::ios::binary) << ParameterFile::encode(table);
    const std::string log = dir.file("sim.log");
    // No --no-pacing here, so the read takes its real time on the line; that is why the wait for
    // qx84rctl below allows 60 s.
    TcpSim sim({"--load", QString::fromStdString(sample), "--log", QString::fromStdString(log)});
    ASSERT_FALSE(sim.url.empty());

    const std::string out = dir.file("read.txt");
    QProcess ctl;
    ctl.start(qx84r::test::ctlPath(), {"--port", QString::fromStdString(sim.url), "read", "--unit",
                                       "code", "-o", QString::fromStdString(out)});
    ASSERT_TRUE(ctl.waitForFinished(60000));
    EXPECT_EQ(ctl.exitCode(), 0) << ctl.readAllStandardError().toStdString();
    EXPECT_EQ(qx84r::test::readWholeFile(out).value_or("<unreadable>"),
              ParameterFile::encode(table));

    // Read while the simulator is still running, so the check relies on log entries reaching the
    // file as they are made, not at exit.
    std::ifstream logIn(log);
    std::vector<std::string> lines;
    // Drops the time: an entry "0.123456 S1R" becomes "S1R".
    for (std::string line; std::getline(logIn, line);)
        lines.push_back(line.substr(line.find(' ') + 1));
    // Compares order as well as content. Per channel there are 5 lines for the position, 6 for the
    // DGLS bytes, 3 speeds, 4 single bytes and 1 backlash: 19 x 16 = 304.
    EXPECT_EQ(lines, qx84r::test::expectedReadLines(SpeedUnit::Code));
}
