/*
 * Words the state of the link for the operator. description() first composes a name for the port
 * and then fits it into the sentence for the current state; lostAdvice() picks its hint by whether
 * the port is a URL.
 */
#include "app/LinkStatus.h"

#include "io/QtText.h"
#include "link/PortUrl.h"
#include "protocol/ControllerProtocol.h"

namespace qx84r {

namespace {
// A port URL for raw TCP: the device server keeps the line settings it was
// configured with; only RFC 2217 asks it for the controller's.
bool isRawTcp(const QString& port) {
    const std::string name = port.toStdString();
    if (!isPortUrl(name)) return false;
    // A URL that does not parse counts as not raw TCP, so the exception does not escape into
    // description().
    try {
        return parsePortUrl(name).scheme == PortUrl::Scheme::Socket;
    } catch (const std::exception&) {
        return false;
    }
}
}  // namespace

QString LinkStatus::description() const {
    // For example, controller "A" on "COM3", the start port with origin "B", reads "A — COM3 (B)".
    // Without a port, neither addition is made.
    QString port = port_.isEmpty() ? tr("(none)") : port_;
    if (!origin_.isEmpty() && !port_.isEmpty() && port_ == startPort_)
        port += QStringLiteral(" (%1)").arg(origin_);
    if (!controller_.isEmpty() && !port_.isEmpty())
        port = controller_ + QStringLiteral(" — ") + port;
    switch (state_) {
        case State::NotStarted:
            return tr("Not connected");
        case State::Opening:
            return tr("%1: opening...").arg(port);
        case State::Open:
            if (isRawTcp(port_))
                return tr("%1: open (raw TCP; the server sets the line)").arg(port);
            return tr("%1: open, %2").arg(port, toQString(ControllerProtocol::lineSettingsText()));
        case State::Closed:
            return tr("%1: not open (%2)").arg(port, reason_);
        case State::Lost:
            return tr("%1: link lost (%2)").arg(port, reason_);
    }
    // Reached only if state_ holds none of the listed values.
    return {};
}

QString LinkStatus::lostAdvice() const {
    return isPortUrl(port_.toStdString())
               ? tr("Check the device server and the network, then press Connect")
               : tr("Plug the controller back in, then press Connect");
}

}  // namespace qx84r
