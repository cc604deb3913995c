// One device, one program, whatever name either gave it: the built qx84rctl
// on a pseudo-terminal held by another qx84rctl under another name, by a
// program known only from its lock file (in each format such files are
// written in), and the terminals that are not serial lines. The tests run as
// root here, which an exclusive open of a terminal does not keep out.
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QProcess>
#include <QTemporaryDir>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "FaultRun.h"
#include "SimHarness.h"
#include "io/ParameterFileIO.h"
#include "io/PortLock.h"

using namespace qx84r;
using namespace qx84r::test;

namespace {

// The lines a holding `read` sends before it waits in vain for the fourth reply.
const std::vector<std::string> kHolderLines{"S1R",  "S1R", "S400", "S401",
                                            "S402", "S1R", "S1R",  "S410"};

class PortLocks : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir_.isValid()); }
    void TearDown() override {
        // Only what still holds the test's own bytes: once the test's terminal
        // has gone, its number (and the lock file's name) may be another
        // program's, whose lock file stays.
        for (const auto& [file, bytes] : planted_)
            if (qx84r::test::readWholeFile(file) == bytes) ::unlink(file.c_str());
        for (pid_t pid : children_) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    }

    QString path(const QString& name) const { return dir_.filePath(name); }

    QString linkTo(const std::string& target, const QString& name) {
        const QString link = path(name);
        EXPECT_EQ(::symlink(target.c_str(), link.toLocal8Bit().constData()), 0);
        return link;
    }

    // A lock file in the folder the programs use, removed after the test.
    std::string plant(const std::string& name, const std::string& bytes) {
        const std::vector<std::string> folders = port_lock::lockFolders();
        if (folders.empty()) return {};
        const std::string file = folders.front() + "/" + name;
        planted_.emplace_back(file, bytes);
        const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        EXPECT_GE(fd, 0) << file;
        EXPECT_EQ(::write(fd, bytes.data(), bytes.size()), ssize_t(bytes.size()));
        ::close(fd);
        return file;
    }

    // A process that sleeps until the test ends; `inChild` runs before exec.
    pid_t sleeper(const std::function<void()>& inChild = {}) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            if (inChild) inChild();
            ::execlp("sleep", "sleep", "600", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        children_.push_back(pid);
        // Named "sleep" once it runs as that.
        for (int i = 0; i < 2000 && port_lock::programName(pid) != "sleep"; ++i) ::usleep(5000);
        EXPECT_EQ(port_lock::programName(pid), "sleep");
        return pid;
    }

    // The pid of a process that has ended.
    static pid_t endedPid() {
        const pid_t pid = ::fork();
        if (pid == 0) ::_exit(0);
        ::waitpid(pid, nullptr, 0);
        return pid;
    }

    std::unique_ptr<SimHarness> sim(const std::vector<std::string>& faults = {}) {
        const QString loaded = path(QStringLiteral("loaded.txt"));
        if (!QFile::exists(loaded))
            ParameterFileIO::save(loaded.toStdString(), sampleTable(SpeedUnit::Code));
        std::vector<std::string> args{"--no-pacing", "--load", loaded.toStdString()};
        args.insert(args.end(), faults.begin(), faults.end());
        return std::make_unique<SimHarness>(args);
    }

    QTemporaryDir dir_;
    std::vector<std::pair<std::string, std::string>> planted_;  // file, bytes
    std::vector<pid_t> children_;
};

std::string lockName(const std::string& pty) {
    return "LCK.." + pty.substr(std::strlen("/dev/")).replace(3, 1, "_");  // LCK..pts_7
}

std::string numbersLockName(const std::string& device) {
    struct stat st {};
    if (::stat(device.c_str(), &st) != 0) return {};
    char name[32];
    std::snprintf(name, sizeof name, "LCK.%03u.%03u", ::major(st.st_rdev), ::minor(st.st_rdev));
    return name;
}

std::string asciiPid(const char* format, long pid) {
    char text[64];
    std::snprintf(text, sizeof text, format, pid);
    return text;
}

std::string binaryPid(int pid) {
    return std::string(reinterpret_cast<const char*>(&pid), sizeof pid);
}

}  // namespace

