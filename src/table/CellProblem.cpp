#include "table/CellProblem.h"

namespace qx84r {

std::string describeProblems(const std::vector<CellProblem>& problems, size_t shown) {
    std::string out;
    for (size_t i = 0; i < problems.size() && i < shown; ++i) {
        if (i) out += "; ";
        out += problems[i].describe();
    }
    if (problems.size() > shown)
        out += " (and " + std::to_string(problems.size() - shown) + " more)";
    return out;
}

}  // namespace qx84r
