// The small interface the transfers talk through. SerialLink implements it
// on a local serial port and NetworkLink on a serial device server (io/,
// chosen by io/LinkFactory's openLink); tests implement it with a scripted
// fake or the simulator's model.
#pragma once

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

#include "table/Phrase.h"

namespace qx84r {

// A request to stop, raised from any thread and honoured between two commands
// and inside pauses.
class CancelToken {
public:
    void cancel() {
        {
            std::lock_guard lock(mutex_);
            cancelled_ = true;
        }
        cv_.notify_all();
    }
    void reset() {
        std::lock_guard lock(mutex_);
        cancelled_ = false;
    }
    bool isCancelled() const {
        std::lock_guard lock(mutex_);
        return cancelled_;
    }
    // Waits for the given time on a monotonic clock, or less when cancelled.
    // Returns true when cancelled.
    bool waitFor(std::chrono::steady_clock::duration duration) const {
        std::unique_lock lock(mutex_);
        return cv_.wait_for(lock, duration, [this] { return cancelled_; });
    }

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable cv_;
    bool cancelled_ = false;
};

// A failure of the link, in parts, so that each place can show what it needs:
//   where   what failed and on which port   "could not open /dev/ttyUSB0"
//   reason  why, in a few words             "permission denied"
//   during  what was being done, or empty   "sending S400"
//   advice  what to do about it, or empty   "add your user to the dialout group"
// what() is the whole sentence, "where: reason (while during); advice"; the
// status line and the connection panel show reason() alone.
class LinkError : public std::runtime_error {
public:
    enum class Kind {
        NotOpen,     // no port is open
        OpenFailed,  // the port could not be opened
        Timeout,     // a reply did not complete within the bound
        HangUp,      // the device went away
        Io,          // any other read or write failure
    };
    struct Parts {
        std::string where;
        std::string reason;
        std::string during = {};
        std::string advice = {};
    };
    LinkError(Kind kind, Parts parts)
        : std::runtime_error(sentence(parts)), kind_(kind), parts_(std::move(parts)) {}
    Kind kind() const { return kind_; }
    const std::string& where() const { return parts_.where; }
    const std::string& reason() const { return parts_.reason; }
    const std::string& during() const { return parts_.during; }
    const std::string& advice() const { return parts_.advice; }

    static std::string sentence(const Parts& parts) {
        std::string text = parts.where;
        if (!parts.reason.empty())
            text = text.empty()
                       ? parts.reason
                       : say(QX84R_TEXT("qx84r::LinkError", "%1: %2"), {text, parts.reason});
        if (!parts.during.empty())
            text = say(QX84R_TEXT("qx84r::LinkError", "%1 (while %2)"), {text, parts.during});
        if (!parts.advice.empty())
            text = say(QX84R_TEXT("qx84r::LinkError", "%1; %2"), {text, parts.advice});
        return text;
    }

private:
    Kind kind_;
    Parts parts_;
};

// What a call on a link that holds no open port throws.
inline LinkError noPortOpen() {
    return LinkError(LinkError::Kind::NotOpen,
                     {{}, words(QX84R_TEXT("qx84r::LinkError", "no port is open"))});
}

// The most bytes a link keeps of what it receives at one time: of a reply and
// what came with it, or of what came unasked between two calls. A reply is a
// few bytes; whatever comes beyond the bound is dropped and only counted, so
// that a port that sends without end cannot fill the memory.
inline constexpr std::size_t kKeptInputBound = 4096;

// Received bytes: the first kKeptInputBound of them kept, the rest counted.
class KeptInput {
public:
    void append(std::string_view bytes) {
        const std::size_t room = kKeptInputBound - std::min(kept_.size(), kKeptInputBound);
        kept_.append(bytes.substr(0, room));
        if (bytes.size() > room) dropped_ += bytes.size() - room;
    }
    const std::string& kept() const { return kept_; }
    // Bytes that came after the kept ones and were dropped.
    std::uint64_t dropped() const { return dropped_; }
    bool overflowed() const { return dropped_ > 0; }
    bool empty() const { return kept_.empty() && dropped_ == 0; }
    void clear() {
        kept_.clear();
        dropped_ = 0;
    }

private:
    std::string kept_;
    std::uint64_t dropped_ = 0;
};

// How long a link waits for one reply unless told otherwise, and the
// bounds a reply timeout given by the user (qx84rctl --timeout, an
// inventory's timeout_ms) must keep, in milliseconds.
inline constexpr std::chrono::milliseconds kDefaultReplyTimeout{1000};
inline constexpr long long kMinReplyTimeoutMs = 1;
inline constexpr long long kMaxReplyTimeoutMs = 600000;

// What the bytes kept so far make of a reply: whole (a CR LF among them),
// more than a reply can be without one (the rest was dropped: not a
// controller), or not yet either. What both links decide after each take.
enum class Framing { Reply, Streamed, Incomplete };
inline Framing framingOf(const KeptInput& input) {
    if (input.kept().find("\r\n") != std::string::npos) return Framing::Reply;
    if (input.overflowed()) return Framing::Streamed;
    return Framing::Incomplete;
}

class Link {
public:
    virtual ~Link() = default;

    // Sends text followed by CR LF, once. Throws LinkError.
    virtual void sendLine(std::string_view text) = 0;

    // Drops whatever has arrived and has not been taken yet (leftovers such as
    // anything answered to a write); called before a command whose reply is read.
    virtual void discardInput() = 0;

    // Collects characters until they contain CR LF and returns all of them
    // (at most kKeptInputBound). `command` names the command whose reply is
    // awaited, for the error text. Throws LinkError (Timeout, HangUp, Io)
    // when no complete reply comes: Io at once when more than
    // kKeptInputBound bytes came without CR LF (the port streams data).
    virtual std::string awaitReply(std::string_view command) = 0;

    // Waits for the given time on a monotonic clock without sending anything;
    // returns early when `cancel` is raised.
    virtual void pause(std::chrono::milliseconds duration, const CancelToken& cancel) = 0;
};

}  // namespace qx84r
