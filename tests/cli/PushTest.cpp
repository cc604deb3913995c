// qx84rctl backup --history DIR --push REMOTE against real servers: bare
// repositories over file:// and a path, a remote configured in DIR, and a
// real OpenSSH server started here on 127.0.0.1 with throw-away host and user
// keys and its own known_hosts. The git program reads what arrived.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QByteArray>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "CtlRun.h"
#include "EnvSet.h"
#include "GitProgram.h"
#include "SimHarness.h"
#include "StrictMetrics.h"
#include "io/ParameterFileIO.h"

using namespace qx84r;
using qx84r::test::git;
using qx84r::test::gitOut;
using qx84r::test::ProgramRun;
using qx84r::test::runProgram;
using namespace std::chrono_literals;
using qx84r::test::CtlRun;
using qx84r::test::EnvSet;
using qx84r::test::outLines;
using qx84r::test::q;
using qx84r::test::sampleTable;
using qx84r::test::SimHarness;
using F = qx84r::ParameterField;

namespace {

// The commit `ref` names in the repository at `dir`, or "" when it names none.
std::string tip(const QString& dir, const QString& ref) {
    // The suffix ^{commit} makes git follow a tag to its commit and fail for anything that is not
    // one. With -q an unknown ref is a quiet failure, so the exit code alone decides between a
    // hash and the empty result.
    const ProgramRun r =
        runProgram(QStringLiteral("git"), {QStringLiteral("-C"), dir, QStringLiteral("rev-parse"),
                                           QStringLiteral("--verify"), QStringLiteral("-q"),
                                           ref + QStringLiteral("^{commit}")});
    return r.exitCode == 0 ? r.out.trimmed().toStdString() : std::string();
}

QByteArray fileBytes(const QString& path) {
    QFile f(path);
    // A file that cannot be opened and one that holds nothing both come back empty, so a caller
    // that cares has to check for the file itself.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

std::string currentUser() {
    // A container may run under a user id without a passwd entry. Then getpwuid gives null and a
    // fixed word stands in for the name.
    const passwd* pw = ::getpwuid(::geteuid());
    return pw != nullptr ? pw->pw_name : "unknown";
}

// The metrics file as samples ("name{}" for the run's own), read strictly.
std::map<std::string, double> metricsOf(const QString& path) {
    return qx84r::test::strictlyRead(fileBytes(path).toStdString());
}

// Everything a test needs lives in one temporary directory: the history, the bare repositories,
// the metrics file and the tables for the simulator. A test calls controller() first, since
// changeController() and backup() use the simulator it starts, and changeController() edits the
// table it kept.
class Push : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(work_.isValid());
        // The folder is for the tests over SSH, which put their keys there and use it as HOME.
        ASSERT_TRUE(QDir().mkpath(path(QStringLiteral("home/.ssh"))));
    }

    QString path(const QString& name) const { return work_.filePath(name); }

    // A simulated controller, started with sample table `variant`.
    SimHarness& controller(int variant) {
        // The table is kept in table_ as the record of what the controller holds, so that a later
        // change can start from it.
        table_ = sampleTable(SpeedUnit::Code, variant);
        const std::string file = path(QStringLiteral("held.txt")).toStdString();
        ParameterFileIO::save(file, table_);
        sim_ =
            std::make_unique<SimHarness>(std::vector<std::string>{"--no-pacing", "--load", file});
        return *sim_;
    }

    // A cell changed on the controller, as an operator would (qx84rctl apply).
    void changeController() {
        // The cell flips between 5A and A5, so each call is a real change whatever was there
        // before: 5A becomes A5, and anything else becomes 5A. A call without effect would give
        // the next backup nothing to commit.
        table_.setCell(F::Jog, 9, table_.cell(F::Jog, 9) == "5A" ? "A5" : "5A");
        const QString file = path(QStringLiteral("apply.txt"));
        ParameterFileIO::save(file.toStdString(), table_);
        const CtlRun r =
            qx84r::test::runCtl({"--port", q(sim_->port()), "apply", file, "--no-journal"}, 90s);
        // A failure here leaves only this helper, and the calling test goes on with the controller
        // unchanged.
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    }