// A qx84rctl that holds the device under one name keeps out a second under
// any other name, before the second sends a byte, and the message names
// the holder; the holder's read is undisturbed.
TEST_F(PortLocks, ADeviceHeldUnderOneNameIsRefusedUnderEveryOther) {
    const QString file = path(QStringLiteral("valid.txt"));
    ParameterFileIO::save(file.toStdString(), sampleTable(SpeedUnit::Code));
    const QString out = path(QStringLiteral("out.txt"));
    struct Row {
        const char* name;
        bool holderByLink;  // the holder opened the link, the others the device, or the reverse
    };
    for (const Row& row : {Row{"held by its own name", false}, Row{"held through a link", true}}) {
        SCOPED_TRACE(row.name);
        auto s = sim({"--silent-after", "3"});
        const std::string pty = s->port();
        const QString link = linkTo(pty, QStringLiteral("link-%1").arg(row.holderByLink));
        const QString linkOfLink =
            linkTo(link.toStdString(), QStringLiteral("link-of-link-%1").arg(row.holderByLink));
        QProcess holder;
        // Its silent controller keeps it waiting long enough for every
        // attempt below, also on a machine busy with other tests.
        holder.start(ctlPath(),
                     {"--port", row.holderByLink ? link : q(pty), "--timeout", "20000", "read"});
        ASSERT_TRUE(holder.waitForStarted(10000));
        ASSERT_TRUE(s->waitForLines(kHolderLines.size(), 15s));
        const std::string holderPid = "(pid " + std::to_string(holder.processId()) + ")";
        const QStringList names =
            row.holderByLink
                ? QStringList{q(pty), "/dev/../dev/" + q(pty).mid(5), linkOfLink}
                : QStringList{link, linkOfLink, q(pty).mid(5)};  // "pts/7" is taken too
        for (const QString& name : names) {
            for (const QStringList& attempt :
                 {QStringList{"read", "-o", out}, QStringList{"write", file}}) {
                SCOPED_TRACE(name.toStdString() + " " + attempt.front().toStdString());
                const CtlRun r = ctl(QStringList{"--port", name} << attempt);
                expectOneLineFailure(r, 1,
                                     {"the port is in use by qx84rctl " + holderPid,
                                      name.startsWith('/') ? name.toStdString() : pty});
                EXPECT_FALSE(QFile::exists(out));
            }
        }
        EXPECT_EQ(s->receivedLines(), kHolderLines) << "only the holder reached the controller";
        ASSERT_TRUE(holder.waitForFinished(60000));
        EXPECT_EQ(holder.exitCode(), 1);
        EXPECT_TRUE(holder.readAllStandardError().contains("no reply from the controller to S410"));
        const auto sent = s->receivedBeforeMark(10s);
        ASSERT_TRUE(sent);
        EXPECT_EQ(*sent, kHolderLines);
    }
}

// A backup of two controllers whose ports are one device under two names
// is refused as usage before anything is sent; when the same device is
// held by another qx84rctl, the backup's controller fails by name.
TEST_F(PortLocks, EveryReadOfABackupKeepsToOneProgramPerDevice) {
    auto s = sim({"--silent-after", "3"});
    const QString link = linkTo(s->port(), QStringLiteral("by-id-link"));
    QProcess holder;
    holder.start(ctlPath(), {"--port", q(s->port()), "--timeout", "8000", "read"});
    ASSERT_TRUE(holder.waitForStarted(10000));
    ASSERT_TRUE(s->waitForLines(kHolderLines.size(), 15s));
    const QString backups = path(QStringLiteral("backups"));
    ASSERT_TRUE(QDir().mkpath(backups));
    const CtlRun r = ctl({"backup", "--to", backups, "a=" + link});
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.exitCode, 1) << r.err.toStdString();
    const QByteArray said = r.out + r.err;
    EXPECT_TRUE(said.contains(QByteArray::fromStdString("the port is in use by qx84rctl (pid " +
                                                        std::to_string(holder.processId()) + ")")))
        << said.toStdString();
    EXPECT_FALSE(QFile::exists(backups + "/a.txt"));
    // Once the holder has let go of the port: its lines are all there is.
    ASSERT_TRUE(holder.waitForFinished(30000));
    const auto sent = s->receivedBeforeMark(10s);
    ASSERT_TRUE(sent);
    EXPECT_EQ(*sent, kHolderLines);
}

