// One refused cell and its reason, and a list of them in one line.
#pragma once

#include <string>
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

}  // namespace qx84r