    QString bare(const QString& name) {
        const QString dir = path(name);
        // The path is absolute, so the directory git runs in does not matter. Each repository
        // starts without commits, and main appears there with the first push.
        gitOut(work_.path(), {"init", "-q", "--bare", dir});
        return dir;
    }

    // backup --history HIST --push REMOTE --metrics METRICS a=PORT
    CtlRun backup(const QString& remote, const QString& hist = {}) {
        // Naming the controller a makes its file a.txt in the history. All runs of a test write
        // the same metrics file, which is how the time of the last good push can pass from one run
        // to the next.
        return qx84r::test::runCtl(
            {"backup", "--history", hist.isEmpty() ? history() : hist, "--push", remote,
             "--metrics", metrics(), q("a=" + sim_->port())},
            120s);
    }

    QString history() const { return path(QStringLiteral("hist")); }
    QString metrics() const { return path(QStringLiteral("qx84r.prom")); }

    // A commit on `remote`'s main that the history does not hold, pushed by
    // another clone.
    std::string strayCommitOn(const QString& remote) {
        const QString clone = path(QStringLiteral("other-clone"));
        // An earlier clone is removed first, as git does not clone into a folder that has files in
        // it.
        QDir(clone).removeRecursively();
        // The branch is named because the bare repository's HEAD may point to another default
        // branch, and the clone would then check out nothing.
        gitOut(work_.path(), {"clone", "-q", "-b", "main", remote, clone});
        // The author is given on the command line, so the commit does not depend on the user's git
        // settings. It changes no file, since only its place in the history matters.
        gitOut(clone, {"-c", "user.name=other", "-c", "user.email=other@elsewhere", "commit", "-q",
                       "--allow-empty", "-m", "not from a backup"});
        gitOut(clone, {"push", "-q", "origin", "main"});
        return tip(clone, QStringLiteral("main"));
    }

    // Members are destroyed in reverse order, so the simulator goes before the directory that
    // holds the file it was started with.
    QTemporaryDir work_;
    ChannelTable table_;
    std::unique_ptr<SimHarness> sim_;
};

// One kind of remote per entry: how its argument is made from the bare repository's path, and
// which ref must hold main afterwards.
struct RemoteCase {
    const char* what;
    // The REMOTE given, from the bare repository's path; with `configure`,
    // a remote of DIR set up before the first run.
    QString (*remote)(const QString& bare);
    // When set, the history is created by git with a remote called central before the first
    // backup, so the run meets a repository it did not make.
    bool configure;
    const char* ref;  // where main arrives
};

// The lambdas capture nothing, which lets them convert to the plain function pointer. The last one
// ignores the path and gives a name, so the address and the target branch must come from the
// history's own configuration.
const RemoteCase kRemoteCases[] = {
    {"a file:// URL", [](const QString& b) { return QStringLiteral("file://") + b; }, false,
     "refs/heads/main"},
    {"a path", [](const QString& b) { return b; }, false, "refs/heads/main"},
    {"a remote of DIR that sends main to the hall's own branch",
     [](const QString&) { return QStringLiteral("central"); }, true, "refs/heads/hall2"},
};

}  // namespace

