// The name of a USB serial adapter that survives a re-plug: /dev/ttyUSB0
// may come back as /dev/ttyUSB1, but udev's link in /dev/serial/by-id names
// the adapter by its maker, model and serial number and always leads to it.
#pragma once

#include <string>

namespace qx84r {

inline constexpr const char* kStablePortFolder = "/dev/serial/by-id";

// The link in `folder` that leads to `device` (the first in name order when
// several do), or "" when none does, the folder is missing (as on Windows
// and for ports that are not USB adapters) or cannot be read.
std::string stablePortName(const std::string& device,
                           const std::string& folder = kStablePortFolder);

}  // namespace qx84r
