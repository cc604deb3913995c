/*
 * Keeps one flag per cell in a fixed array, next to an anchor and an end cell. Picking or toggling
 * a cell moves both to it, while extending from an anchor rebuilds the flags and moves only the
 * end. Clearing marks the anchor as unset but leaves its old value in place.
 */
#include "app/CellSelection.h"

#include <algorithm>

namespace qx84r {

void CellSelection::clear() {
    picked_.fill(false);
    hasAnchor_ = false;
}

void CellSelection::pickOne(CellAt cell) {
    picked_.fill(false);
    picked_[index(cell)] = true;
    anchor_ = end_ = cell;
    hasAnchor_ = true;
}

void CellSelection::extendTo(CellAt cell) {
    if (!hasAnchor_) return pickOne(cell);
    picked_.fill(false);
    // Of an initializer list: values, not references to temporaries.
    const auto [firstColumn, lastColumn] =
        std::minmax({fieldIndex(anchor_.field), fieldIndex(cell.field)});
    const auto [firstChannel, lastChannel] = std::minmax({anchor_.channel, cell.channel});
    for (int f = firstColumn; f <= lastColumn; ++f)
        for (int ch = firstChannel; ch <= lastChannel; ++ch)
            picked_[index({kAllFields[static_cast<size_t>(f)], ch})] = true;
    // anchor_ stays put, so a block from channel 2 to 5, extended again to 3, shrinks to 2..3.
    end_ = cell;
}

void CellSelection::toggle(CellAt cell) {
    picked_[index(cell)] = !picked_[index(cell)];
    anchor_ = end_ = cell;
    hasAnchor_ = true;
}

int CellSelection::count() const {
    return static_cast<int>(std::ranges::count(picked_, true));
}

std::vector<CellAt> CellSelection::cells() const {
    std::vector<CellAt> cells;
    for (int i = 0; i < kCellCount; ++i)
        if (picked_[static_cast<size_t>(i)]) cells.push_back(cellAt(i));
    return cells;
}

}  // namespace qx84r
