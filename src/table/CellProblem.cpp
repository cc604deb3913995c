/*
 * Spells out the leading problems and counts the rest: with six problems and shown at 4, " (and 2
 * more)" follows the fourth, while an empty list gives an empty string.
 */
#include "table/CellProblem.h"

#include "table/Phrase.h"

namespace qx84r {

std::string describeProblems(const std::vector<CellProblem>& problems, size_t shown) {
    std::string out;
    for (size_t i = 0; i < problems.size() && i < shown; ++i) {
        if (i) out += words(QX84R_TEXT("qx84r::CellProblem", "; "));
        out += problems[i].describe();
    }
    if (problems.size() > shown)
        out += say(QX84R_TEXT("qx84r::CellProblem", " (and %1 more)"),
                   {std::to_string(problems.size() - shown)});
    return out;
}

}  // namespace qx84r
