// What the controller is known to hold, cell by cell, and how the grid
// compares with it. Learnt from the cells a read brought in, the cells of a
// write that went out whole and the read-back of a write of changes. Speed
// cells are known in the unit they were read or written in and mean nothing
// in the other.
//
// Against the grid a cell is "marked" when its text differs by value from
// what the controller holds, and "unknown" when something is known of the
// controller but not this cell (the speeds after a change of unit, the cells
// a stopped read did not reach): an unknown cell is never taken for matching.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "table/CellOrder.h"
#include "table/ChannelTable.h"

namespace qx84r {

class Baseline {
public:
    // The controller holds `text` in `cell`, read or written in `unit`. A
    // speed in a unit other than `current` (the grid's) is not taken.
    void learn(CellAt cell, std::string text, SpeedUnit unit, SpeedUnit current);
    void forget();
    // After a change of unit: the speeds known so far mean other values now.
    void forgetSpeeds();

    // What the controller holds in `cell` as seen in the unit `current`.
    std::optional<std::string> holds(CellAt cell, SpeedUnit current) const;
    // Anything is known in the unit `current`.
    bool any(SpeedUnit current) const;

    bool isMarked(const ChannelTable& grid, CellAt cell) const;
    bool isUnknown(const ChannelTable& grid, CellAt cell) const;
    // In the order of a pass.
    std::vector<CellAt> marked(const ChannelTable& grid) const;
    std::vector<CellAt> unknown(const ChannelTable& grid) const;
    // In a few words, for one line: "No baseline: read or verify first",
    // "The grid matches the controller", "3 cells differ from the controller",
    // "1 differs, 48 not known in PPS".
    std::string summary(const ChannelTable& grid) const;

    // Every cell's value (at cellIndex()), nullopt where it is not known.
    std::vector<std::optional<std::string>> known(SpeedUnit current) const;

private:
    struct Known {
        std::string text;
        SpeedUnit unit;
    };
    std::array<std::optional<Known>, kCellCount> cells_{};
};

}  // namespace qx84r
