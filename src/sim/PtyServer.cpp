/*
 * Plays the controller on a pseudo-terminal with one loop in run() that sends what is due, sleeps
 * in ppoll and takes in what arrived. Received bytes gather in line_ until CR LF; onLine then asks
 * the model for an answer, and schedule() queues it in out_ with a due time. flushDue() writes it
 * in a later round, once that time has come. Stop signals are let in during ppoll, and the loop
 * condition sees them afterwards.
 */
#include "sim/PtyServer.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/prctl.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "protocol/ControllerProtocol.h"

namespace qx84r::sim {
namespace {

using std::chrono::milliseconds;
using std::chrono::nanoseconds;

using ControllerProtocol::kByteTime;
// Gaps between the pieces of a reply sent apart on purpose.
constexpr nanoseconds kSplitByteGap = milliseconds(3);
constexpr nanoseconds kSplitCrLfGap = milliseconds(20);
// A line that has not ended after this many bytes is taken as noise.
constexpr std::size_t kMaxLineLength = 4096;

volatile sig_atomic_t gStopSignal = 0;
void onStopSignal(int signal) {
    gStopSignal = signal;
}

timespec toTimespec(nanoseconds d) {
    // ppoll rejects a negative timeout, so a span below zero becomes no wait at all. 20 ms gives
    // tv_sec 0 and tv_nsec 20,000,000.
    if (d < nanoseconds::zero()) d = nanoseconds::zero();
    timespec ts{};
    ts.tv_sec = static_cast<time_t>(d.count() / 1'000'000'000);
    ts.tv_nsec = static_cast<long>(d.count() % 1'000'000'000);
    return ts;
}

}  // namespace

// A note on stderr. When stderr is a pipe that nobody reads (a launcher that
// only wanted the first line of stdout), notes are dropped instead of
// blocking the controller once the pipe is full.
void Server::note(const std::string& text) {
    const std::string entry = "qx84r-sim: " + text + "\n";
    pollfd fd{STDERR_FILENO, POLLOUT, 0};
    // Timeout 0 only asks whether stderr can take bytes at this moment; if not, the note is lost.
    if (::poll(&fd, 1, 0) != 1 || !(fd.revents & POLLOUT)) return;
    [[maybe_unused]] const ssize_t n = ::write(STDERR_FILENO, entry.data(), entry.size());
}

void Server::openTerminal() {
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) {
        note(std::string("could not create a pseudo-terminal: ") + std::strerror(errno));
        std::exit(1);
    }
    ::fcntl(master_, F_SETFD, FD_CLOEXEC);
    ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
    const char* name = ptsname(master_);
    if (name == nullptr) {
        note(std::string("could not name the pseudo-terminal: ") + std::strerror(errno));
        std::exit(1);
    }
    // Holding the far end open ourselves keeps the terminal alive while a
    // client closes and reopens it; raw mode passes CR and LF unchanged.
    slave_ = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    termios tio{};
    if (slave_ < 0 || ::tcgetattr(slave_, &tio) != 0) {
        note(std::string("could not open ") + name + ": " + std::strerror(errno));
        std::exit(1);
    }
    ::cfmakeraw(&tio);
    tio.c_cflag |= CLOCAL | CREAD;
    ::cfsetispeed(&tio, B9600);
    ::cfsetospeed(&tio, B9600);
    if (::tcsetattr(slave_, TCSANOW, &tio) != 0) {
        note(std::string("could not set raw mode on ") + name + ": " + std::strerror(errno));
        std::exit(1);
    }
    // Printed only once raw mode is set, so a client that opens the path at once finds the line
    // ready. The flush matters when stdout is a pipe, where the text would otherwise stay in the
    // buffer.
    std::printf("%s\n", name);
    std::fflush(stdout);
}

void Server::openLog() {
    if (options_.logFile.empty()) return;
    log_ = ::open(options_.logFile.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (log_ < 0) {
        note("could not open the log " + options_.logFile + ": " + std::strerror(errno));
        std::exit(2);
    }
}

void Server::logLine(const std::string& line, Clock::time_point at) {
    if (log_ < 0) return;
    const double seconds = std::chrono::duration<double>(at - start_).count();
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%.6f ", seconds);
    const std::string entry = stamp + escapeLine(line) + "\n";
    if (::write(log_, entry.data(), entry.size()) != static_cast<ssize_t>(entry.size()))
        note("could not write the log " + options_.logFile + ": " + std::strerror(errno));
}

void Server::onInput(const char* data, std::size_t size, Clock::time_point now) {
    for (std::size_t i = 0; i < size && !hangUp_; ++i) {
        if (line_.empty()) lineStart_ = now;
        line_ += data[i];
        // Only CR directly followed by LF ends a line. A lone CR or LF stays in the line as data,
        // and the pair may be spread over two reads, since line_ lives on between calls.
        if (line_.size() >= 2 && line_[line_.size() - 2] == '\r' && line_.back() == '\n') {
            line_.resize(line_.size() - 2);
            const std::string line = std::move(line_);
            line_.clear();
            onLine(line, lineStart_, now);
        } else if (line_.size() > kMaxLineLength) {
            note("dropped " + std::to_string(line_.size()) + " bytes without CR LF");
            logLine(line_, now);
            line_.clear();
        }
    }
}

void Server::onLine(const std::string& line, Clock::time_point firstByte, Clock::time_point now) {
    logLine(line, now);
    ++linesReceived_;
    // With hangupAfter 3 the third line is logged and counted but never answered, and replies
    // still queued in out_ go unsent because run() returns.
    if (options_.hangupAfter && linesReceived_ >= *options_.hangupAfter) {
        note("hanging up after " + std::to_string(linesReceived_) +
             (linesReceived_ == 1 ? " line" : " lines") + ", as asked");
        hangUp_ = true;
        return;
    }

    const auto lineBytes = static_cast<long>(line.size() + 2);
    Clock::time_point received = now;
    if (options_.pacing) {
        // The line counts as received when its last byte would have crossed the modelled wire. 3
        // characters plus CR LF take 5 byte times: begun at 0 with the wire busy until 10, they
        // end at 15, or at `now` if that is later.
        received = std::max(std::max(firstByte, rxFree_) + lineBytes * kByteTime, now);
        rxFree_ = received;
    }

    // Compares the start of the line. The empty test is needed because an empty prefix would match
    // every line. The model does not see a matching line, so its state stays as it was.
    if (!options_.ignoreWrites.empty() && line.rfind(options_.ignoreWrites, 0) == 0) {
        note("not taking \"" + escapeLine(line) + "\" (--ignore-writes)");
        return;
    }
    const Outcome outcome = model_.handle(line);
    using Kind = Outcome::Kind;
    if (outcome.kind == Kind::Unknown || outcome.kind == Kind::Ignored) {
        note("no answer to \"" + escapeLine(line) + "\": " + outcome.note);
        return;
    }
    if (outcome.kind != Kind::Reply) return;

    // Counts replies, not lines: with silentAfter 2 the first two reads are answered. replies_
    // stops growing after that, so the silence lasts.
    if (options_.silentAfter && replies_ >= *options_.silentAfter) {
        note("not answering \"" + escapeLine(line) + "\" (--silent-after)");
        return;
    }
    std::string reply = outcome.reply;
    if (options_.garbleAfter && replies_ >= *options_.garbleAfter) reply = "?ZZ\r\n";
    ++replies_;
    reply += options_.trailing;

    Clock::time_point due = received;
    if (options_.pacing) {
        // A reply is due when its last byte would have arrived: 5 bytes for a line received at 15,
        // with the send wire free since 12, are due at 20 byte times. replyDelay is left out of
        // txFree_, so it does not add up over queued replies.
        due = std::max(received, txFree_) + static_cast<long>(reply.size()) * kByteTime;
        txFree_ = due;
    }
    schedule(std::move(reply), due + options_.replyDelay);
}

void Server::schedule(std::string reply, Clock::time_point due) {
    // Pieces leave in order even when a split reply is still going out.
    if (!out_.empty()) due = std::max(due, out_.back().due);
    if (options_.splitBytes) {
        // Bytes leave 3 ms apart, so the last of 5 is due 12 ms after the first.
        for (char c : reply) {
            out_.push_back({due, std::string(1, c)});
            due += kSplitByteGap;
        }
    } else if (options_.splitCrLf) {
        // Cuts between CR and LF. In ?ZZ CR LF the pair is found at 3, so the first piece is the 4
        // bytes up to and including CR, and the second is LF with any trailing text.
        const std::size_t lf = reply.find("\r\n") + 1;
        out_.push_back({due, reply.substr(0, lf)});
        out_.push_back({due + kSplitCrLfGap, reply.substr(lf)});
    } else {
        out_.push_back({due, std::move(reply)});
    }
}

// Sends from the front while pieces are due. A partial write leaves the piece in place and moves
// outOffset_, so no byte is sent twice or skipped; blocked_ then makes run() ask for POLLOUT.
bool Server::flushDue(Clock::time_point now) {
    blocked_ = false;
    while (!out_.empty() && out_.front().due <= now) {
        const std::string& bytes = out_.front().bytes;
        const ssize_t n = ::write(master_, bytes.data() + outOffset_, bytes.size() - outOffset_);
        if (n < 0) {
            if (errno == EINTR) continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                blocked_ = true;
                return true;
            }
            note(std::string("could not write to the terminal: ") + std::strerror(errno));
            return false;
        }
        outOffset_ += static_cast<std::size_t>(n);
        if (outOffset_ < bytes.size()) {
            blocked_ = true;
            return true;
        }
        out_.pop_front();
        outOffset_ = 0;
    }
    return true;
}

int Server::run() {
    // A launcher holds a pipe to stdin and closes it to end the simulator.
    // A terminal is left alone: started with "&" from an interactive shell,
    // a read from it would stop the simulator (SIGTTIN) as soon as anything
    // is typed at the prompt.
    struct stat st {};
    watchStdin_ = ::fstat(STDIN_FILENO, &st) == 0 && (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode));

