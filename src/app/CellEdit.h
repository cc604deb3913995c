// A grid cell, edited like a spreadsheet's. It selects its whole text when
// it gets the focus, also by a click, so that what is typed replaces the
// text (a cleared cell's single space included) instead of landing beside
// it; a drag that selects part of the text keeps that selection.
//
// Keys: the arrows leave the cell when the cursor is at the text's edge (Left
// at the start, Right at the end, a whole selection counting as both; Up
// and Down always), Shift with an arrow key grows the picked cells (the
// hooks' extend), Enter goes down and Shift+Enter up, Escape puts back the
// text the cell had when it got the focus. Undo and redo are the window's,
// not the cell's own; Copy without a selection copies the whole cell; a
// pasted block of cells goes to the window.
//
// It draws its marks itself: a border while it differs from the controller
// (kMarkedProperty), a dashed one while what the controller holds is not
// known (kUnknownProperty), a corner while it differs from the file compared
// (kComparedProperty), the highlight's colour laid over it while it is one of
// several picked cells (kPickedProperty).
#pragma once

#include <QKeySequence>
#include <QLineEdit>
#include <QList>
#include <QString>
#include <functional>
#include <optional>

class QMenu;

namespace qx84r {

// The dynamic property that is true on a grid cell while it is marked
// (differs from the controller); the cell then draws a border of its own.
inline constexpr const char* kMarkedProperty = "marked";
// The same while what the controller holds in the cell is not known; the
// cell then draws a dashed border.
inline constexpr const char* kUnknownProperty = "unknown";
// The same while the cell differs from the file it is compared with; the
// cell then draws a corner of its own.
inline constexpr const char* kComparedProperty = "compared";
// The same while the cell is one of several picked cells (CellSelection).
inline constexpr const char* kPickedProperty = "picked";

// Redo: the platform's keys, and Ctrl+Shift+Z and Ctrl+Y on every platform.
QList<QKeySequence> redoKeys();

class CellEdit : public QLineEdit {
public:
    struct Hooks {
        std::function<void(int downBy, int rightBy)> move;
        std::function<void(const QString& text)> edited;  // as textEdited
        std::function<void(bool edited)> left;            // the cell lost the focus
        std::function<std::optional<QString>(const QString& text)> paste;
        std::function<void()> undo;
        std::function<void()> redo;
        std::function<void(Qt::FocusReason reason)> focused;
        std::function<void(QMenu* menu)> extendMenu;
        // A mouse button went down on the cell (before it takes the focus).
        std::function<void(Qt::MouseButton, Qt::KeyboardModifiers)> pressed;
        // Shift with an arrow key: the picked block grows by rows and columns.
        std::function<void(int downBy, int rightBy)> extend;
    };
    CellEdit(QWidget* parent, Hooks hooks);

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    // The keys the window's cells take for themselves; false for any other.
    bool moveOrEdit(QKeyEvent* event);
    void drawMarks();
    // Focus that only went to a menu, a question or another window and comes
    // back here: the cell is not left.
    static bool focusOnlyVisited(const QFocusEvent* event);

    Hooks hooks_;
    QString atFocus_;  // the text when the cell got the focus
    bool selectOnRelease_ = false;
};

}  // namespace qx84r
