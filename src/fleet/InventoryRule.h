// The one rule for an inventory, that qx84rctl (check, backup --inventory)
// and the window keep alike, so that both refuse the same inventories with
// the same sentence: the file and its keys (loadInventory), at least one
// controller, every port URL well-formed, and no port given to two
// controllers, whatever way each names it.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "fleet/Inventory.h"

namespace qx84r::fleet {

// The first pair of `ports` (by the later one's index) that lead to one
// device, or nullopt. How the names of one device are told (a symbolic
// link, a host name and its address) is the links' business:
// io/PortIdentity.h's portNamedTwice is the one the programs pass.
using PortNamedTwice = std::function<std::optional<std::pair<std::size_t, std::size_t>>(
    const std::vector<std::string>& ports)>;

// The inventory at `path`, read and held to the whole rule. Throws
// InventoryError: Unread or Invalid as loadInventory does; Invalid
// "PATH:LINE: controllers.NAME.port: REASON" for a malformed URL or a port
// an earlier controller has ("\"P\" is the port of press-1 (line 3); give
// each controller's port once"); Empty "PATH: no controllers; ..." for one
// without a controller.
Inventory loadCheckedInventory(const std::string& path, const PortNamedTwice& portNamedTwice);

}  // namespace qx84r::fleet
