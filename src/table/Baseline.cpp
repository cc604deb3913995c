/*
 * Keeps one optional text with its unit for each cell and answers every comparison with the grid
 * from that. learn() fills the entries, and forget() and forgetSpeeds() clear them. The queries go
 * through holds(), which hides speeds known in a unit other than the one asked for, so marks,
 * unknown cells and the summary agree on what counts as known.
 */
#include "table/Baseline.h"

#include "table/CellRule.h"
#include "table/Phrase.h"

namespace qx84r {

namespace {
// Guards the array: cells_ is indexed from the cell, so a channel out of range must be turned away
// before cellIndex() is used.
bool valid(CellAt cell) {
    return cell.channel >= 0 && cell.channel < kChannelCount;
}

std::string cellsWord(std::size_t count) {
    return count == 1 ? words(QX84R_TEXT("qx84r::Baseline", "1 cell"))
                      : say(QX84R_TEXT("qx84r::Baseline", "%1 cells"), {std::to_string(count)});
}
}  // namespace

// A later value for the same cell replaces the earlier one. The unit matters for speeds only;
// other cells are stored whatever unit they came with.
void Baseline::learn(CellAt cell, std::string text, SpeedUnit unit, SpeedUnit current) {
    if (!valid(cell) || (isSpeed(cell.field) && unit != current)) return;
    cells_[static_cast<size_t>(cellIndex(cell))] = Known{std::move(text), unit};
}

void Baseline::forget() {
    cells_.fill(std::nullopt);
}

void Baseline::forgetSpeeds() {
    for (int i = 0; i < kCellCount; ++i)
        if (isSpeed(cellAt(i).field)) cells_[static_cast<size_t>(i)].reset();
}

// nullopt covers three cases: a channel out of range, a cell never learnt, and a speed learnt in
// another unit.
std::optional<std::string> Baseline::holds(CellAt cell, SpeedUnit current) const {
    if (!valid(cell)) return std::nullopt;
    const auto& known = cells_[static_cast<size_t>(cellIndex(cell))];
    if (!known || (isSpeed(cell.field) && known->unit != current)) return std::nullopt;
    return known->text;
}

// If only speeds were learnt, this turns false once the grid shows the other unit.
bool Baseline::any(SpeedUnit current) const {
    for (int i = 0; i < kCellCount; ++i)
        if (holds(cellAt(i), current)) return true;
    return false;
}

// Compares by value through sameCellValue(), not text by text. A cell that is not known is never
// marked.
bool Baseline::isMarked(const ChannelTable& grid, CellAt cell) const {
    const std::optional<std::string> value = holds(cell, grid.speedUnit());
    return value && !sameCellValue(cell.field, grid.speedUnit(),
                                   grid.cell(cell.field, cell.channel), *value);
}

// With nothing known at all, no cell is unknown: that case is "no baseline", not a grid full of
// gaps.
bool Baseline::isUnknown(const ChannelTable& grid, CellAt cell) const {
    return valid(cell) && !holds(cell, grid.speedUnit()) && any(grid.speedUnit());
}

std::vector<CellAt> Baseline::marked(const ChannelTable& grid) const {
    std::vector<CellAt> cells;
    for (int i = 0; i < kCellCount; ++i)
        if (isMarked(grid, cellAt(i))) cells.push_back(cellAt(i));
    return cells;
}

std::vector<CellAt> Baseline::unknown(const ChannelTable& grid) const {
    std::vector<CellAt> cells;
    // Same rule as isUnknown(), but any() scans the cells, so it is asked once here instead of
    // once per cell.
    if (!any(grid.speedUnit())) return cells;
    for (int i = 0; i < kCellCount; ++i)
        if (!holds(cellAt(i), grid.speedUnit())) cells.push_back(cellAt(i));
    return cells;
}

// The missing baseline has to be ruled out first: marked() and unknown() are both empty then,
// which would read as a match. A match is reported only when both counts are 0.
std::string Baseline::summary(const ChannelTable& grid) const {
    if (!any(grid.speedUnit()))
        return words(QX84R_TEXT("qx84r::Baseline", "No baseline: read or verify first"));
    const std::size_t count = marked(grid).size();
    const std::size_t notKnown = unknown(grid).size();
    const std::string unit(unitName(grid.speedUnit()));
    // With 0 marked and 1 unknown in PPS the text is "1 cell not known in PPS"; with 2 marked and
    // 48 unknown, "2 differ, 48 not known in PPS".
    if (notKnown > 0) {  // short: the panel has one line; the cells' tool tips say more
        if (count == 0)
            return say(QX84R_TEXT("qx84r::Baseline", "%1 not known in %2"),
                       {cellsWord(notKnown), unit});
        return say(count == 1 ? QX84R_TEXT("qx84r::Baseline", "%1 differs, %2 not known in %3")
                              : QX84R_TEXT("qx84r::Baseline", "%1 differ, %2 not known in %3"),
                   {std::to_string(count), std::to_string(notKnown), unit});
    }
    if (count == 0) return words(QX84R_TEXT("qx84r::Baseline", "The grid matches the controller"));
    return count == 1 ? words(QX84R_TEXT("qx84r::Baseline", "1 cell differs from the controller"))
                      : say(QX84R_TEXT("qx84r::Baseline", "%1 cells differ from the controller"),
                            {std::to_string(count)});
}

// The result always has kCellCount entries, so an index from cellIndex() fits even when nothing is
// known.
std::vector<std::optional<std::string>> Baseline::known(SpeedUnit current) const {
    std::vector<std::optional<std::string>> out(static_cast<size_t>(kCellCount));
    for (int i = 0; i < kCellCount; ++i) out[static_cast<size_t>(i)] = holds(cellAt(i), current);
    return out;
}

}  // namespace qx84r
