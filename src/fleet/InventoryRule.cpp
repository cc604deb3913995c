/*
 * Runs the checks in a fixed order and throws at the first that fails: the file itself, then an
 * empty list, then each port URL in file order, then ports that share a device. URLs are parsed
 * before the ports are compared, so `portNamedTwice` is not handed a malformed one.
 */
#include "fleet/InventoryRule.h"

#include "link/PortUrl.h"
#include "protocol/Link.h"
#include "table/Phrase.h"

namespace qx84r::fleet {

Inventory loadCheckedInventory(const std::string& path, const PortNamedTwice& portNamedTwice) {
    Inventory inventory = loadInventory(path);
    if (inventory.controllers.empty())
        throw InventoryError(say(QX84R_TEXT("qx84r::Inventory",
                                            "%1: no controllers; add a [controllers.NAME] table "
                                            "with port = ... for each"),
                                 {inventory.path}),
                             InventoryError::Kind::Empty);
    const auto refuse = [&inventory](const InventoryEntry& e, const std::string& why) {
        throw InventoryError::at(inventory.path, e.portLine, "controllers." + e.name + ".port",
                                 why);
    };
    for (const InventoryEntry& e : inventory.controllers) {
        // A port that is not a URL gets no syntax check here, but still takes part in the
        // comparison below.
        if (!isPortUrl(e.port)) continue;
        try {
            // Parsed only for the LinkError it may throw; the result is dropped.
            parsePortUrl(e.port);
        } catch (const LinkError& error) {
            refuse(e, error.what());
        }
    }
    // Kept parallel to `controllers`, so the indexes in the returned pair lead straight back to
    // the entries. The later entry is refused at its own port line, and the message points to the
    // earlier one.
    std::vector<std::string> ports;
    ports.reserve(inventory.controllers.size());
    for (const InventoryEntry& e : inventory.controllers) ports.push_back(e.port);
    if (const auto twice = portNamedTwice(ports)) {
        const InventoryEntry& first = inventory.controllers[twice->first];
        const InventoryEntry& again = inventory.controllers[twice->second];
        refuse(again, say(QX84R_TEXT("qx84r::Inventory",
                                     "\"%1\" is the port of %2 (line %3); give each controller's "
                                     "port once"),
                          {again.port, first.name, std::to_string(first.portLine)}));
    }
    return inventory;
}

}  // namespace qx84r::fleet
