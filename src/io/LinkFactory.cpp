#include "io/LinkFactory.h"

#include "io/NetworkLink.h"
#include "io/SerialLink.h"
#include "link/PortUrl.h"

namespace qx84r {

std::unique_ptr<Link> openLink(const std::string& portName, const LinkSettings& settings) {
    if (isPortUrl(portName)) {
        const PortUrl url = parsePortUrl(portName);
        auto link = std::make_unique<NetworkLink>();
        link->setTrace(settings.trace);  // before open(): its time starts there
        link->setReplyTimeout(settings.replyTimeout);
        link->open(url);
        // Only once open: it watches the connection that open() made.
        if (settings.onIdleLoss) link->setIdleLossHandler(settings.onIdleLoss);
        return link;
    }
    auto link = std::make_unique<SerialLink>();
    link->setTrace(settings.trace);  // before open(): its time starts there
    link->setReplyTimeout(settings.replyTimeout);
    link->open(portName);
    if (settings.onIdleLoss) link->setIdleLossHandler(settings.onIdleLoss);
    return link;
}

}  // namespace qx84r
