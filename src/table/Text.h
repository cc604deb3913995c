// Characters as the controller and the parameter file see them: only
// printable ASCII may stand in a cell or go on the line, and anything else is
// shown escaped in messages.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

namespace qx84r {

// A description of a character that may not stand in a cell or on the line,
// or an empty string when c is printable ASCII (0x20..0x7E).
std::string describeBadCharacter(char c);

// The first character of text outside printable ASCII, as a reason for a
// CellProblem ("holds a control character (0x0A)"), or empty when all are fine.
std::string findBadCharacter(const std::string& text);

// Text from the line or a cell made safe for a one-line message: CR, LF and
// TAB as \r, \n, \t, any other byte outside printable ASCII as \xNN.
std::string printable(std::string_view text);

// A wait or a bound as messages give it: "3 s" for whole seconds, "1.5 s"
// above a second, "750 ms" below.
std::string formatDuration(std::chrono::milliseconds duration);

}  // namespace qx84r
