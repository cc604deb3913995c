// The rule for an inventory's ports that check, backup --inventory and the
// window keep alike: every URL well-formed, and no port given to two
// controllers, whatever way each names it.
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

// What a port name stands for: the URL's parts (its host without case), or
// the device with every link and ".." resolved ("ttyS0" is /dev/ttyS0; COM3
// and \\.\com3 are one port on Windows). Two names of one port give one text.
std::string portIdentity(const std::string& port);

// Why the ports of the inventory at `path` are refused, or "" when they are
// not: "PATH:LINE: controllers.NAME.port: REASON" for a malformed URL or a
// port that an earlier controller has ("\"P\" is the port of press-1 (line
// 3); give each controller's port once").
std::string inventoryPortProblem(const std::string& path, const std::vector<InventoryPort>& ports);

}  // namespace qx84r
