/*
 * Keeps one finished message per refused cell in reasons_, keyed by the cell's place in a pass, so
 * a cell is flagged exactly when its key is present. check() turns the verdict of
 * cellRuleProblem() into an entry or an erasure, and recheck() sends the flagged cells through it
 * again.
 */
#include "table/CellFlags.h"

#include "table/CellRule.h"

namespace qx84r {

void CellFlags::setOnly(const std::vector<CellProblem>& problems) {
    reasons_.clear();
    for (const CellProblem& p : problems) reasons_[cellIndex({p.field, p.channel})] = p.describe();
}

bool CellFlags::clear(CellAt cell) {
    return reasons_.erase(cellIndex(cell)) > 0;
}

bool CellFlags::check(const ChannelTable& grid, const std::vector<CellAt>& cells, bool blankToo) {
    bool changed = false;
    for (const CellAt& at : cells) {
        const std::string& text = grid.cell(at.field, at.channel);
        const bool blank = text.find_first_not_of(' ') == std::string::npos;
        const std::string problem =
            blank && !blankToo ? std::string() : cellRuleProblem(at.field, grid.speedUnit(), text);
        if (problem.empty()) {
            // clear() stands left of || so that it still runs once changed is true.
            changed = clear(at) || changed;
        } else {
            reasons_[cellIndex(at)] = CellProblem{at.field, at.channel, problem}.describe();
            changed = true;
        }
    }
    return changed;
}

bool CellFlags::recheck(const ChannelTable& grid) {
    std::vector<CellAt> flagged;
    // The cells are copied out first because check() erases from reasons_ as it goes.
    for (const auto& [index, reason] : reasons_) flagged.push_back(cellAt(index));
    return check(grid, flagged, true);
}

bool CellFlags::has(CellAt cell) const {
    return reasons_.count(cellIndex(cell)) > 0;
}

std::string CellFlags::reason(CellAt cell) const {
    const auto it = reasons_.find(cellIndex(cell));
    return it == reasons_.end() ? std::string() : it->second;
}

}  // namespace qx84r
