// The rule for an inventory's ports that check, backup --inventory and the
// window keep alike: every URL well-formed, and no port given to two
// controllers, whatever way each names it (io/PortIdentity).
#pragma once

#include <string>
#include <vector>

namespace qx84r {

// One controller's port as the inventory gives it, with its line.
struct InventoryPort {
    std::string name;
    std::string port;
    int line = 0;
};

// Why the ports of the inventory at `path` are refused, or "" when they are
// not: "PATH:LINE: controllers.NAME.port: REASON" for a malformed URL or a
// port that an earlier controller has ("\"P\" is the port of press-1 (line
// 3); give each controller's port once").
std::string inventoryPortProblem(const std::string& path, const std::vector<InventoryPort>& ports);

}  // namespace qx84r