// Each kind of remote goes through three rounds: a first commit, a commit after a change and a run
// with nothing new. The controller is shared by all kinds, while the history and the bare
// repository are new for each.
TEST_F(Push, EveryKindOfRemoteGetsMainAndGitReadsWhatArrived) {
    controller(1);
    for (const RemoteCase& c : kRemoteCases) {
        SCOPED_TRACE(c.what);
        // The loop variable is a reference into the array, so the subtraction gives the entry's
        // index: central-0.git, central-1.git and central-2.git. With a copy it would have no
        // meaning.
        const QString central = bare(QStringLiteral("central-%1.git").arg(&c - kRemoteCases));
        const QString hist = path(QStringLiteral("hist-%1").arg(&c - kRemoteCases));
        const QString remote = c.remote(central);
        // This is how the output names the remote: as it was given or, for a configured one, by
        // its name with the URL in brackets.
        QString where = remote;
        if (c.configure) {
            gitOut(work_.path(), {"init", "-q", "-b", "main", hist});
            gitOut(hist, {"remote", "add", "central", "file://" + central});
            // This setting sends main to hall2 on the server. A push that ignored it would create
            // main there, which is checked for below.
            gitOut(hist, {"config", "remote.central.push", "refs/heads/main:refs/heads/hall2"});
            where = QStringLiteral("central (file://") + central + QStringLiteral(")");
        }
        // A fresh file keeps the previous kind's push time out of this one, to match lastPush
        // starting at 0.
        QFile::remove(metrics());
        double lastPush = 0;
        for (int round = 1; round <= 3; ++round) {
            SCOPED_TRACE("round " + std::to_string(round));
            // Only round 2 has something new to send. Round 3 runs on an unchanged controller, so
            // the push finds the server up to date.
            if (round == 2) changeController();
            const CtlRun r = backup(remote, hist);
            ASSERT_TRUE(r.finished);
            ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
            EXPECT_TRUE(r.err.isEmpty()) << r.err.toStdString();
            const std::string main = tip(hist, QStringLiteral("main"));
            ASSERT_FALSE(main.empty());
            // Arrived: the server's branch is main, whole and readable.
            EXPECT_EQ(tip(central, c.ref), main);
            // The file is read out of the server's commit and compared with the one in the
            // history's folder, so its content is checked as well as the hash.
            EXPECT_EQ(gitOut(central, {"show", QString(c.ref) + ":a.txt"}),
                      fileBytes(hist + "/a.txt"));
            // A matching ref alone does not prove that the objects behind it are complete, so git
            // checks them all.
            EXPECT_EQ(
                runProgram("git", {"-C", central, "fsck", "--strict", "--no-dangling"}).exitCode,
                0);
            if (std::string(c.ref) != "refs/heads/main") {
                EXPECT_EQ(tip(central, QStringLiteral("refs/heads/main")), "");
            }
            const auto out = outLines(r.out);
            ASSERT_FALSE(out.empty());
            // The line names the full ref and the first seven characters of the commit. In round 3
            // it says "already is", as nothing had to be sent.
            EXPECT_EQ(out.back(), std::string("push: ") + c.ref + " of " + where.toStdString() +
                                      (round == 3 ? " already is " : " is now ") +
                                      main.substr(0, 7));
            const auto m = metricsOf(metrics());
            EXPECT_EQ(m.at("qx84r_run_push_success{}"), 1);
            const double at = m.at("qx84r_push_last_success_timestamp_seconds{}");
            // A push with nothing to send still counts as a success, and its time may equal the
            // last one when two rounds fall within the same second.
            EXPECT_GE(at, lastPush);
            // The bound makes sure the value is a Unix time of the present and not 0 or a count of
            // seconds since some start.
            EXPECT_GT(at, 1.7e9);
            lastPush = at;
        }
    }
}

