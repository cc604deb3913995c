// Characters as the controller and the parameter file see them: only
// printable ASCII may stand in a cell or go on the line, and anything else is
// shown escaped in messages.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

namespace qx84r {

// A description of a character that may not stand in a cell or on the line,
// or an empty string when c is printable ASCII (0x20..0x7E).
std::string describeBadCharacter(char c);

// The first character of text outside printable ASCII, as a reason for a
// CellProblem ("holds a control character (0x0A)"), or empty when all are fine.
std::string findBadCharacter(const std::string& text);

// Bytes made safe to show on one line, by one of three rules, each for its
// readers. Printable ASCII (0x20..0x7E) stays as it is in all three; every
// other byte is written \xHH (upper-case digits), except as the rule says:
enum class Escape {
    // For records read back by programs and people (the wire trace, the
    // ASCII part of qx84rctl's tables): the backslash too is \x5C, so that
    // the text reads back unambiguously.
    Reversible,
    // For the simulator's log of the lines it received: the backslash stays.
    Received,
    // For a one-line message about the line or a cell: CR, LF and TAB as
    // \r, \n, \t; the backslash stays.
    Message,
};
std::string escapeBytes(std::string_view bytes, Escape rule = Escape::Reversible);

// escapeBytes(text, Escape::Message).
std::string printable(std::string_view text);

// A number of cells as every message gives it: "1 cell", "3 cells".
std::string cellCount(std::size_t count);

// A wait or a bound as messages give it: "3 s" for whole seconds, "1.5 s"
// above a second, "750 ms" below.
std::string formatDuration(std::chrono::milliseconds duration);

}  // namespace qx84r
