/*
 * Runs the simulator as a child process and reports the lines it has received. The constructor
 * spawns it with pipes on stdin and stdout, takes the terminal's path from its first output line,
 * and enters the object in a set shared by all harnesses. Questions about received lines read the
 * simulator's log afresh, so waiting for them is polling. The destructor, a failed start and the
 * exit handler all stop the child through shutDown(), which also removes the log's directory.
 */
#include "SimHarness.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>

#include "link/Deadline.h"

extern char** environ;

namespace qx84r::test {

namespace {

using std::chrono::milliseconds;

constexpr milliseconds kStartTimeout{10000};
// How long SIGTERM is given before shutDown() turns to SIGKILL.
constexpr milliseconds kStopTimeout{3000};
constexpr milliseconds kPollStep{2};

std::string systemError(const std::string& what) {
    return what + ": " + std::strerror(errno);
}

// Harnesses still alive when the test program calls exit() (a Qt Test
// binary may) are stopped then, so no simulator or log stays behind.
std::mutex& liveMutex() {
    // Never deleted, so it can still be used while static objects are being destroyed at exit; the
    // same holds for the set below.
    static std::mutex* m = new std::mutex;
    return *m;
}
std::set<SimHarness*>& live() {
    static auto* s = new std::set<SimHarness*>;
    return *s;
}

}  // namespace

void SimHarness::stopAllAtExit() {
    std::set<SimHarness*> remaining;
    {
        std::lock_guard lock(liveMutex());
        // Emptied under the lock but stopped after it is released, so the waits do not hold the
        // mutex.
        remaining.swap(live());
    }
    for (SimHarness* h : remaining) h->shutDown();
}

std::string SimHarness::simulatorPath() {
    // A directory set in the environment goes before the path compiled in; an empty value counts
    // as unset.
    if (const char* dir = std::getenv("QX84R_BIN_DIR"); dir != nullptr && *dir != '\0')
        return std::string(dir) + "/qx84r-sim";
    return QX84R_SIM_PATH;
}

SimHarness::SimHarness(std::vector<std::string> extraArgs) {
    static std::once_flag registered;
    std::call_once(registered, [] { std::atexit(&SimHarness::stopAllAtExit); });
    dir_.emplace("qx84r-sim");
    logPath_ = dir_->file("received.log");

    int in[2] = {-1, -1};
    int out[2] = {-1, -1};
    // O_CLOEXEC leaves the child just the two copies made by dup2 below. If it also inherited
    // in[1], it would hold its own stdin open and not see the harness close it.
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0)
        throw std::runtime_error(systemError("pipe"));

    const std::string program = simulatorPath();
    std::vector<std::string> args = {program, "--log", logPath_};
    args.insert(args.end(), extraArgs.begin(), extraArgs.end());
    std::vector<char*> argv;
    // These pointers lead into the strings of `args`, which must stay unchanged until the spawn.
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    // posix_spawn returns the error number instead of setting errno, hence strerror(rc) below.
    const int rc = ::posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    stdinFd_ = in[1];  // held open: the simulator ends when it closes
    if (rc != 0) {
        ::close(out[0]);
        ::close(stdinFd_);
        dir_.reset();
        pid_ = -1;
        throw std::runtime_error("could not start " + program + ": " + std::strerror(rc));
    }

    // The first line of stdout is the terminal's path.
    std::string first;
    // One deadline covers the whole loop: each poll gets just the time left, however many pieces
    // the line arrives in.
    const Deadline deadline = Deadline::in(kStartTimeout);
    std::string failure;
    for (;;) {
        if (auto nl = first.find('\n'); nl != std::string::npos) {
            port_ = first.substr(0, nl);
            break;
        }
        pollfd fd{out[0], POLLIN, 0};
        const int left = deadline.remainingMs();
        if (left == 0) {
            failure = program + " did not name its terminal within 10 s";
            break;
        }
        if (::poll(&fd, 1, left) < 0 && errno != EINTR) {
            failure = systemError("poll");
            break;
        }
        // The poll timed out or was interrupted; the next round checks the deadline.
        if (fd.revents == 0) continue;
        char buffer[256];
        const ssize_t n = ::read(out[0], buffer, sizeof buffer);
        if (n > 0) {
            first.append(buffer, static_cast<size_t>(n));
        } else if (n == 0 || errno != EINTR) {
            // End of output is seen here because the parent closed its own copy of out[1] after
            // the spawn.
            failure = program + " ended before naming its terminal (see its messages above)";
            break;
        }
    }
    ::close(out[0]);
    if (!failure.empty() || port_.empty()) {
        if (failure.empty()) failure = program + " printed an empty first line";
        // No destructor runs for a constructor that throws, so the child and the directory are
        // cleared away here.
        shutDown();
        throw std::runtime_error(failure);
    }
    // Entered only after a successful start, so the exit handler does not meet a half-built
    // harness.
    std::lock_guard lock(liveMutex());
    live().insert(this);
}

