// The cells of the grid the operator has picked, as a spreadsheet picks
// them: Shift with a click (or with Up and Down, and with Left and Right at
// the end of a cell's text) marks the block from the anchor to the cell,
// Ctrl with a click adds a cell or takes it out, and a plain click or move
// picks the one cell alone. What the cells hold is the controller's
// business; this only knows which cells are picked.
#pragma once

#include <array>
#include <vector>

#include "table/CellOrder.h"
#include "table/ChannelTable.h"

namespace qx84r {

class CellSelection {
public:
    // Only `cell` is picked, and it is the anchor of the next block.
    void pickOne(CellAt cell);
    // The block from the anchor to `cell` (both corners in), replacing what
    // was picked; with no anchor yet, `cell` alone.
    void extendTo(CellAt cell);
    // `cell` in or out, the rest as it was; `cell` becomes the anchor.
    void toggle(CellAt cell);
    void clear();

    bool contains(CellAt cell) const { return picked_[index(cell)]; }
    // More than one cell is picked: then the cell menu and Ctrl+R act on them all.
    bool isMany() const { return count() > 1; }
    int count() const;
    // In the order of a pass.
    std::vector<CellAt> cells() const;
    // The cell the block grows from, and the last one a block reached.
    CellAt anchor() const { return anchor_; }
    CellAt end() const { return end_; }

private:
    static size_t index(CellAt cell) { return static_cast<size_t>(cellIndex(cell)); }
    std::array<bool, kCellCount> picked_{};
    CellAt anchor_{ParameterField::Position, 0};
    CellAt end_{ParameterField::Position, 0};
    bool hasAnchor_ = false;
};

}  // namespace qx84r
