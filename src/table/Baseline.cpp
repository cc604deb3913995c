/*
 * Remembers what the controller's cells are known to hold and compares a grid with it. cells_ has
 * the values learned and written_ those written but not learned since, both indexed by cell. learn
 * fills the first and clears the second for its cell, while wrote touches only the second. The
 * queries read them through holds and unconfirmed, which hide a speed stored in another unit than
 * the current one, and summary puts the results into words.
 */
#include "table/Baseline.h"

#include "table/CellRule.h"
#include "table/Phrase.h"
#include "table/Text.h"

namespace qx84r {

namespace {
// Has to come before at, whose result is used directly as an index. Only the channel is checked;
// the field is taken as it is.
bool valid(CellAt cell) {
    return cell.channel >= 0 && cell.channel < kChannelCount;
}

size_t at(CellAt cell) {
    return static_cast<size_t>(cellIndex(cell));
}

// A speed known in another unit than the grid's means nothing in it.
template <typename Entry>
bool inUnit(const std::optional<Entry>& entry, CellAt cell, SpeedUnit current) {
    // An empty entry fails first, so entry->unit is read only when there is one. Cells that are
    // not speeds pass whatever unit they were stored with.
    return entry && (!isSpeed(cell.field) || entry->unit == current);
}

template <typename Pred>
std::vector<CellAt> cellsWhere(Pred pred) {
    std::vector<CellAt> cells;
    for (int i = 0; i < kCellCount; ++i)
        if (pred(cellAt(i))) cells.push_back(cellAt(i));
    return cells;
}
}  // namespace

void Baseline::learn(CellAt cell, std::string text, SpeedUnit unit, SpeedUnit current) {
    // A speed in another unit is ignored, and what was stored for the cell before stays.
    if (!valid(cell) || (isSpeed(cell.field) && unit != current)) return;
    cells_[at(cell)] = Known{std::move(text), unit};
    // A learned value settles the pending write, whether or not the two texts agree.
    written_[at(cell)].reset();
}

void Baseline::wrote(CellAt cell, std::string text, SpeedUnit unit, SpeedUnit current,
                     std::string why) {
    if (!valid(cell) || (isSpeed(cell.field) && unit != current)) return;
    // cells_ keeps its older value, so a cell can be known and unconfirmed at once. A second write
    // replaces the text and reason of the first.
    written_[at(cell)] = Written{std::move(text), unit, std::move(why)};
}

void Baseline::forget() {
    cells_.fill(std::nullopt);
    written_.fill(std::nullopt);
}

// Pending writes stay, so any can still be true afterwards and the written cells then count as
// unknown.
void Baseline::forgetReads() {
    cells_.fill(std::nullopt);
}

void Baseline::forgetSpeeds() {
    for (int i = 0; i < kCellCount; ++i)
        if (isSpeed(cellAt(i).field)) {
            cells_[static_cast<size_t>(i)].reset();
            written_[static_cast<size_t>(i)].reset();
        }
}

// Empty for three reasons: a channel out of range, nothing learned, or a speed learned in another
// unit.
std::optional<std::string> Baseline::holds(CellAt cell, SpeedUnit current) const {
    if (!valid(cell) || !inUnit(cells_[at(cell)], cell, current)) return std::nullopt;
    return cells_[at(cell)]->text;
}

std::optional<Baseline::Unconfirmed> Baseline::unconfirmed(CellAt cell, SpeedUnit current) const {
    if (!valid(cell) || !inUnit(written_[at(cell)], cell, current)) return std::nullopt;
    const Written& w = *written_[at(cell)];
    return Unconfirmed{w.text, w.why};
}

// One pending write is enough, even if nothing has been learned.
bool Baseline::any(SpeedUnit current) const {
    for (int i = 0; i < kCellCount; ++i)
        if (holds(cellAt(i), current) || unconfirmed(cellAt(i), current)) return true;
    return false;
}

// A cell without a known value is not marked; it is a matter for isUnknown. sameCellValue decides
// with the field and unit at hand, not by plain text comparison.
bool Baseline::isMarked(const ChannelTable& grid, CellAt cell) const {
    const std::optional<std::string> value = holds(cell, grid.speedUnit());
    return value && !sameCellValue(cell.field, grid.speedUnit(),
                                   grid.cell(cell.field, cell.channel), *value);
}

// A cell that was written but never learned counts as unknown too. With no baseline at all, no
// cell does.
bool Baseline::isUnknown(const ChannelTable& grid, CellAt cell) const {
    return valid(cell) && !holds(cell, grid.speedUnit()) && any(grid.speedUnit());
}

bool Baseline::isUnconfirmed(const ChannelTable& grid, CellAt cell) const {
    return unconfirmed(cell, grid.speedUnit()).has_value();
}

std::vector<CellAt> Baseline::marked(const ChannelTable& grid) const {
    return cellsWhere([&](CellAt cell) { return isMarked(grid, cell); });
}

std::vector<CellAt> Baseline::unknown(const ChannelTable& grid) const {
    // Gives the same cells as isUnknown, but asks any once instead of once per cell.
    if (!any(grid.speedUnit())) return {};
    return cellsWhere([&](CellAt cell) { return !holds(cell, grid.speedUnit()); });
}

std::vector<CellAt> Baseline::unconfirmed(const ChannelTable& grid) const {
    return cellsWhere([&](CellAt cell) { return isUnconfirmed(grid, cell); });
}

bool Baseline::matches(const ChannelTable& grid) const {
    // Without the test of any, an empty baseline would match each grid, because all three lists
    // are then empty.
    return any(grid.speedUnit()) && marked(grid).empty() && unknown(grid).empty() &&
           unconfirmed(grid).empty();
}

// The first line tells what differs or is not known, a second one what is not read back. With 2
// cells marked, 3 unknown and 1 unconfirmed, it is "2 differ, 3 not known in" and the unit, then
// the line for the 1 cell.
std::string Baseline::summary(const ChannelTable& grid) const {
    if (!any(grid.speedUnit()))
        return words(QX84R_TEXT("qx84r::Baseline", "No baseline: read or verify first"));
    const std::size_t count = marked(grid).size();
    const std::size_t notKnown = unknown(grid).size();
    const std::size_t notConfirmed = unconfirmed(grid).size();
    const std::string unit(unitName(grid.speedUnit()));
    std::string differ;  // short: the cells' tool tips say more
    if (notKnown > 0) {
        differ =
            count == 0
                ? say(QX84R_TEXT("qx84r::Baseline", "%1 not known in %2"),
                      {cellCount(notKnown), unit})
                : say(count == 1 ? QX84R_TEXT("qx84r::Baseline", "%1 differs, %2 not known in %3")
                                 : QX84R_TEXT("qx84r::Baseline", "%1 differ, %2 not known in %3"),
                      {std::to_string(count), std::to_string(notKnown), unit});
    } else if (count > 0) {
        differ = count == 1
                     ? words(QX84R_TEXT("qx84r::Baseline", "1 cell differs from the controller"))
                     : say(QX84R_TEXT("qx84r::Baseline", "%1 cells differ from the controller"),
                           {std::to_string(count)});
    }
    // An empty differ means here that each cell is known and equal to the grid, as any was true
    // above.
    if (notConfirmed == 0)
        return differ.empty()
                   ? words(QX84R_TEXT("qx84r::Baseline", "The grid matches the controller"))
                   : differ;
    // Alone, it has both lines; below what differs, one.
    const bool all = notConfirmed == static_cast<std::size_t>(kCellCount);
    // When all cells are pending, the text counts the commands of a full write instead of cells.
    const std::string commands = std::to_string(kFullWriteCommands);
    // Reached when each cell also has a known value equal to the grid's; a cell only written would
    // be unknown and fill differ.
    if (differ.empty())
        return all ? say(QX84R_TEXT("qx84r::Baseline",
                                    "%1 commands written, not read back: Verify confirms them"),
                         {commands})
               : notConfirmed == 1
                   ? words(QX84R_TEXT("qx84r::Baseline",
                                      "1 cell written, not read back: Verify confirms it"))
                   : say(QX84R_TEXT("qx84r::Baseline",
                                    "%1 written, not read back: Verify confirms them"),
                         {cellCount(notConfirmed)});
    const std::string pending =
        all ? say(QX84R_TEXT("qx84r::Baseline", "%1 commands not read back"), {commands})
            : say(QX84R_TEXT("qx84r::Baseline", "%1 not read back"), {cellCount(notConfirmed)});
    return differ + "\n" + pending;
}

// Has kCellCount entries in cell index order, empty where holds gives nothing, so a position can
// be turned back into its cell with cellAt.
std::vector<std::optional<std::string>> Baseline::known(SpeedUnit current) const {
    std::vector<std::optional<std::string>> out(static_cast<size_t>(kCellCount));
    for (int i = 0; i < kCellCount; ++i) out[static_cast<size_t>(i)] = holds(cellAt(i), current);
    return out;
}

}  // namespace qx84r
