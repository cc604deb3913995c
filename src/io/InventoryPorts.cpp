/*
 * Checks the URLs first, then compares the ports with each other, and returns the first problem as
 * a sentence with its line in the inventory.
 */
#include "InventoryPorts.h"

#include <exception>

#include "PortIdentity.h"
#include "link/PortUrl.h"
#include "protocol/Link.h"

namespace qx84r {

std::string inventoryPortProblem(const std::string& path, const std::vector<InventoryPort>& ports) {
    const auto at = [&path](const InventoryPort& p) {
        return path + ":" + std::to_string(p.line) + ": controllers." + p.name + ".port: ";
    };
    for (const InventoryPort& p : ports) {
        // A local port's name has no form to check here; only URLs are parsed.
        if (!isPortUrl(p.port)) continue;
        try {
            parsePortUrl(p.port);
        } catch (const LinkError& error) {
            return at(p) + error.what();
        }
    }
    std::vector<std::string> names;
    names.reserve(ports.size());
    // Same order as ports, since the indexes of the pair found are used on ports below.
    for (const InventoryPort& p : ports) names.push_back(p.port);
    if (const auto twice = portNamedTwice(names)) {
        const InventoryPort& first = ports[twice->first];
        const InventoryPort& again = ports[twice->second];
        return at(again) + "\"" + again.port + "\" is the port of " + first.name + " (line " +
               std::to_string(first.line) + "); give each controller's port once";
    }
    return {};
}

}  // namespace qx84r