    sigset_t stopSignals, waitMask;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGHUP);
    // Blocked from here on, so a signal that comes between the loop's test and ppoll stays pending
    // and interrupts ppoll, instead of going unnoticed until the next event.
    sigprocmask(SIG_BLOCK, &stopSignals, &waitMask);
    sigdelset(&waitMask, SIGTERM);
    sigdelset(&waitMask, SIGINT);
    sigdelset(&waitMask, SIGHUP);
    struct sigaction sa {};
    sa.sa_handler = onStopSignal;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGHUP, &sa, nullptr);
    ::signal(SIGPIPE, SIG_IGN);
#ifdef __linux__
    ::prctl(PR_SET_TIMERSLACK, 1UL);  // wake up on time for the line pacing
#endif

    // The log comes first: if it cannot be opened, the process ends before a client is given a
    // path.
    openLog();
    openTerminal();
    lastInput_ = Clock::now();

    char buffer[4096];
    while (gStopSignal == 0) {
        Clock::time_point now = Clock::now();
        if (!flushDue(now)) return 1;

        std::optional<Clock::time_point> wake;
        // While blocked, the front piece is already overdue; using its time here would make ppoll
        // return at once, over and over. POLLOUT does the waking instead.
        if (!out_.empty() && !blocked_) wake = out_.front().due;
        if (options_.exitAfterIdle) {
            const Clock::time_point idleEnd = lastInput_ + *options_.exitAfterIdle;
            if (now >= idleEnd) {
                note(
                    "exiting after " +
                    std::to_string(std::chrono::duration<double>(*options_.exitAfterIdle).count()) +
                    " s without input");
                return 0;
            }
            wake = wake ? std::min(*wake, idleEnd) : idleEnd;
        }

        pollfd fds[2] = {{master_, static_cast<short>(POLLIN | (blocked_ ? POLLOUT : 0)), 0},
                         {STDIN_FILENO, POLLIN, 0}};
        const nfds_t count = watchStdin_ ? 2 : 1;
        timespec timeout{};
        if (wake) timeout = toTimespec(*wake - now);
        const int ready = ::ppoll(fds, count, wake ? &timeout : nullptr, &waitMask);
        if (ready < 0) {
            if (errno == EINTR) continue;
            note(std::string("poll failed: ") + std::strerror(errno));
            return 1;
        }
        now = Clock::now();
        if (fds[0].revents & POLLIN) {
            const ssize_t n = ::read(master_, buffer, sizeof buffer);
            if (n > 0) {
                lastInput_ = now;
                onInput(buffer, static_cast<std::size_t>(n), now);
                if (hangUp_) {
                    ::close(master_);
                    ::close(slave_);
                    return 0;
                }
            } else if (n < 0 && errno != EAGAIN && errno != EINTR && errno != EIO) {
                note(std::string("could not read the terminal: ") + std::strerror(errno));
                return 1;
            }
        }
        if (watchStdin_ && (fds[1].revents & (POLLIN | POLLHUP | POLLERR))) {
            const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
            // End of file ends the simulator. Bytes from the launcher are read only to empty the
            // pipe, or ppoll would keep reporting them.
            if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) return 0;
        }
    }
    return 0;
}

}  // namespace qx84r::sim
