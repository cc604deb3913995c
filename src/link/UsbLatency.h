// The latency timer of a USB serial adapter (FTDI's): the adapter holds the
// bytes it receives until the timer runs out, 16 ms by default, so that each
// reply of a read can wait that long. Linux shows it in sysfs
// (/sys/bus/usb-serial/devices/ttyUSB0/latency_timer, writable by root);
// Windows keeps it with the FTDI driver's port settings (the registry's
// LatencyTimer, read with the port list in WinSerialPort).
#pragma once

#include <optional>
#include <string>

namespace qx84r {

struct UsbLatencyTimer {
    int milliseconds = 0;
    std::string file;  // where it is set (Linux): the sysfs file; empty on Windows
};

// The latency timer of the adapter behind `device` (/dev/ttyUSB0, or a link
// to it), read from the sysfs tree at `sysRoot`; nullopt for a port that has
// none (not a USB serial adapter, or a driver without the setting).
std::optional<UsbLatencyTimer> usbLatencyTimer(const std::string& device,
                                               const std::string& sysRoot = "/sys");

// Above this the timer slows a read down noticeably.
inline constexpr int kLowLatencyMs = 1;

}  // namespace qx84r
