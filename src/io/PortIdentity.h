// Whether two port names lead to one device. A serial port goes by many
// names (a symbolic link, "/dev/../dev/ttyS0", "ttyS0" for /dev/ttyS0); so
// does a device server: socket:// and rfc2217:// to one host and port,
// "localhost", "127.0.0.1" and "127.1", "[::1]" and "[0:0:0:0:0:0:0:1]". Two
// controllers of one backup, check or inventory that name one device would
// each open it, and one would fail in the middle.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace qx84r {

// The first pair of `ports` (by the later one's index) that lead to one
// device, or nullopt when every port is a device of its own. Serial ports
// are compared by the device their names resolve to; URLs by their port
// number and the addresses their hosts resolve to (a name is looked up only
// when another URL has the same port number, each within the bound of a
// connection). A URL that cannot be read is compared as its text.
std::optional<std::pair<std::size_t, std::size_t>> portNamedTwice(
    const std::vector<std::string>& ports);

}  // namespace qx84r