// Lock files of other programs, in every format they are written in: one
// of a running program keeps us out and stays; a stale one (its program has
// ended) is removed and the read goes ahead.
TEST_F(PortLocks, OtherProgramsLockFilesAreHonouredInEveryFormat) {
    if (port_lock::lockFolders().empty()) GTEST_SKIP() << "no lock folder on this system";
    const pid_t running = sleeper();
    const pid_t ended = endedPid();
    struct Format {
        const char* name;
        std::string (*bytes)(long pid);
    };
    const Format formats[] = {
        {"lockdev's %10d and a line end", [](long pid) { return asciiPid("%10d\n", pid); }},
        {"a plain number", [](long pid) { return asciiPid("%ld\n", pid); }},
        {"a number without a line end", [](long pid) { return asciiPid("%ld", pid); }},
        {"Qt's pid, program and host",
         [](long pid) { return asciiPid("%ld\nminicom\nsomehost\n", pid); }},
        {"a binary int", [](long pid) { return binaryPid(int(pid)); }},
    };
    for (const Format& format : formats) {
        auto s = sim();
        const std::string pty = s->port();
        const std::string names[] = {lockName(pty), "LCK.." + pty.substr(pty.rfind('/') + 1),
                                     numbersLockName(pty)};
        for (const std::string& name : names) {
            SCOPED_TRACE(std::string(format.name) + ", " + name);
            const std::string live = plant(name, format.bytes(running));
            const QString out = path(QStringLiteral("out.txt"));
            const auto sentBefore = s->receivedBeforeMark(10s);
            ASSERT_TRUE(sentBefore);
            const CtlRun held = ctl({"--port", q(pty), "read", "-o", out});
            expectOneLineFailure(
                held, 1, {"the port is in use by sleep (pid " + std::to_string(running) + ")"});
            // Nothing was sent: nothing came between the two marks.
            const auto sentAfter = s->receivedBeforeMark(10s);
            ASSERT_TRUE(sentAfter);
            std::vector<std::string> nothingMore = *sentBefore;
            nothingMore.push_back(SimHarness::kMark);
            EXPECT_EQ(*sentAfter, nothingMore);
            EXPECT_EQ(::access(live.c_str(), F_OK), 0) << "a live program's lock file stays";

            plant(name, format.bytes(ended));
            const CtlRun freed = ctl({"--port", q(pty), "read", "-o", out}, kReadBound);
            expectSuccess(freed);
            EXPECT_EQ(fileBytes(out), encoded(sampleTable(SpeedUnit::Code)));
            EXPECT_NE(::access(live.c_str(), F_OK), 0) << "the stale lock file is gone";
            ASSERT_TRUE(QFile::remove(out));
        }
    }
}

