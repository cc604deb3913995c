// The simulator's ControllerModel behind the Link interface, in process: for
// tests of the window's states without a terminal. The link answers at once
// and its pauses take no time; a test may plan a hang-up after a number of
// lines, or unplug the device while nothing runs.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "protocol/Link.h"
#include "sim/ControllerModel.h"

namespace qx84r::test {

// What the controller on the far end holds and has been sent. Shared by the
// test (any thread) and every ModelLink opened on it (the transfer thread).
class ModelWire {
public:
    using LossHandler = std::function<void(const LinkError&)>;

    // Takes the values of a parameter file, as qx84r-sim --load does.
    void load(const ChannelTable& table) {
        std::lock_guard lock(mutex_);
        model_.load(table);
    }
    // Every line sent, on every link opened on this wire, in order.
    std::vector<std::string> lines() const {
        std::lock_guard lock(mutex_);
        return lines_;
    }
    // The device hangs up when `lines` lines in all have been taken: the next
    // send fails with LinkError(HangUp) whose reason is `reason`.
    void hangUpAfter(int lines, std::string reason) {
        std::lock_guard lock(mutex_);
        hangUpAfter_ = lines;
        lossReason_ = std::move(reason);
    }
    // From now on the controller takes no write: a write command arrives (it
    // shows in lines()) and changes nothing; reads answer as before.
    void ignoreWrites() {
        std::lock_guard lock(mutex_);
        ignoreWrites_ = true;
    }
    // From now on the reply to each command is what `answer` makes of it:
    // nullopt leaves the controller's own, "" is no reply at all, anything
    // else (junk) goes back instead.
    using Answer = std::function<std::optional<std::string>(std::string_view command)>;
    void answerWith(Answer answer) {
        std::lock_guard lock(mutex_);
        answer_ = std::move(answer);
    }
    // The device goes away now, while nothing runs: the link reports it to
    // the handler it was opened with, and fails every later call.
    void unplug(std::string reason) {
        LossHandler handler;
        LinkError lost = [&] {
            std::lock_guard lock(mutex_);
            lossReason_ = std::move(reason);
            hungUp_ = true;
            handler = onIdleLoss_;
            return lossLocked({});
        }();
        if (handler) handler(lost);
    }

private:
    friend class ModelLink;

    // A new link on the wire: the device is there again.
    void plugIn(std::string port, LossHandler onIdleLoss) {
        std::lock_guard lock(mutex_);
        port_ = std::move(port);
        onIdleLoss_ = std::move(onIdleLoss);
        hungUp_ = false;
        hangUpAfter_ = -1;
        reply_.clear();
    }
    LinkError lossLocked(const std::string& doing) const {
        return LinkError(LinkError::Kind::HangUp,
                         {"lost the connection to " + port_, lossReason_, doing,
                          "check the cable and the adapter, then open the port again"});
    }
    void send(std::string_view text) {
        std::lock_guard lock(mutex_);
        const std::string doing = "sending " + std::string(text);
        if (!hungUp_ && hangUpAfter_ >= 0 && static_cast<int>(lines_.size()) >= hangUpAfter_)
            hungUp_ = true;
        if (hungUp_) throw lossLocked(doing);
        lines_.emplace_back(text);
        sim::Outcome outcome;
        if (ignoreWrites_) {
            // Tried on a copy: a write changes nothing on the controller itself.
            sim::ControllerModel probe = model_;
            outcome = probe.handle(text);
            if (outcome.kind == sim::Outcome::Kind::Reply) outcome = model_.handle(text);
        } else {
            outcome = model_.handle(text);
        }
        reply_ = outcome.kind == sim::Outcome::Kind::Reply ? outcome.reply : std::string();
        if (answer_)
            if (std::optional<std::string> instead = answer_(text)) reply_ = *instead;
    }
    void discard() {
        std::lock_guard lock(mutex_);
        if (hungUp_) throw lossLocked("discarding input");
        reply_.clear();
    }
    std::string take(std::string_view command) {
        std::lock_guard lock(mutex_);
        if (hungUp_) throw lossLocked("waiting for the reply to " + std::string(command));
        if (reply_.empty())
            throw LinkError(LinkError::Kind::Timeout,
                            {{}, "no reply from the controller to " + std::string(command)});
        return std::exchange(reply_, {});
    }

    mutable std::mutex mutex_;
    sim::ControllerModel model_;
    std::vector<std::string> lines_;
    std::string reply_;  // the answer to the last command, until it is taken
    std::string port_;
    LossHandler onIdleLoss_;
    int hangUpAfter_ = -1;
    std::string lossReason_;
    bool hungUp_ = false;
    bool ignoreWrites_ = false;
    Answer answer_;
};

class ModelLink : public Link {
public:
    // Opens the link on `wire` as port `port`; `onIdleLoss` is told of unplug().
    ModelLink(std::shared_ptr<ModelWire> wire, std::string port,
              ModelWire::LossHandler onIdleLoss = {})
        : wire_(std::move(wire)) {
        wire_->plugIn(std::move(port), std::move(onIdleLoss));
    }

    void sendLine(std::string_view text) override { wire_->send(text); }
    void discardInput() override { wire_->discard(); }
    std::string awaitReply(std::string_view command) override { return wire_->take(command); }
    void pause(std::chrono::milliseconds, const CancelToken&) override {}

private:
    std::shared_ptr<ModelWire> wire_;
};

}  // namespace qx84r::test