// The server and the history both grow from the same first commit, each by one of its own. The
// push must then leave the server's branch as it is and keep the new commit, which a later run
// sends once the way is clear.
TEST_F(Push, ABranchThereThatMainDoesNotFollowIsLeftAndTheCommitWaits) {
    controller(2);
    const QString central = bare(QStringLiteral("central.git"));
    const QString remote = QStringLiteral("file://") + central;
    {
        const CtlRun r = backup(remote);
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    }
    const double firstPush = metricsOf(metrics()).at("qx84r_push_last_success_timestamp_seconds{}");
    const std::string first = tip(history(), QStringLiteral("main"));
    const std::string stray = strayCommitOn(remote);
    // If the two were equal, the server would have nothing the history lacks and the refusal below
    // would not be tested.
    ASSERT_NE(stray, first);

    changeController();
    std::string waiting;
    {
        SCOPED_TRACE("the server's main has a commit the history lacks");
        const CtlRun r = backup(remote);
        ASSERT_TRUE(r.finished);
        EXPECT_EQ(r.exitCode, 1);
        waiting = tip(history(), QStringLiteral("main"));
        EXPECT_NE(waiting, first) << "the run's commit is kept";
        // The parent of the new commit is still the first one, so the history was neither merged
        // with the server's branch nor rewritten.
        EXPECT_EQ(tip(history(), q(waiting + "~1")), first);
        EXPECT_EQ(tip(central, QStringLiteral("main")), stray) << "the server's branch is left";
        const auto out = outLines(r.out);
        ASSERT_FALSE(out.empty());
        // The history line comes last because a failed push prints nothing on standard output. Its
        // problem goes to standard error as a single line.
        EXPECT_EQ(out.back().rfind("history: " + waiting.substr(0, 7) + " ", 0), 0u)
            << r.out.toStdString();
        EXPECT_FALSE(r.out.contains("push:")) << r.out.toStdString();
        ASSERT_EQ(r.errLines().size(), 1) << r.err.toStdString();
        const std::string said = r.errLines().front().toStdString();
        EXPECT_NE(said.find("qx84rctl: push: " + remote.toStdString() + " did not take main (" +
                            waiting.substr(0, 7) + ") as it is not a fast-forward"),
                  std::string::npos)
            << said;
        // The message also gives the commit the server has, so the operator can look up what is in
        // the way.
        EXPECT_NE(said.find(stray.substr(0, 7)), std::string::npos) << said;
        EXPECT_NE(said.find("the commits stay in " + history().toStdString()), std::string::npos)
            << said;
        const auto m = metricsOf(metrics());
        EXPECT_EQ(m.at("qx84r_run_push_success{}"), 0);
        // The time is carried over from the first run. Together with the 0 above it tells that
        // pushing fails now and since when.
        EXPECT_EQ(m.at("qx84r_push_last_success_timestamp_seconds{}"), firstPush)
            << "the last good push stays as it was";
        // The exit code is 1 because of the push, yet this value speaks for the backup alone. An
        // alert on it does not fire for a server that declines.
        EXPECT_EQ(m.at("qx84r_run_success{}"), 1) << "the backup itself was whole";
    }
    {
        SCOPED_TRACE("once the stray commit is gone, a run without changes pushes what waits");
        // The server's branch is set back directly in its repository. First is the parent of the
        // waiting commit, so the next push is a fast-forward again.
        gitOut(central, {"update-ref", "refs/heads/main", q(first)});
        const CtlRun r = backup(remote);
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
        const auto out = outLines(r.out);
        ASSERT_GE(out.size(), 2u);
        // No commit is made in this run, and the push still has to send the one from the run
        // before. The push therefore cannot depend on whether a commit was just made.
        EXPECT_EQ(out[out.size() - 2], "history: nothing changed, no commit");
        EXPECT_EQ(out.back(), "push: refs/heads/main of " + remote.toStdString() + " is now " +
                                  waiting.substr(0, 7));
        EXPECT_EQ(tip(central, QStringLiteral("main")), waiting);
        EXPECT_EQ(metricsOf(metrics()).at("qx84r_run_push_success{}"), 1);
    }
}

// One good push comes first, so there is a time that the failures must not touch. Both cases then
// use the same history and metrics file.
TEST_F(Push, APushThatCannotBeMadeFailsTheRunAndTheLastGoodPushStays) {
    controller(3);
    const QString central = bare(QStringLiteral("central.git"));
    {
        const CtlRun r = backup(QStringLiteral("file://") + central);
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    }
    const double firstPush = metricsOf(metrics()).at("qx84r_push_last_success_timestamp_seconds{}");
    // The text in said is the start of the error line. The rest holds paths that change from run
    // to run.
    struct Case {
        const char* what;
        QString remote;
        const char* said;
    };
    // The first remote has a valid form but leads nowhere, so the attempt to reach it fails. The
    // second is neither a URL nor a remote of the history, and is refused by its name.
    const Case cases[] = {
        {"no repository there", QStringLiteral("file://") + path(QStringLiteral("missing.git")),
         "qx84rctl: push: could not reach file://"},
        {"a remote name DIR does not have", QStringLiteral("nosuchremote"),
         "qx84rctl: push: nosuchremote is no remote of "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const CtlRun r = backup(c.remote);
        ASSERT_TRUE(r.finished);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_FALSE(r.out.contains("push:")) << r.out.toStdString();
        ASSERT_EQ(r.errLines().size(), 1) << r.err.toStdString();
        EXPECT_EQ(r.errLines().front().toStdString().rfind(c.said, 0), 0u) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains("a later backup --push pushes what waits"));
        const auto m = metricsOf(metrics());
        EXPECT_EQ(m.at("qx84r_run_push_success{}"), 0);
        // The comparison is with the very first push, so in the second case the time has outlived
        // two failures in a row.
        EXPECT_EQ(m.at("qx84r_push_last_success_timestamp_seconds{}"), firstPush);
    }
}

