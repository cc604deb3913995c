// The names Windows keeps for devices in every folder: CON, PRN, AUX, NUL,
// COM1 to COM9 and LPT1 to LPT9, in any case, also with an extension
// ("con.txt", "Nul.tar.gz") or trailing spaces, dots or a colon ("nul.",
// "COM1:"). A file of such a name cannot be made on Windows: opening it
// opens the device. Plain C++, the same rule on every platform, so that what
// one platform takes (a controller's name, a history) works on the other.
#pragma once

#include <string>
#include <string_view>

namespace qx84r {

// The device that `fileName` (the last part of a path, no folder) opens on
// Windows, in upper case ("CON" for "con.txt"); empty when it is no such name.
std::string windowsDeviceOf(std::string_view fileName);

// Whether `fileName` is the device's name itself, without an extension:
// "NUL", "con", "COM1:", "nul." (what a user who means the device writes).
bool isBareWindowsDeviceName(std::string_view fileName);

// "CON, PRN, AUX, NUL, COM1–COM9 and LPT1–LPT9", for messages.
std::string_view windowsDeviceNames();

}  // namespace qx84r
