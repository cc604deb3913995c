// The one rule every cell must meet before it goes to the controller or into
// a parameter file, and the form in which it then travels. Writes, saves and
// the file reader all use it, so a table that one of them accepts is accepted
// by all of them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "table/CellProblem.h"
#include "table/ChannelTable.h"

namespace qx84r {

inline constexpr std::int64_t kSigned24Min = -8388608;
inline constexpr std::int64_t kSigned24Max = 8388607;

// What a cell must hold for its column and unit.
enum class CellForm {
    Signed24,  // a whole number within kSigned24Min..kSigned24Max (Position, both DGLS)
    HexByte,   // exactly two hex digits, either case (one-byte columns, speeds in Code)
    Fixed,     // exactly nominalWidth() printable characters (speeds in PPS, Backlash)
};
CellForm cellForm(ParameterField field, SpeedUnit unit);

// A signed decimal integer with an optional leading + or -, digits only,
// within the 64-bit range; std::nullopt for anything else (empty, spaces,
// letters, fractions).
std::optional<std::int64_t> parseSignedDecimal(std::string_view text);

// Why a cell of `found` characters does not fit where `expected` belong:
// "2 characters, expected 6 for PPS". `forWhat` (a unit name, "PPS" or
// "Code") ends the text as " for PPS" when it is not empty. The second form
// names what was expected in words: "12 characters, expected two hex digits".
std::string widthMismatch(std::size_t found, std::size_t expected, std::string_view forWhat = {});
std::string widthMismatch(std::size_t found, std::string_view expected,
                          std::string_view forWhat = {});

// Why `text` cannot stand in the cell ("\"ZZ\" is not two hex digits"), or an
// empty string when it can.
std::string cellRuleProblem(ParameterField field, SpeedUnit unit, std::string_view text);

// Every cell of the table that breaks the rule for the table's unit, in the
// order of a pass over the table (column by column, channel 0 to 15).
std::vector<CellProblem> checkCells(const ChannelTable& table);

// The text a cell that meets the rule goes out and is stored as: hex in upper
// case, a 24-bit value as a sign and seven digits ("+0000016"), anything
// else unchanged.
std::string canonicalCell(ParameterField field, SpeedUnit unit, std::string_view text);

// True when two cell texts mean the same to the controller: 24-bit values
// and hex bytes by value (so "3a" and "3A" are alike), anything else by text.
bool sameCellValue(ParameterField field, SpeedUnit unit, std::string_view a, std::string_view b);

// A text quoted for a message, with every invisible character made visible
// (a space stays a space inside the quotes; CR as \r, other bytes as \xNN).
std::string quoted(std::string_view text);

}  // namespace qx84r
