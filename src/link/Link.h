// The small interface the transfers talk through. SerialLink implements it
// on a real port; tests implement it with a scripted fake.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>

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

class LinkError : public std::runtime_error {
public:
    enum class Kind {
        NotOpen,     // no port is open
        OpenFailed,  // the port could not be opened
        Timeout,     // a reply did not complete within the bound
        HangUp,      // the device went away
        Io,          // any other read or write failure
    };
    LinkError(Kind kind, const std::string& message) : std::runtime_error(message), kind_(kind) {}
    Kind kind() const { return kind_; }

private:
    Kind kind_;
};

class Link {
public:
    virtual ~Link() = default;

    // Sends text followed by CR LF, once. Throws LinkError.
    virtual void sendLine(std::string_view text) = 0;

    // Drops whatever has arrived and has not been taken yet (leftovers such as
    // anything answered to a write); called before a command whose reply is read.
    virtual void discardInput() = 0;

    // Collects characters until they contain CR LF and returns all of them.
    // `command` names the command whose reply is awaited, for the error text.
    // Throws LinkError (Timeout, HangUp, Io) when no complete reply comes.
    virtual std::string awaitReply(std::string_view command) = 0;

    // Waits for the given time on a monotonic clock without sending anything;
    // returns early when `cancel` is raised.
    virtual void pause(std::chrono::milliseconds duration, const CancelToken& cancel) = 0;
};

}  // namespace qx84r
