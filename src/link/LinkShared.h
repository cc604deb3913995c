// What the serial link and the network link share: the bound of a send and
// the sentences of the errors both report, so that a controller behind a
// device server fails in the same words as one on a local port.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

#include "protocol/Link.h"

namespace qx84r::link_shared {

// Time allowed, beyond the line time of the bytes themselves, for a command
// to be handed to the port or to the server's socket.
inline constexpr std::chrono::milliseconds kSendMargin{2000};

// What a link may take to send `bytes` bytes: their line time and the margin.
std::chrono::milliseconds sendBound(std::size_t bytes);

// Timeout: "could not send TEXT to WHERE: REASON", the reason naming what
// took nothing and the bound ("the server took nothing within 2.0 s").
LinkError sendTimedOut(std::string_view text, const std::string& where, std::string reason);

// Timeout: "no reply from the controller to COMMAND within BOUND", with what
// came without a CR LF, if anything; Io when what came holds a CR that no LF
// follows: the replies end in CR alone, which asks for other advice.
LinkError noReply(std::string_view command, std::chrono::milliseconds bound,
                  const std::string& collected);

// Io: more came than a link keeps, without a CR LF: not a controller's reply.
LinkError streamed(std::string_view command, const std::string& where, std::string advice);

// The parts of a HangUp: the connection to `where` was lost while `doing`.
LinkError::Parts lostConnection(const std::string& where, const std::string& reason,
                                const std::string& doing, std::string advice);

// NotOpen after a loss: "not connected: the connection to WHERE was lost (REASON)".
LinkError notConnected(const std::string& where, const std::string& reason);

// NotOpen before any open, with the reason ("no serial port is open").
LinkError noneOpen(std::string reason);

// What a link was doing when it failed, for LinkError's `during`.
std::string sending(std::string_view text);             // "sending S400"
std::string waitingForReply(std::string_view command);  // "waiting for the reply to S400"
std::string discardingInput();                          // "discarding input"

// Counts a running call for as long as it lives: what a link notices while a
// count is above 0 is that call's to handle, not the idle watch's.
class CallScope {
public:
    explicit CallScope(int& calls) : calls_(calls) { ++calls_; }
    ~CallScope() { --calls_; }
    CallScope(const CallScope&) = delete;
    CallScope& operator=(const CallScope&) = delete;

private:
    int& calls_;
};

}  // namespace qx84r::link_shared