// These are mistakes in the command line, told by exit code 2, where a push that fails while
// running gives 1.
TEST_F(Push, PushOnlyWithAHistoryAndARemote) {
    struct Case {
        QStringList args;
        const char* said;
    };
    // Each entry breaks one rule and is otherwise an ordinary call, so the message shows which
    // rule was applied.
    const Case cases[] = {
        {{"backup", "--to", path("d"), "--push", "origin", "a=/dev/null"},
         "--push needs --history DIR"},
        {{"backup", "--history", path("d"), "--push", "", "a=/dev/null"},
         "--push needs a remote of DIR or a URL"},
        {{"check", "--push", "origin"}, "--push does not apply to check"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const CtlRun r = qx84r::test::runCtl(c.args, 30s);
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_TRUE(r.err.contains(c.said)) << r.err.toStdString();
        // The folder d does not exist after any of them, so the arguments are refused before
        // anything is created.
        EXPECT_FALSE(QFileInfo::exists(path("d")));
    }
}

namespace {

// A port of 127.0.0.1 that was free a moment ago (0 when none was).
int freePort() {
    // Binding to port 0 lets the kernel pick a free port, and getsockname tells which. The socket
    // is closed before sshd starts, so another process can take the port in between, which is why
    // start() makes several attempts.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return 0;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The size is both input and output for getsockname: it gives the room available and comes
    // back as the length used.
    socklen_t size = sizeof address;
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0)
        port = ntohs(address.sin_port);
    ::close(fd);
    // The value is still 0 when the socket could not be bound or its address not read, and start()
    // takes that as no port.
    return port;
}

// A real OpenSSH server on 127.0.0.1, as the current user, that takes only
// the user key made here.
class SshServer {
public:
    explicit SshServer(const QString& dir) : dir_(dir) {}
    ~SshServer() {
        // The server is asked to end and gets 10 seconds before it is killed. The last wait
        // collects the process, so that none is running when the QProcess is destroyed.
        if (process_.state() != QProcess::NotRunning) {
            process_.terminate();
            if (!process_.waitForFinished(10000)) process_.kill();
            process_.waitForFinished(5000);
        }
    }
    SshServer(const SshServer&) = delete;
    SshServer& operator=(const SshServer&) = delete;

    // "" once it listens; else why it could not start.
    std::string start(const QString& authorizedKeys) {
        // The full path is needed, as sshd refuses to start when it is called by a relative name.
        const QString sshd = QStringLiteral("/usr/sbin/sshd");
        if (!QFileInfo(sshd).isExecutable())
            return "no /usr/sbin/sshd (./dev test installs openssh-server)";
        // As root, sshd wants its privilege separation folder.
        if (::geteuid() == 0 && !QFileInfo::exists(QStringLiteral("/run/sshd")))
            ::mkdir("/run/sshd", 0755);
        hostKey_ = dir_ + QStringLiteral("/host_ed25519");
        // The key is made once, before the attempts, so it stays the same whichever port is taken
        // in the end.
        if (runProgram("ssh-keygen", {"-q", "-t", "ed25519", "-N", "", "-f", hostKey_}).exitCode !=
            0)
            return "ssh-keygen could not make a host key";
        std::string why;
        // Three attempts, each on a new port, cover one that is taken between freePort() and sshd.
        // The reason returned is that of the last attempt.
        for (int attempt = 0; attempt < 3; ++attempt) {
            port_ = freePort();
            if (port_ == 0) return "no free port on 127.0.0.1";
            const QString config = dir_ + QStringLiteral("/sshd_config");
            QFile f(config);
            if (!f.open(QIODevice::WriteOnly)) return "could not write sshd_config";
            // StrictModes is off because sshd would otherwise check the owner and mode of the key
            // file and the folders above it, which a temporary directory may not satisfy. Root may
            // log in with a key, since the tests may run as root. The two paths are filled in by
            // one arg call, so a percent sign in the first is not taken as a place for the second.
            f.write(QStringLiteral("Port %1\nListenAddress 127.0.0.1\nHostKey %2\n"
                                   "PidFile none\nAuthorizedKeysFile %3\n"
                                   "PasswordAuthentication no\nKbdInteractiveAuthentication no\n"
                                   "UsePAM no\nStrictModes no\n"
                                   "PermitRootLogin prohibit-password\n")
                        .arg(port_)
                        .arg(hostKey_, authorizedKeys)
                        .toUtf8());
            f.close();
            // sshd -e logs to standard error; the waits below are on it.
            process_.setReadChannel(QProcess::StandardError);
            // With -D sshd stays in the foreground, so process_ is the server itself and the
            // destructor's terminate reaches it. As a daemon it would split off and outlive the
            // test.
            process_.start(sshd, {"-D", "-e", "-f", config});
            if (!process_.waitForStarted(10000)) return "sshd did not start";
            QByteArray said;
            const QDeadlineTimer deadline(30000);
            // The wait ends in one of three ways: the server listens, it has exited, as it does
            // when the port is taken, or 30 seconds are over. The output is collected in said
            // because the sentence may arrive in pieces.
            while (!said.contains("Server listening on") && process_.state() == QProcess::Running &&
                   !deadline.hasExpired()) {
                process_.waitForReadyRead(static_cast<int>(deadline.remainingTime()));
                said += process_.readAllStandardError();
            }
            if (said.contains("Server listening on")) return {};
            // A QProcess can be started again only when it is not running, so this attempt has to
            // be over before the next one.
            process_.kill();
            process_.waitForFinished(5000);
            why = "sshd did not listen: " + said.trimmed().toStdString();
        }
        return why;
    }

    int port() const { return port_; }
    QString hostKey() const { return hostKey_; }

    // "ssh-ed25519 SHA256:..." of the host key, as ssh-keygen -l shows it.
    std::string fingerprint() const {
        // ssh-keygen -l prints the key's size, its fingerprint, the comment and the type. Only the
        // second word is returned, and the callers put ssh-ed25519 before it themselves.
        const QList<QByteArray> words =
            runProgram("ssh-keygen", {"-l", "-f", hostKey_ + ".pub"}).out.trimmed().split(' ');
        return words.size() > 1 ? words[1].toStdString() : std::string();
    }

private:
    QString dir_;
    QString hostKey_;
    int port_ = 0;
    QProcess process_;
};

}  // namespace

