#include "io/LinkFactory.h"

#include "io/NetworkLink.h"
#include "io/PortUrl.h"
#include "io/SerialLink.h"

namespace qx84r {

std::unique_ptr<Link> openLink(const std::string& portName, const LinkSettings& settings) {
    if (isPortUrl(portName)) {
        const PortUrl url = parsePortUrl(portName);
        auto link = std::make_unique<NetworkLink>();
        link->setTrace(settings.trace);
        link->setReplyTimeout(settings.replyTimeout);
        link->open(url);
        return link;
    }
    auto link = std::make_unique<SerialLink>();
    link->setTrace(settings.trace);
    link->setReplyTimeout(settings.replyTimeout);
    link->open(portName);
    return link;
}

}  // namespace qx84r
