// The grid's picked cells: how a click or an arrow key with Shift or
// Ctrl picks them, and how they look.
#include <QLineEdit>
#include <algorithm>

#include "app/AppController.h"
#include "app/CellEdit.h"
#include "app/GridPanel.h"

namespace qx84r {

// Applies the change and then brings the look of the whole grid in line with it. A single picked
// cell is not tinted, so going from two cells to one clears both.
void GridPanel::pickCells(const std::function<void(CellSelection&)>& change) {
    change(picked_);
    const bool many = picked_.isMany();
    for (ParameterField f : kAllFields) {
        for (int ch = 0; ch < kChannelCount; ++ch) {
            QLineEdit* edit = cell(f, ch);
            const bool on = many && picked_.contains({f, ch});
            // Cells whose look stays the same are skipped, which spares restyling the whole grid
            // at each key or click.
            if (edit->property(kPickedProperty).toBool() == on) continue;
            edit->setProperty(kPickedProperty, on);
            styleCell(f, ch);
            edit->update();
        }
    }
}

void GridPanel::pressedCell(ParameterField field, int channel, Qt::MouseButton button,
                            Qt::KeyboardModifiers mods) {
    // Shift is tested before Ctrl, so with both held the block is extended. Any other button on a
    // cell outside the pick selects that cell alone first.
    const CellAt cell{field, channel};
    if (button == Qt::LeftButton && (mods & Qt::ShiftModifier))
        pickCells([&](CellSelection& s) { s.extendTo(cell); });
    else if (button == Qt::LeftButton && (mods & Qt::ControlModifier))
        pickCells([&](CellSelection& s) { s.toggle(cell); });
    else if (button != Qt::LeftButton && picked_.contains(cell))
        return;  // the menu of a picked cell is the menu of all of them
    else
        pickCells([&](CellSelection& s) { s.pickOne(cell); });
}

void GridPanel::extendPicked(ParameterField field, int channel, int downBy, int rightBy) {
    // A pick that lies elsewhere is dropped, and the block starts from this cell.
    if (!picked_.contains({field, channel}))
        pickCells([&](CellSelection& s) { s.pickOne({field, channel}); });
    const CellAt end = picked_.end();
    // The step counts from the block's moving end, not from the cell with the key press, and stops
    // at the grid's edge: from channel 0, a step of -1 stays at 0.
    const int to = std::clamp(end.channel + downBy, 0, kChannelCount - 1);
    const int column = std::clamp(fieldIndex(end.field) + rightBy, 0, kFieldCount - 1);
    const CellAt target{kAllFields[static_cast<size_t>(column)], to};
    pickCells([&](CellSelection& s) { s.extendTo(target); });
    QLineEdit* edit = cell(target.field, target.channel);
    if (!edit->hasFocus()) {
        // Set before setFocus(), because the focus handlers can run before that call returns.
        keepPicked_ = true;
        edit->setFocus(Qt::TabFocusReason);
    }
}

// Keeps the order of the picked cells and is empty when the controller can give a value for none
// of them.
std::vector<CellAt> GridPanel::takeablePicked() const {
    std::vector<CellAt> cells;
    for (const CellAt cell : picked_.cells())
        if (controller_->canTakeControllerValue(cell.field, cell.channel)) cells.push_back(cell);
    return cells;
}

}  // namespace qx84r
