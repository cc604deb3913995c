// The grid held against another table without loading it: a parameter file
// the operator chose, or the controller's golden file. A cell "differs" when
// its value is not the other table's; the speeds are compared only while
// both tables are in one unit, since the same text means another speed in
// the other.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "table/CellOrder.h"
#include "table/ChannelTable.h"

namespace qx84r {

class Comparison {
public:
    Comparison() = default;
    // `name` says where `other` comes from ("other.txt").
    Comparison(std::string name, ChannelTable other);

    bool active() const { return other_.has_value(); }
    const std::string& name() const { return name_; }
    const ChannelTable* other() const { return other_ ? &*other_ : nullptr; }

    // What the other table holds in `cell`, when it can be compared with
    // `grid` (not a speed of the other unit).
    std::optional<std::string> holds(const ChannelTable& grid, CellAt cell) const;
    bool differs(const ChannelTable& grid, CellAt cell) const;
    // In the order of a pass.
    std::vector<CellAt> differing(const ChannelTable& grid) const;
    // The other table's speeds are in another unit than the grid's.
    bool speedsLeftOut(const ChannelTable& grid) const;

private:
    std::string name_;
    std::optional<ChannelTable> other_;
};

}  // namespace qx84r
