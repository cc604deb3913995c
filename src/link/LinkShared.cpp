/*
 * Works out how long a send may take and puts the errors of a link into words. The functions keep
 * no state and return their LinkError or its parts instead of throwing, so the throw is up to the
 * caller. An error is filled by position: what failed, the reason, what was being done, the
 * advice; an empty {} keeps a place so that later parts do not slide into it. sending(),
 * waitingForReply() and discardingInput() supply text for the third place.
 */
#include "link/LinkShared.h"

#include <utility>

#include "protocol/ControllerProtocol.h"
#include "table/Phrase.h"
#include "table/Text.h"

namespace qx84r::link_shared {

// The line time is rounded up to a whole millisecond before the margin is added, so a fraction is
// not lost from the bound. Zero bytes still get the full 2000 ms.
std::chrono::milliseconds sendBound(std::size_t bytes) {
    return kSendMargin + std::chrono::ceil<std::chrono::milliseconds>(
                             ControllerProtocol::kByteTime * static_cast<long long>(bytes));
}

LinkError sendTimedOut(std::string_view text, const std::string& where, std::string reason) {
    return LinkError(
        LinkError::Kind::Timeout,
        {say(QX84R_TEXT("qx84r::LinkShared", "could not send %1 to %2"), {printable(text), where}),
         std::move(reason)});
}

// `collected` must hold no CR LF, as the test finds a CR anywhere without looking at what comes
// after it. "S400\r" thus gives Io with advice on line settings, "S4" a Timeout that quotes it,
// and an empty string the plain Timeout. The CR test has to come first, or such a reply would be
// reported as a mere timeout.
LinkError noReply(std::string_view command, std::chrono::milliseconds bound,
                  const std::string& collected) {
    // A CR that no LF follows: the controller answers, but its replies end
    // otherwise than a reply must.
    if (collected.find('\r') != std::string::npos)
        return LinkError(
            LinkError::Kind::Io,
            {{},
             say(QX84R_TEXT("qx84r::LinkShared",
                            "the reply to %1 ends in CR without LF (received \"%2\")"),
                 {printable(command), printable(collected)}),
             {},
             words(QX84R_TEXT("qx84r::LinkShared",
                              "the controller answers, but not as it should: check the line "
                              "settings (9600 bit/s, 8 data bits, no parity, 1 stop bit) of the "
                              "port and of any device server on the way, and that the "
                              "controller ends its replies with CR LF"))});
    const std::string message =
        collected.empty()
            ? say(QX84R_TEXT("qx84r::LinkShared", "no reply from the controller to %1 within %2"),
                  {printable(command), formatDuration(bound)})
            : say(QX84R_TEXT("qx84r::LinkShared",
                             "no reply from the controller to %1 within %2 (received only "
                             "\"%3\", without CR LF)"),
                  {printable(command), formatDuration(bound), printable(collected)});
    return LinkError(LinkError::Kind::Timeout, {{}, message});
}

LinkError streamed(std::string_view command, const std::string& where, std::string advice) {
    return LinkError(
        LinkError::Kind::Io,
        {say(QX84R_TEXT("qx84r::LinkShared", "no reply from the controller to %1 on %2"),
             {printable(command), where}),
         words(QX84R_TEXT("qx84r::LinkShared",
                          "the port sends a stream of data that is not a controller's reply")),
         {},
         std::move(advice)});
}

// Gives back only the parts, without a kind: the caller builds the LinkError and picks the kind
// itself.
LinkError::Parts lostConnection(const std::string& where, const std::string& reason,
                                const std::string& doing, std::string advice) {
    return {say(QX84R_TEXT("qx84r::LinkShared", "lost the connection to %1"), {where}), reason,
            doing, std::move(advice)};
}

LinkError notConnected(const std::string& where, const std::string& reason) {
    return LinkError(LinkError::Kind::NotOpen,
                     {words(QX84R_TEXT("qx84r::LinkShared", "not connected")),
                      say(QX84R_TEXT("qx84r::LinkShared", "the connection to %1 was lost (%2)"),
                          {where, reason}),
                      {},
                      words(QX84R_TEXT("qx84r::LinkShared", "open the port again"))});
}

// The first part stays empty, as in noReply(), so the given sentence stands alone as the reason.
LinkError noneOpen(std::string reason) {
    return LinkError(LinkError::Kind::NotOpen, {{}, std::move(reason)});
}

std::string sending(std::string_view text) {
    return say(QX84R_TEXT("qx84r::LinkShared", "sending %1"), {printable(text)});
}

std::string waitingForReply(std::string_view command) {
    return say(QX84R_TEXT("qx84r::LinkShared", "waiting for the reply to %1"),
               {printable(command)});
}

std::string discardingInput() {
    return words(QX84R_TEXT("qx84r::LinkShared", "discarding input"));
}

}  // namespace qx84r::link_shared
