#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "table/ChannelTable.h"

namespace qx84r {

// One cell that stops a save or a write, with why.
struct CellProblem {
    ParameterField field;
    int channel;
    std::string reason;  // "2 characters, expected 6 for PPS"

    // "CH3 HSPD: 2 characters, expected 6 for PPS"
    std::string describe() const { return cellLabel(field, channel) + ": " + reason; }
};

// Joins the first `shown` problems with "; " and says how many more there are.
std::string describeProblems(const std::vector<CellProblem>& problems, size_t shown = 4);

// A description of a character that may not stand in a cell or on the line,
// or an empty string when c is printable ASCII (0x20..0x7E).
std::string describeBadCharacter(char c);

// The first character of text outside printable ASCII, as a reason for a
// CellProblem ("holds a control character (0x0A)"), or empty when all are fine.
std::string findBadCharacter(const std::string& text);

// Text from the line or a cell made safe for a one-line message: CR, LF and
// TAB as \r, \n, \t, any other byte outside printable ASCII as \xNN.
std::string printable(std::string_view text);

}  // namespace qx84r
