/*
 * Runs the simulated controller as a single loop over a channel. Input bytes are gathered into
 * lines, each line goes to the model, and its reply is queued with a due time that imitates the
 * serial line. Each pass of the loop sends what is due, then sleeps until the next due time, the
 * idle limit or channel activity. The faults asked for in the options are applied between the
 * model and the queue, or before the model sees the line.
 */
#include "sim/Server.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <stdexcept>
#ifndef _WIN32
#include <poll.h>
#include <unistd.h>
#endif

#include "protocol/ControllerProtocol.h"
#include "table/Text.h"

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

}  // namespace

void note(const std::string& text) {
    const std::string entry = "qx84r-sim: " + text + "\n";
#ifndef _WIN32
    pollfd fd{STDERR_FILENO, POLLOUT, 0};
    // A timeout of zero makes poll return at once. POLLOUT is tested as well because poll also
    // counts a descriptor that only reports an error.
    if (::poll(&fd, 1, 0) != 1 || !(fd.revents & POLLOUT)) return;
    [[maybe_unused]] const ssize_t n = ::write(STDERR_FILENO, entry.data(), entry.size());
#else
    // The launcher (qx84r, qx84rctl) reads the pipe as long as it runs.
    std::fwrite(entry.data(), 1, entry.size(), stderr);
    std::fflush(stderr);
#endif
}

Server::~Server() {
    if (log_) std::fclose(log_);
}

void Server::openLog() {
    if (options_.logFile.empty()) return;
    // Opened for appending, so entries of earlier runs stay.
    log_ = std::fopen(options_.logFile.c_str(), "ab");
    if (!log_) {
        throw StartError("could not open the log " + options_.logFile + ": " +
                         std::strerror(errno));
    }
}

// Times are seconds since the Server was constructed. Escaping keeps control bytes in a line from
// breaking the log's one entry per line.
void Server::logLine(const std::string& line, Clock::time_point at) {
    if (!log_) return;
    const double seconds = std::chrono::duration<double>(at - start_).count();
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%.6f ", seconds);
    const std::string entry = stamp + escapeBytes(line, Escape::Received) + "\n";
    // Each line whole and at once, for whoever watches the log.
    if (std::fwrite(entry.data(), 1, entry.size(), log_) != entry.size() || std::fflush(log_) != 0)
        note("could not write the log " + options_.logFile + ": " + std::strerror(errno));
}

