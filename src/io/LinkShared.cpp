/*
 * Builds the errors that links report in common wording and works out how long a send may take.
 * The functions keep no state, and those for errors return the error or its parts and leave the
 * throwing to the caller. Commands and received text go through printable() before they enter a
 * message.
 */
#include "io/LinkShared.h"

#include <utility>

#include "protocol/ControllerProtocol.h"
#include "table/Text.h"

namespace qx84r::link_shared {

std::chrono::milliseconds sendBound(std::size_t bytes) {
    // Rounded up to whole milliseconds, so that the bound is not shorter than the time the bytes
    // take: 10.4 ms of byte time counts as 11 ms, plus the margin.
    return kSendMargin + std::chrono::ceil<std::chrono::milliseconds>(
                             ControllerProtocol::kByteTime * static_cast<long long>(bytes));
}

LinkError sendTimedOut(std::string_view text, const std::string& where, std::string_view taker,
                       std::chrono::milliseconds bound, std::string_view hint) {
    std::string reason = std::string(taker) + " took nothing within " + formatDuration(bound);
    if (!hint.empty()) reason += " (" + std::string(hint) + ")";
    return LinkError(LinkError::Kind::Timeout,
                     {"could not send " + printable(text) + " to " + where, std::move(reason)});
}

LinkError noReply(std::string_view command, std::chrono::milliseconds bound,
                  const std::string& collected) {
    std::string message = "no reply from the controller to " + printable(command) + " within " +
                          formatDuration(bound);
    // Bytes that came without completing a line are shown, which tells a cut or garbled reply from
    // silence.
    if (!collected.empty())
        message += " (received only \"" + printable(collected) + "\", without CR LF)";
    return LinkError(LinkError::Kind::Timeout, {{}, message});
}

LinkError streamed(std::string_view command, const std::string& where, std::string advice) {
    return LinkError(LinkError::Kind::Io,
                     {"no reply from the controller to " + printable(command) + " on " + where,
                      "the port sends a stream of data that is not a controller's reply",
                      {},
                      std::move(advice)});
}

// Returns parts rather than a LinkError, so that the caller picks the kind; NetworkLink uses
// HangUp.
LinkError::Parts lostConnection(const std::string& where, const std::string& reason,
                                const std::string& doing, std::string advice) {
    return {"lost the connection to " + where, reason, doing, std::move(advice)};
}

// For calls made after the loss: the kind is NotOpen, and the reason is the one kept from the
// loss.
LinkError notConnected(const std::string& where, const std::string& reason) {
    return LinkError(LinkError::Kind::NotOpen,
                     {"not connected",
                      "the connection to " + where + " was lost (" + reason + ")",
                      {},
                      "open the port again"});
}

LinkError noneOpen(std::string_view port) {
    return LinkError(LinkError::Kind::NotOpen, {{}, "no " + std::string(port) + " is open"});
}

}  // namespace qx84r::link_shared
