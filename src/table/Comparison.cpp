/*
 * Answers cell by cell how the grid stands against a second table. Each question goes through
 * holds(), which gives no value when there is nothing comparable, and a cell without a value never
 * counts as differing.
 */
#include "table/Comparison.h"

#include "table/CellRule.h"

namespace qx84r {

Comparison::Comparison(std::string name, ChannelTable other)
    : name_(std::move(name)), other_(std::move(other)) {}

std::optional<std::string> Comparison::holds(const ChannelTable& grid, CellAt cell) const {
    if (!other_ || cell.channel < 0 || cell.channel >= kChannelCount) return std::nullopt;
    if (isSpeed(cell.field) && speedsLeftOut(grid)) return std::nullopt;
    return other_->cell(cell.field, cell.channel);
}

bool Comparison::differs(const ChannelTable& grid, CellAt cell) const {
    const std::optional<std::string> value = holds(grid, cell);
    // The grid's unit can serve for both texts because holds() gives no speed of another unit; it
    // also screens the channel before the grid is read.
    return value && !sameCellValue(cell.field, grid.speedUnit(),
                                   grid.cell(cell.field, cell.channel), *value);
}

std::vector<CellAt> Comparison::differing(const ChannelTable& grid) const {
    std::vector<CellAt> cells;
    for (int i = 0; i < kCellCount; ++i)
        if (differs(grid, cellAt(i))) cells.push_back(cellAt(i));
    return cells;
}

bool Comparison::speedsLeftOut(const ChannelTable& grid) const {
    return other_ && other_->speedUnit() != grid.speedUnit();
}

}  // namespace qx84r