// Adds a running sshd, a user key it accepts and a known_hosts file that trusts it, all inside the
// temporary directory. Where no server can be started the tests are skipped, not failed.
class PushOverSsh : public Push {
protected:
    void SetUp() override {
        // This has to come first, as it creates the .ssh folder the key is written to.
        Push::SetUp();
        ssh_ = path(QStringLiteral("home/.ssh"));
        ASSERT_EQ(
            runProgram("ssh-keygen", {"-q", "-t", "ed25519", "-N", "", "-f", ssh_ + "/id_ed25519"})
                .exitCode,
            0);
        server_ = std::make_unique<SshServer>(work_.path());
        // A public key file has the same one-line form as authorized_keys, so it serves as that
        // file unchanged.
        const std::string why = server_->start(ssh_ + "/id_ed25519.pub");
        if (!why.empty()) GTEST_SKIP() << "no OpenSSH server for the test: " << why;
        // The entry in known_hosts contains the port, so it can be written only once the server
        // has one.
        trust(server_->hostKey() + ".pub");
        central_ = bare(QStringLiteral("central.git"));
        url_ = QStringLiteral("ssh://%1@127.0.0.1:%2%3")
                   .arg(q(currentUser()))
                   .arg(server_->port())
                   .arg(central_);
    }

    // known_hosts holds the key of the file `pub` for the server, alone.
    void trust(const QString& pub, bool hashed = false) {
        // A public key file holds the type, the key and a comment. The first two are what
        // known_hosts needs after the host's name.
        const QList<QByteArray> words = fileBytes(pub).trimmed().split(' ');
        ASSERT_GE(words.size(), 2);
        QFile f(ssh_ + "/known_hosts");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("# throw-away keys of the test's server\n");
        // A port other than 22 is written as [host]:port in known_hosts. A bare address would not
        // match this server.
        f.write(QStringLiteral("[127.0.0.1]:%1 ").arg(server_->port()).toUtf8() + words[0] + ' ' +
                words[1] + '\n');
        f.close();
        // ssh-keygen -H rewrites the file in place with the names hashed and leaves the plain
        // version beside it with the ending .old.
        if (hashed) {
            ASSERT_EQ(runProgram("ssh-keygen", {"-H", "-f", ssh_ + "/known_hosts"}).exitCode, 0);
        }
    }

