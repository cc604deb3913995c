// The checks of a command line that qx84r and qx84rctl both make, with the
// reasons both give. Each program adds its own way to point at its help
// ("; see qx84r --help", "; try 'qx84rctl --help'").
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace qx84r::options {

// What a --trace without a file names.
inline constexpr std::string_view kTraceTarget = "a file name (or - for standard error)";

// The command-line parser's own reason ("Unknown option 'baud'."), without
// its closing full stop, as the programs go on with "; ...".
std::string parserReason(std::string error);

// "--port and --simulate exclude each other" when both are given.
std::optional<std::string> portOrSimulate(bool port, bool simulate);

// "--OPTION needs WHAT" when the option is given with an empty value.
std::optional<std::string> needsValue(std::string_view option, bool given, std::string_view value,
                                      std::string_view what);

// --trace given without a file: "--trace needs a file name (or - for
// standard error)".
std::optional<std::string> traceTarget(bool given, std::string_view value);

}  // namespace qx84r::options
