#include "InventoryPorts.h"

#include <QDir>
#include <QFileInfo>
#include <QString>
#include <exception>
#include <map>

#include "PortUrl.h"
#include "protocol/Link.h"

namespace qx84r {

std::string portIdentity(const std::string& port) {
    if (isPortUrl(port)) {
        try {
            const PortUrl url = parsePortUrl(port);
            return "url:" + std::to_string(static_cast<int>(url.scheme)) + ":" +
                   QString::fromStdString(url.host).toLower().toStdString() + ":" +
                   std::to_string(url.port);
        } catch (const std::exception&) {
            return "text:" + port;  // refused on its own when opened
        }
    }
#ifdef _WIN32
    QString name = QString::fromStdString(port).toUpper();
    if (name.startsWith(QLatin1String("\\\\.\\"))) name = name.mid(4);
    return "port:" + name.toStdString();
#else
    QString path = QString::fromStdString(port);
    if (!path.startsWith(QLatin1Char('/'))) path = QStringLiteral("/dev/") + path;
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return "port:" + (canonical.isEmpty() ? QDir::cleanPath(path) : canonical).toStdString();
#endif
}

std::string inventoryPortProblem(const std::string& path, const std::vector<InventoryPort>& ports) {
    const auto at = [&path](const InventoryPort& p) {
        return path + ":" + std::to_string(p.line) + ": controllers." + p.name + ".port: ";
    };
    for (const InventoryPort& p : ports) {
        if (!isPortUrl(p.port)) continue;
        try {
            parsePortUrl(p.port);
        } catch (const LinkError& error) {
            return at(p) + error.what();
        }
    }
    std::map<std::string, const InventoryPort*> seen;
    for (const InventoryPort& p : ports) {
        const auto [it, added] = seen.emplace(portIdentity(p.port), &p);
        if (!added)
            return at(p) + "\"" + p.port + "\" is the port of " + it->second->name + " (line " +
                   std::to_string(it->second->line) + "); give each controller's port once";
    }
    return {};
}

}  // namespace qx84r