    // HOME is the test's, with its own ~/.ssh; no agent.
    EnvSet home_{"HOME", QFile::encodeName(work_.filePath(QStringLiteral("home")))};
    // Both variables are set while the fixture is constructed, so before SetUp starts any program.
    // The one for HOME can use work_ because the members of the base class are built first.
    EnvSet agent_{"SSH_AUTH_SOCK", std::nullopt};
    QString ssh_;
    std::unique_ptr<SshServer> server_;
    QString central_;
    QString url_;
};

// The same push is made with plain and then with hashed names in known_hosts, two forms that need
// different ways to find the server's entry.
TEST_F(PushOverSsh, AGoodPushArrivesAndGitReadsIt) {
    controller(4);
    for (const bool hashed : {false, true}) {
        SCOPED_TRACE(hashed ? "known_hosts with hashed names" : "known_hosts with plain names");
        trust(server_->hostKey() + ".pub", hashed);
        if (hashed) {
            // This proves that the names really were hashed, as the second pass would otherwise
            // repeat the first. The remark at the top of the file does not contain the address
            // either.
            ASSERT_FALSE(fileBytes(ssh_ + "/known_hosts").contains("127.0.0.1"));
            // The server already has the first pass's commit, so a change is needed for the second
            // push to carry something.
            changeController();
        }
        const CtlRun r = backup(url_);
        ASSERT_TRUE(r.finished);
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
        EXPECT_TRUE(r.err.isEmpty()) << r.err.toStdString();
        const std::string main = tip(history(), QStringLiteral("main"));
        EXPECT_EQ(outLines(r.out).back(), "push: refs/heads/main of " + url_.toStdString() +
                                              " is now " + main.substr(0, 7));
        EXPECT_EQ(tip(central_, QStringLiteral("main")), main);
        EXPECT_EQ(gitOut(central_, {"show", "main:a.txt"}), fileBytes(history() + "/a.txt"));
        EXPECT_EQ(runProgram("git", {"-C", central_, "fsck", "--strict", "--no-dangling"}).exitCode,
                  0);
        EXPECT_EQ(metricsOf(metrics()).at("qx84r_run_push_success{}"), 1);
    }
}

