// The one place every line to the controller passes through once the window
// runs. Closing the gate (from any thread) guarantees that nothing is sent
// afterwards: a send in progress finishes first, and every later send is
// refused. The window closes it before it lets the transfer thread go.
#pragma once

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <string_view>

#include "protocol/Link.h"

namespace qx84r {

class SendGate {
public:
    // Blocks until a send in progress has finished; afterwards nothing passes.
    void close() {
        std::lock_guard lock(mutex_);
        closed_ = true;
    }
    bool isClosed() const {
        std::lock_guard lock(mutex_);
        return closed_;
    }
    // Lines that went through the gate since it was made.
    int linesPassed() const { return passed_.load(); }

private:
    friend class GatedLink;
    mutable std::mutex mutex_;
    bool closed_ = false;
    std::atomic<int> passed_{0};
};

// A Link that forwards to another one, through a SendGate. The inner link may
// be swapped (reconnecting) on the thread that uses this object.
class GatedLink : public Link {
public:
    explicit GatedLink(SendGate& gate) : gate_(gate) {}

    void setInner(Link* inner) { inner_ = inner; }
    Link* inner() const { return inner_; }

    void sendLine(std::string_view text) override {
        std::lock_guard lock(gate_.mutex_);
        if (gate_.closed_)
            throw LinkError(LinkError::Kind::NotOpen, {{}, "the program is closing"});
        if (!inner_) throw noPortOpen();
        inner_->sendLine(text);
        ++gate_.passed_;
    }
    void discardInput() override {
        if (inner_) inner_->discardInput();
    }
    std::string awaitReply(std::string_view command) override {
        if (gate_.isClosed())
            throw LinkError(LinkError::Kind::NotOpen, {{}, "the program is closing"});
        if (!inner_) throw noPortOpen();
        return inner_->awaitReply(command);
    }
    void pause(std::chrono::milliseconds duration, const CancelToken& cancel) override {
        if (inner_)
            inner_->pause(duration, cancel);
        else
            cancel.waitFor(duration);
    }

private:
    SendGate& gate_;
    Link* inner_ = nullptr;
};

}  // namespace qx84r
