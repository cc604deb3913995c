// The cells the window shows as refused, each with the reason in words:
// set by a check that failed (a write, a save, a paste, leaving an edited
// cell) and cleared when the cell changes or passes the check again.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "table/CellOrder.h"
#include "table/CellProblem.h"
#include "table/ChannelTable.h"

namespace qx84r {

class CellFlags {
public:
    // Exactly `problems` are flagged from now on.
    void setOnly(const std::vector<CellProblem>& problems);
    // The cell changed: its flag goes. True when it had one.
    bool clear(CellAt cell);
    // Judges `cells` of `grid` by the cell rule, flagging those that break it
    // and clearing those that pass; a blank cell (as Data Clear leaves them)
    // is judged only with `blankToo`. True when any flag changed.
    bool check(const ChannelTable& grid, const std::vector<CellAt>& cells, bool blankToo);
    // Judges every flagged cell again (after a change of unit, which decides
    // what a speed cell may hold).
    bool recheck(const ChannelTable& grid);

    bool has(CellAt cell) const;
    bool empty() const { return reasons_.empty(); }
    // "CH3 Rate: ..." or empty.
    std::string reason(CellAt cell) const;

private:
    std::map<int, std::string> reasons_;  // by cellIndex()
};

}  // namespace qx84r