// Each case spoils known_hosts in another way and expects a message that fits it. All share one
// history and one server repository, so a commit that slipped through in any of them would show up
// in those that follow.
TEST_F(PushOverSsh, AnUnknownOrChangedHostKeyIsRefusedAndNothingArrives) {
    controller(5);
    // A key of the same type as the server's but not its own, so the entry differs in nothing but
    // the key.
    const QString otherKey = work_.filePath(QStringLiteral("other_ed25519"));
    ASSERT_EQ(runProgram("ssh-keygen", {"-q", "-t", "ed25519", "-N", "", "-f", otherKey}).exitCode,
              0);
    const std::string knownHosts = (ssh_ + "/known_hosts").toStdString();
    const std::string name = "[127.0.0.1]:" + std::to_string(server_->port());
    // The file is changed by prepare just before the backup of its case. Each one empties, removes
    // or rewrites it completely, so nothing is left over from the case before.
    struct Case {
        const char* what;
        std::function<void()> prepare;
        std::string said;
    };
    // An unknown host and a changed key get different messages, as the first may only need an
    // entry while the second may mean another machine answers. Both name the key the server
    // showed, so that it can be compared.
    const std::vector<Case> cases = {
        {"known_hosts without the server", [&] { QFile::resize(ssh_ + "/known_hosts", 0); },
         "the host key of " + name + " (ssh-ed25519 " + server_->fingerprint() + ") is not in " +
             knownHosts},
        {"no known_hosts at all", [&] { QFile::remove(ssh_ + "/known_hosts"); },
         "is not in " + knownHosts},
        {"known_hosts with another key for the server", [&] { trust(otherKey + ".pub"); },
         "the host key of " + name + " (ssh-ed25519 " + server_->fingerprint() +
             ") is not the one " + knownHosts + " holds for it (line 2)"},
        {"a hashed name with another key", [&] { trust(otherKey + ".pub", true); },
         ") is not the one " + knownHosts + " holds for it"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.prepare();
        const CtlRun r = backup(url_);
        ASSERT_TRUE(r.finished);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_FALSE(r.out.contains("push:")) << r.out.toStdString();
        ASSERT_EQ(r.errLines().size(), 1) << r.err.toStdString();
        EXPECT_EQ(r.err.toStdString().rfind(
                      "qx84rctl: push: could not reach " + url_.toStdString() + ": ", 0),
                  0u);
        EXPECT_NE(r.err.toStdString().find(c.said), std::string::npos) << r.err.toStdString();
        EXPECT_EQ(tip(central_, QStringLiteral("main")), "") << "nothing arrived";
        EXPECT_EQ(metricsOf(metrics()).at("qx84r_run_push_success{}"), 0);
        // The refusal concerns the push alone: the commit was made before it and waits in the
        // history.
        EXPECT_FALSE(tip(history(), QStringLiteral("main")).empty()) << "the commit is kept";
    }
}

// The way out differs from the earlier test of a diverged branch: there the server's branch is set
// back, here its commit is merged into the history and stays.
TEST_F(PushOverSsh, ANonFastForwardIsKeptAndPushedLater) {
    controller(6);
    {
        const CtlRun r = backup(url_);
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    }
    const std::string first = tip(history(), QStringLiteral("main"));
    // The stray commit goes in through the repository's path, without SSH, so only the backups use
    // the server.
    const std::string stray = strayCommitOn(central_);
    changeController();
    {
        const CtlRun r = backup(url_);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_TRUE(r.err.contains("as it is not a fast-forward")) << r.err.toStdString();
        EXPECT_FALSE(r.out.contains("push:")) << r.out.toStdString();
        EXPECT_EQ(tip(central_, QStringLiteral("main")), stray);
        EXPECT_EQ(tip(history(), QStringLiteral("main~1")), first);
    }
    // The stray commit merged into the history: main now follows the server's.
    gitOut(history(), {"-c", "user.name=t", "-c", "user.email=t@t", "pull", "-q", "--no-rebase",
                       "--no-edit", central_, "main"});
    // The merge has both sides as parents, so the server's commit is now an ancestor of main and
    // the push is a fast-forward.
    const std::string merged = tip(history(), QStringLiteral("main"));
    const CtlRun r = backup(url_);
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(outLines(r.out).back(),
              "push: refs/heads/main of " + url_.toStdString() + " is now " + merged.substr(0, 7));
    EXPECT_EQ(tip(central_, QStringLiteral("main")), merged);
    // The commit made by the other clone is still part of the server's main, so the push added to
    // it and did not replace it.
    EXPECT_EQ(gitOut(central_, {"merge-base", "--is-ancestor", q(stray), "main"}), "");
}

// The connection, the login and the transfer all work here, and the server turns the update down
// only at the end. A push judged by the transfer alone would be reported as done.
TEST_F(PushOverSsh, AServerThatDeclinesTheUpdateIsNotTakenAsPushed) {
    controller(7);
    const QString hook = central_ + "/hooks/pre-receive";
    {
        // The inner block closes the file before the hook is used. Until then its text may not be
        // written out, and Linux does not run a file that is still open for writing.
        QFile f(hook);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // A pre-receive hook runs once before any ref is changed, and an exit code other than 0
        // rejects the whole push. Git passes its words on to the client.
        f.write("#!/bin/sh\necho 'this server takes no backups today' >&2\nexit 1\n");
    }
    // Git passes over a hook that is not executable, and the push would then succeed.
    ASSERT_TRUE(
        QFile::setPermissions(hook, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    const CtlRun r = backup(url_);
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_FALSE(r.out.contains("push:")) << r.out.toStdString();
    // The message names the ref the server refused, which sets it apart from a server that could
    // not be reached.
    EXPECT_TRUE(r.err.contains("refused refs/heads/main")) << r.err.toStdString();
    EXPECT_EQ(tip(central_, QStringLiteral("main")), "");
    EXPECT_EQ(metricsOf(metrics()).at("qx84r_run_push_success{}"), 0);
}
