// The grid of the main window: "CH NO" and the column headers (Label3 ..
// Label13), the row captions (Label18_0 .. Label18_15) and the 16 x 11 cells
// (Text1_0 .. Text14_15), each a CellEdit at its fixed place, made row by row,
// which is also their Tab order. It shows what the AppController holds in
// each cell and how the cell stands against the controller and the file
// compared, and passes every edit, key and context-menu choice of a cell on
// to it. Shift or Ctrl with a click, and Shift with the arrow keys, pick
// several cells (CellPicking.cpp).
#pragma once

#include <QCoreApplication>
#include <QKeySequence>
#include <QObject>
#include <array>
#include <functional>
#include <optional>
#include <vector>

#include "app/CellSelection.h"
#include "table/CellOrder.h"
#include "table/ChannelTable.h"

class QLineEdit;
class QMenu;
class QWidget;

namespace qx84r {

class AppController;

// Take the controller's value, into one cell or into every marked one.
inline const QKeySequence kTakeKey(Qt::CTRL | Qt::Key_R);
inline const QKeySequence kTakeAllKey(Qt::CTRL | Qt::SHIFT | Qt::Key_R);

class GridPanel : public QObject {
    Q_DECLARE_TR_FUNCTIONS(qx84r::Form1)
public:
    GridPanel(AppController* controller, QWidget* canvas);

    QLineEdit* cell(ParameterField field, int channel) const;
    // The cell `widget` is, if it is one.
    std::optional<CellAt> cellOf(const QWidget* widget) const;
    // The cell that had the focus last.
    CellAt lastCell() const { return lastCell_; }
    // The first cell in the Tab order (CH0 Position).
    QLineEdit* firstCell() const { return cells_.front().front(); }

    // The cells the operator has picked (Shift or Ctrl with a click, Shift
    // with the arrow keys): the cell menu's "Take the controller's value"
    // and Ctrl+R then take it into every one of them that has one.
    const CellSelection& picked() const { return picked_; }
    // The cells of the selection that have a controller's value to take:
    // marked, known and not refused.
    std::vector<CellAt> takeablePicked() const;

    // Every cell read-only while a write runs.
    void setReadOnly(bool readOnly);
    // How one cell looks: refused (flagged), differing from the controller
    // (marked), not known there (unknown), differing from the file compared,
    // with the reasons in its tool tip and accessible description, also for
    // a write not confirmed.
    void styleCell(ParameterField field, int channel);
    void styleCells();

    // The cell arrays keep their numbers: Text1 (Position) .. Text14 (Backlash).
    static int arrayNumber(ParameterField field);

private:
    void buildHeaders(QWidget* canvas);
    void buildCells(QWidget* canvas);
    void showText(int field, int channel, const QString& text);
    // Moves the focus from a cell by rows and columns; nothing at the grid's edge.
    void moveFrom(ParameterField field, int channel, int downBy, int rightBy);
    // The picked cells after `change`, and how they look.
    void pickCells(const std::function<void(CellSelection&)>& change);
    void pressedCell(ParameterField field, int channel, Qt::MouseButton button,
                     Qt::KeyboardModifiers mods);
    void extendPicked(ParameterField field, int channel, int downBy, int rightBy);
    // The cell's context menu: the standard entries, then taking the
    // controller's or the compared file's value where there is one.
    void extendCellMenu(QMenu* menu, ParameterField field, int channel);
    // A cell's tool tip and accessible description: what its looks show.
    void describeCell(ParameterField field, int channel, const QString& reason, bool marked,
                      bool unknown, bool compared);

    AppController* controller_;
    std::array<std::array<QLineEdit*, kChannelCount>, kFieldCount> cells_{};
    std::optional<bool> readOnly_;
    CellAt lastCell_{ParameterField::Position, 0};
    CellSelection picked_;
    // The next cell to take the focus from the keyboard keeps the picked cells.
    bool keepPicked_ = false;
};

}  // namespace qx84r
