/*
 * Resolves the device to its real name, reads that name's latency_timer file below the sysfs root
 * and accepts only a number from 0 to 255.
 */
#include "link/UsbLatency.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace qx84r {

std::optional<UsbLatencyTimer> usbLatencyTimer(const std::string& device,
                                               const std::string& sysRoot) {
    namespace fs = std::filesystem;
    std::error_code error;
    fs::path name = fs::canonical(device, error);
    // A path that does not resolve is still tried by its own last part, as /dev/ttyUSB0 by
    // ttyUSB0.
    if (error) name = device;
    if (!name.has_filename()) return std::nullopt;
    const fs::path file =
        fs::path(sysRoot) / "bus/usb-serial/devices" / name.filename() / "latency_timer";
    std::ifstream in(file);
    int ms = -1;
    if (!(in >> ms) || ms < 0 || ms > 255) return std::nullopt;
    return UsbLatencyTimer{ms, file.string()};
}

}  // namespace qx84r
