#include "files/DeviceNames.h"

#include <array>
#include <cctype>

namespace qx84r {

namespace {

std::string upper(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

// The part Windows compares: up to the first dot or colon, without the
// spaces before it.
std::string_view stemOf(std::string_view name) {
    const auto end = name.find_first_of(".:");
    std::string_view stem = name.substr(0, end);
    while (!stem.empty() && stem.back() == ' ') stem.remove_suffix(1);
    return stem;
}

bool isDevice(const std::string& stem) {
    static constexpr std::array kPlain{"CON", "PRN", "AUX", "NUL"};
    for (const char* d : kPlain)
        if (stem == d) return true;
    return stem.size() == 4 && (stem.compare(0, 3, "COM") == 0 || stem.compare(0, 3, "LPT") == 0) &&
           stem[3] >= '1' && stem[3] <= '9';
}

}  // namespace

std::string windowsDeviceOf(std::string_view fileName) {
    std::string stem = upper(stemOf(fileName));
    return isDevice(stem) ? stem : std::string();
}

bool isBareWindowsDeviceName(std::string_view fileName) {
    if (windowsDeviceOf(fileName).empty()) return false;
    // Nothing but the stem, spaces, dots and one colon after it.
    const std::string_view rest = fileName.substr(stemOf(fileName).size());
    for (char c : rest)
        if (c != ' ' && c != '.' && c != ':') return false;
    return true;
}

std::string_view windowsDeviceNames() {
    return "CON, PRN, AUX, NUL, COM1\u2013COM9 and LPT1\u2013LPT9";
}

}  // namespace qx84r
