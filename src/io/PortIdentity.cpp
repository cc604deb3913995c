#include "io/PortIdentity.h"

#include <QDir>
#include <QFileInfo>
#include <QHostAddress>
#include <QString>
#include <algorithm>
#include <cstdint>
#include <exception>

#include "io/HostLookup.h"
#include "io/NetworkLink.h"
#include "io/QtText.h"
#include "link/PortUrl.h"

#ifndef _WIN32
#include "io/PortLock.h"
#endif

namespace qx84r {

namespace {

// An address in one spelling: IPv6 shortened, an IPv4-mapped IPv6 address
// as the IPv4 address it is.
std::string addressText(const QHostAddress& address) {
    bool v4 = false;
    const quint32 ip4 = address.toIPv4Address(&v4);
    return toStdString((v4 ? QHostAddress(ip4) : address).toString());
}

// What one port name stands for: the keys it shares with every other name
// of its device.
struct Identity {
    std::vector<std::string> keys;
    std::optional<std::uint16_t> number;  // a URL's port number
    std::optional<PortUrl> url;           // a URL whose host name is still to look up
};

Identity identityOf(const std::string& port) {
    Identity id;
    if (isPortUrl(port)) {
        PortUrl url;
        try {
            url = parsePortUrl(port);
        } catch (const std::exception&) {
            id.keys.push_back("text:" + port);  // refused on its own when opened
            return id;
        }
        const std::string number = ":" + std::to_string(url.port);
        id.number = url.port;
        QHostAddress address;
        if (address.setAddress(toQString(url.host))) {
            id.keys.push_back("ip:" + addressText(address) + number);
        } else {
            id.keys.push_back("name:" + toStdString(toQString(url.host).toLower()) + number);
            id.url = url;
        }
        return id;
    }
#ifdef _WIN32
    QString name = toQString(port).toUpper();
    if (name.startsWith(QLatin1String("\\\\.\\"))) name = name.mid(4);
    id.keys.push_back("port:" + toStdString(name));
#else
    QString path = toQString(port);
    if (!path.startsWith(QLatin1Char('/'))) path = QStringLiteral("/dev/") + path;
    const std::optional<port_lock::Device> device = port_lock::resolve(toStdString(path));
    if (device && device->character)
        id.keys.push_back("device:" + std::to_string(device->rdev));
    else if (device)
        id.keys.push_back("port:" + device->path);
    else
        id.keys.push_back("port:" + toStdString(QDir::cleanPath(path)));
#endif
    return id;
}

bool shareAKey(const Identity& a, const Identity& b) {
    for (const std::string& key : a.keys)
        if (std::find(b.keys.begin(), b.keys.end(), key) != b.keys.end()) return true;
    return false;
}

// The addresses of a URL whose host is a name, as keys.
void lookUp(Identity& id) {
    const PortUrl url = *id.url;
    id.url.reset();
    const std::optional<QHostInfo> found =
        lookUpHost(toQString(url.host), Deadline::in(NetworkLink::kConnectTimeout));
    if (!found || found->error() != QHostInfo::NoError) return;
    for (const QHostAddress& address : found->addresses())
        id.keys.push_back("ip:" + addressText(address) + ":" + std::to_string(url.port));
}

}  // namespace

std::optional<std::pair<std::size_t, std::size_t>> portNamedTwice(
    const std::vector<std::string>& ports) {
    std::vector<Identity> ids;
    ids.reserve(ports.size());
    for (const std::string& port : ports) ids.push_back(identityOf(port));
    // A host name is looked up only where an address could match: another
    // URL with the same port number.
    for (std::size_t i = 0; i < ids.size(); ++i) {
        if (!ids[i].url) continue;
        for (std::size_t j = 0; j < ids.size(); ++j) {
            if (j == i || ids[j].number != ids[i].number) continue;
            lookUp(ids[i]);
            break;
        }
    }
    for (std::size_t later = 1; later < ids.size(); ++later)
        for (std::size_t first = 0; first < later; ++first)
            if (shareAKey(ids[first], ids[later])) return std::pair(first, later);
    return std::nullopt;
}

}  // namespace qx84r
