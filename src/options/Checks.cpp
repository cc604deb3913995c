/*
 * Each check returns nullopt when the command line passes it and the reason as text otherwise;
 * nothing is printed or thrown for a failed check.
 */
#include "options/Checks.h"

namespace qx84r::options {

std::string parserReason(std::string error) {
    if (!error.empty() && error.back() == '.') error.pop_back();
    return error;
}

std::optional<std::string> portOrSimulate(bool port, bool simulate) {
    if (port && simulate) return "--port and --simulate exclude each other";
    return std::nullopt;
}

std::optional<std::string> needsValue(std::string_view option, bool given, std::string_view value,
                                      std::string_view what) {
    // An option that was not given passes whatever `value` holds; only a given one with an empty
    // value is refused.
    if (!given || !value.empty()) return std::nullopt;
    return "--" + std::string(option) + " needs " + std::string(what);
}

std::optional<std::string> traceTarget(bool given, std::string_view value) {
    return needsValue("trace", given, value, kTraceTarget);
}

}  // namespace qx84r::options