SimHarness::~SimHarness() {
    {
        std::lock_guard lock(liveMutex());
        // Taken out first, so that stopAllAtExit() is not left with a pointer to a destroyed
        // object.
        live().erase(this);
    }
    shutDown();
}

void SimHarness::shutDown() {
    if (pid_ > 0 && !exited_) {
        ::kill(pid_, SIGTERM);
        if (!waitForExit(kStopTimeout)) {
            ::kill(pid_, SIGKILL);
            reap(true);
        }
    }
    if (stdinFd_ >= 0) {
        ::close(stdinFd_);
        stdinFd_ = -1;
    }
    dir_.reset();
    // With pid_ and stdinFd_ at -1 and dir_ empty, a second call does nothing, as when a
    // destructor follows the exit handler.
    pid_ = -1;
}

void SimHarness::reap(bool block) {
    if (pid_ <= 0 || exited_) return;
    int status = 0;
    pid_t r;
    do {
        r = ::waitpid(pid_, &status, block ? 0 : WNOHANG);
    } while (r < 0 && errno == EINTR);
    // ECHILD means there is no such child left to wait for; it counts as ended, or waitForExit()
    // would run to its timeout. A result of 0 means it still runs.
    if (r == pid_ || (r < 0 && errno == ECHILD)) exited_ = true;
}

bool SimHarness::running() {
    reap(false);
    return pid_ > 0 && !exited_;
}

bool SimHarness::waitForExit(milliseconds timeout) {
    const Deadline deadline = Deadline::in(timeout);
    for (;;) {
        // Checked before the deadline, so even a zero timeout gets one look.
        if (!running()) return true;
        if (deadline.expired()) return false;
        std::this_thread::sleep_for(kPollStep);
    }
}

std::vector<std::pair<double, std::string>> SimHarness::receivedTimed() const {
    std::vector<std::pair<double, std::string>> lines;
    std::ifstream in(logPath_, std::ios::binary);
    std::string entry;
    while (std::getline(in, entry)) {
        // Only the first space splits: "1.250 A B" gives the time 1.25 and the text "A B".
        const size_t space = entry.find(' ');
        if (space == std::string::npos) continue;  // a line still being written
        lines.emplace_back(std::strtod(entry.substr(0, space).c_str(), nullptr),
                           entry.substr(space + 1));
    }
    return lines;
}

std::vector<std::string> SimHarness::receivedLines() const {
    std::vector<std::string> lines;
    for (auto& [time, text] : receivedTimed()) lines.push_back(std::move(text));
    return lines;
}

bool SimHarness::waitForLines(size_t n, milliseconds timeout) const {
    const Deadline deadline = Deadline::in(timeout);
    for (;;) {
        if (receivedTimed().size() >= n) return true;
        if (deadline.expired()) return false;
        std::this_thread::sleep_for(kPollStep);
    }
}

// Writes kMark to the terminal as a line of its own and waits for it in the log; what stands ahead
// of it was received earlier. Gives nullopt when the terminal cannot be opened, the write falls
// short or the time runs out.
std::optional<std::vector<std::string>> SimHarness::receivedBeforeMark(milliseconds timeout) const {
    const auto marksIn = [](const std::vector<std::string>& lines) {
        return std::count(lines.begin(), lines.end(), std::string(kMark));
    };
    // Marks of earlier calls stay in the log: this one is the next.
    const auto earlier = marksIn(receivedLines());
    // O_NOCTTY keeps the terminal from becoming the test's controlling one, and O_NONBLOCK keeps
    // the write from blocking.
    const int fd = ::open(port_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    const std::string line = std::string(kMark) + "\r\n";
    const bool written = ::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
    const Deadline deadline = Deadline::in(timeout);
    std::optional<std::vector<std::string>> before;
    while (written) {
        std::vector<std::string> lines = receivedLines();
        if (marksIn(lines) > earlier) {
            // Cuts at the last mark: for A, mark, B, mark, base() points past index 3, and less 1
            // leaves three lines: A, mark, B. Marks of earlier calls thus stay in the result.
            lines.resize(static_cast<size_t>(
                std::find(lines.rbegin(), lines.rend(), std::string(kMark)).base() - lines.begin() -
                1));
            before = std::move(lines);
            break;
        }
        if (deadline.expired()) break;
        std::this_thread::sleep_for(kPollStep);
    }
    ::close(fd);
    return before;
}

}  // namespace qx84r::test