// line_ lives on between calls, so a CR LF split over two reads still ends the line. A lone CR or
// LF is kept as part of the line. Once a hang-up is due, the remaining bytes of the block are
// dropped.
void Server::onInput(const char* data, std::size_t size, Clock::time_point now) {
    for (std::size_t i = 0; i < size && !hangUp_; ++i) {
        if (line_.empty()) lineStart_ = now;
        line_ += data[i];
        if (line_.size() >= 2 && line_[line_.size() - 2] == '\r' && line_.back() == '\n') {
            line_.resize(line_.size() - 2);
            const std::string line = std::move(line_);
            // A moved-from string has unspecified contents, so it is cleared before the next line
            // starts.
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
    // Tested before the model is asked: with a limit of 2 the second line is logged, but neither
    // carried out nor answered.
    if (options_.hangupAfter && linesReceived_ >= *options_.hangupAfter) {
        note("hanging up after " + std::to_string(linesReceived_) +
             (linesReceived_ == 1 ? " line" : " lines") + ", as asked");
        hangUp_ = true;
        return;
    }

    const auto lineBytes = static_cast<long>(line.size() + 2);
    Clock::time_point received = now;
    if (options_.pacing) {
        // The line is complete once its bytes, CR LF included, have had their time on the wire,
        // counted from its first byte or from the end of the previous line, whichever is later.
        // "S43A" takes six byte times. It is never taken as complete before it has really arrived.
        received = std::max(std::max(firstByte, rxFree_) + lineBytes * kByteTime, now);
        rxFree_ = received;
    }

    // rfind with position 0 is a prefix test. An empty prefix would match every line, hence the
    // test for empty.
    if (!options_.ignoreWrites.empty() && line.rfind(options_.ignoreWrites, 0) == 0) {
        note("not taking \"" + escapeBytes(line, Escape::Received) + "\" (--ignore-writes)");
        return;
    }
    const Outcome outcome = model_.handle(line);
    using Kind = Outcome::Kind;
    if (outcome.kind == Kind::Unknown || outcome.kind == Kind::Ignored) {
        note("no answer to \"" + escapeBytes(line, Escape::Received) + "\": " + outcome.note);
        return;
    }
    if (outcome.kind != Kind::Reply) return;

    // replies_ counts the replies already queued: with a limit of 3, three commands are answered
    // and later ones are not. The count then stands still, so the silence lasts.
    if (options_.silentAfter && replies_ >= *options_.silentAfter) {
        note("not answering \"" + escapeBytes(line, Escape::Received) + "\" (--silent-after)");
        return;
    }
    std::string reply = outcome.reply;
    if (options_.garbleAfter && replies_ >= *options_.garbleAfter) reply = "?ZZ\r\n";
    ++replies_;
    // Drops just the LF. This runs after garbling and before the trailing text is added, so a
    // garbled reply loses its LF too.
    if (options_.crOnly && reply.size() >= 2 && reply.compare(reply.size() - 2, 2, "\r\n") == 0)
        reply.pop_back();
    reply += options_.trailing;

    Clock::time_point due = received;
    if (options_.pacing) {
        // A reply starts when the command is in and the previous reply is out, and is due when its
        // last byte would have arrived, trailing text included.
        due = std::max(received, txFree_) + static_cast<long>(reply.size()) * kByteTime;
        txFree_ = due;
    }
    // The extra delay is not part of txFree_, so it shifts each reply without adding up over
    // queued ones.
    schedule(std::move(reply), due + options_.replyDelay);
}

void Server::schedule(std::string reply, Clock::time_point due) {
    // Pieces leave in order even when a split reply is still going out.
    if (!out_.empty()) due = std::max(due, out_.back().due);
    if (options_.splitBytes) {
        // One piece per byte: "=23" with CR LF leaves as five pieces, due 0, 3, 6, 9 and 12 ms
        // after the first.
        for (char c : reply) {
            out_.push_back({due, std::string(1, c)});
            due += kSplitByteGap;
        }
    } else if (options_.splitCrLf) {
        // The split falls between CR and LF: in "=23" plus CR LF the CR is at 3, so the first
        // piece is the four bytes up to and including the CR.
        const std::size_t lf = reply.find("\r\n") + 1;
        out_.push_back({due, reply.substr(0, lf)});
        out_.push_back({due + kSplitCrLfGap, reply.substr(lf)});
    } else {
        out_.push_back({due, std::move(reply)});
    }
}

// After a partial write outOffset_ marks where to go on, and blocked_ makes the next wait ask for
// output room. The piece stays at the front, so the byte order holds.
void Server::flushDue(Clock::time_point now) {
    blocked_ = false;
    while (!out_.empty() && out_.front().due <= now) {
        const std::string& bytes = out_.front().bytes;
        const std::size_t n = channel_->write(bytes.data() + outOffset_, bytes.size() - outOffset_);
        outOffset_ += n;
        if (outOffset_ < bytes.size()) {
            blocked_ = true;
            return;
        }
        out_.pop_front();
        outOffset_ = 0;
    }
}

// The model and the counters for received lines and replies are left alone, so the limits of the
// faults count across clients.
void Server::startOver() {
    line_.clear();
    out_.clear();
    outOffset_ = 0;
    blocked_ = false;
    rxFree_ = txFree_ = Clock::time_point{};
}

int Server::run() {
    // Outside the try block, so a StartError reaches the caller instead of becoming exit code 1.
    openLog();
    try {
        const std::string name = channel_->open();
        std::printf("%s\n", name.c_str());
        // Stdout is usually fully buffered when it is a pipe; without the flush a launcher would
        // wait for the name in vain.
        std::fflush(stdout);
    } catch (const std::exception& e) {
        note(e.what());
        return 1;
    }
    lastInput_ = Clock::now();

    char buffer[4096];
    try {
        for (;;) {
            Clock::time_point now = Clock::now();
            flushDue(now);

            std::optional<Clock::time_point> wake;
            // A blocked piece is already due, so waking for it would make the loop spin; the wait
            // watches for output room instead.
            if (!out_.empty() && !blocked_) wake = out_.front().due;
            if (options_.exitAfterIdle) {
                const Clock::time_point idleEnd = lastInput_ + *options_.exitAfterIdle;
                if (now >= idleEnd) {
                    note("exiting after " +
                         std::to_string(
                             std::chrono::duration<double>(*options_.exitAfterIdle).count()) +
                         " s without input");
                    return 0;
                }
                wake = wake ? std::min(*wake, idleEnd) : idleEnd;
            }

            const Channel::Events events = channel_->wait(wake, blocked_);
            if (events.stop) return 0;
            // Comes before the read, so a new client's first bytes are not joined to a line the
            // previous one left unfinished.
            if (events.newPeer) startOver();
            if (events.input) {
                const std::size_t n = channel_->read(buffer, sizeof buffer);
                if (n > 0) {
                    // Taken afresh because the wait may have lasted long; pacing and the idle
                    // limit count from this time.
                    now = Clock::now();
                    lastInput_ = now;
                    onInput(buffer, n, now);
                    if (hangUp_) {
                        // Replies still in the queue are not sent.
                        channel_->hangUp();
                        return 0;
                    }
                }
            }
        }
    } catch (const std::exception& e) {
        note(e.what());
        return 1;
    }
}

}  // namespace qx84r::sim