// A stale lock file that the user may not remove is named as what it is,
// with its owner, not as a program holding the port.
// What a lock file holds, in each program's form; a binary int whose bytes
// look like ASCII digits is still the int (a pid's high byte is a NUL).
TEST(LockFilePid, EachFormReadsAsThePidItHolds) {
    const auto binary = [](int pid) {
        return std::string(reinterpret_cast<const char*>(&pid), sizeof pid);
    };
    const struct {
        const char* name;
        std::string content;
        std::optional<long> pid;
    } cases[] = {
        {"lockdev's %10d", "      4242\n", 4242},
        {"a plain number", "4242\n", 4242},
        {"no line end", "4242", 4242},
        {"a CR LF", "4242\r\n", 4242},
        {"Qt's lines", "4242\nminicom\nsomehost\n", 4242},
        {"a binary int", binary(4242), 4242},
        {"a binary int that starts as \"5\\r\"", binary(0x0D35), 0x0D35},
        {"a binary int that starts as \"1\\n\"", binary(0x0A31), 0x0A31},
        {"a binary int that starts as \"12\"", binary(0x3231), 0x3231},
        {"a binary int that starts as \"7 \"", binary(0x2037), 0x2037},
        {"four digits and no NUL: ASCII", "1234", 1234},
        {"a binary zero", binary(0), std::nullopt},
        {"nothing", "", std::nullopt},
        {"a word", "busy\n", std::nullopt},
        {"eleven digits", "12345678901\n", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(port_lock::lockFilePid(c.content), c.pid);
    }
}

TEST_F(PortLocks, AStaleLockFileThatMayNotBeRemovedIsNamed) {
    const std::vector<std::string> folders = port_lock::lockFolders();
    struct stat folder {};
    if (folders.empty() || ::stat(folders.front().c_str(), &folder) != 0 ||
        (folder.st_mode & S_ISVTX) == 0)
        GTEST_SKIP() << "no lock folder that keeps each user's files to that user";
    if (::geteuid() != 0 || !canRunUnprivileged())
        GTEST_SKIP() << "needs root to plant a lock file that another user may not remove";
    auto s = sim();
    const std::string pty = s->port();
    ASSERT_EQ(::chmod(pty.c_str(), 0666), 0);
    const std::string file = plant(lockName(pty), asciiPid("%10d\n", endedPid()));
    const CtlRun r = ctlUnprivileged({"--port", q(pty), "read"});
    expectOneLineFailure(r, 1,
                         {"a stale lock file of a program that ended, owned by root: " + file});
    EXPECT_FALSE(r.err.contains("in use")) << r.err.toStdString();
    EXPECT_EQ(::access(file.c_str(), F_OK), 0);
    const auto sent = s->receivedBeforeMark(10s);
    ASSERT_TRUE(sent);
    EXPECT_EQ(*sent, std::vector<std::string>{});
}

// A terminal someone works in is not a serial line: /dev/tty, this
// program's own terminal under its own name, and the terminal of another
// session are refused before a byte is written to them.
TEST_F(PortLocks, TerminalsThatAreNotSerialLinesAreRefused) {
    int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);
    const std::string slave = ::ptsname(master);
    // Makes the terminal the controlling terminal of a new session.
    const auto takeTerminal = [slave] {
        ::setsid();
        const int fd = ::open(slave.c_str(), O_RDWR);
        if (fd >= 0) ::ioctl(fd, TIOCSCTTY, 0);
    };
    // Nothing may reach the terminal: its master end reads nothing.
    const auto nothingWritten = [master] {
        char byte;
        const int flags = ::fcntl(master, F_GETFL);
        ::fcntl(master, F_SETFL, flags | O_NONBLOCK);
        return ::read(master, &byte, 1) <= 0;
    };
    {
        SCOPED_TRACE("/dev/tty");
        const CtlRun r = ctl({"--port", "/dev/tty", "read"});
        expectOneLineFailure(r, 1, {"/dev/tty", "not a serial line"});
    }
    {
        SCOPED_TRACE("this program's own terminal by its name");
        const CtlRun r =
            runCtl({"--port", q(slave), "read"}, kFailBound, {}, {}, false, takeTerminal);
        expectOneLineFailure(r, 1, {"it is the terminal this program runs in, not a serial line"});
        EXPECT_TRUE(nothingWritten());
    }
    {
        SCOPED_TRACE("another session's terminal");
        const pid_t shell = sleeper(takeTerminal);
        // Waits until the sleeper has the terminal as its own.
        const auto hasTerminal = [&] {
            QFile stat(QStringLiteral("/proc/%1/stat").arg(shell));
            if (!stat.open(QIODevice::ReadOnly)) return false;
            const QList<QByteArray> fields = stat.readAll().split(')').last().trimmed().split(' ');
            return fields.size() > 4 && fields[4] != "0" && fields[0] != "Z";
        };
        for (int i = 0; i < 2000 && !hasTerminal(); ++i) ::usleep(5000);
        ASSERT_TRUE(hasTerminal());
        const CtlRun r = ctl({"--port", q(slave), "read"});
        expectOneLineFailure(
            r, 1,
            {"it is the terminal of sleep (pid " + std::to_string(shell) + "), not a serial line"});
        EXPECT_TRUE(nothingWritten());
    }
    ::close(master);
}

// A program that writes no lock file but locks the device itself (here
// flock(1), which holds the lock while its command runs: here cat, until
// its input is closed) keeps us out as
// root too, under any name, and is named from the system's table of locks.
TEST_F(PortLocks, AnAdvisoryLockOnTheDeviceKeepsUsOutUnderAnyName) {
    auto s = sim();
    const std::string pty = s->port();
    const QString link = linkTo(pty, QStringLiteral("link"));
    QProcess holder;
    holder.start(QStringLiteral("flock"), {"-o", q(pty), "cat"});
    ASSERT_TRUE(holder.waitForStarted(10000));
    const auto device = port_lock::resolve(pty);
    ASSERT_TRUE(device);
    // Waits until the lock is taken.
    for (int i = 0; i < 2000 && !port_lock::flockHolder(*device); ++i) ::usleep(5000);
    const auto held = port_lock::flockHolder(*device);
    ASSERT_TRUE(held);
    EXPECT_EQ(held->pid, holder.processId());
    for (const QString& name : {q(pty), link}) {
        SCOPED_TRACE(name.toStdString());
        const CtlRun r = ctl({"--port", name, "read"});
        expectOneLineFailure(
            r, 1, {"the port is in use by flock (pid " + std::to_string(holder.processId()) + ")"});
    }
    // An advisory lock keeps no one from the device itself: the mark gets in.
    const auto sent = s->receivedBeforeMark(10s);
    ASSERT_TRUE(sent);
    EXPECT_EQ(*sent, std::vector<std::string>{});
    holder.closeWriteChannel();
    EXPECT_TRUE(holder.waitForFinished(10000));
    EXPECT_FALSE(port_lock::flockHolder(*device));
}
