/*
 * Turns a line edit's focus, mouse and key events into calls of the hooks, through which the
 * grid's owner moves between cells, picks them and keeps the undo history. Keys pass through a
 * chain: undo, redo, copy and paste first, then moveOrEdit(), and what is left goes to QLineEdit.
 * The text remembered at focus serves both Escape and the report, on leaving, of whether the cell
 * was edited. The hooks move, undo, redo and paste are called without a test and must be filled in
 * by whoever makes the cell. Marks are read from dynamic properties at each paint, so a changed
 * property shows only after a repaint.
 */
#include "app/CellEdit.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QPolygon>
#include <QStyle>
#include <algorithm>
#include <memory>
#include <utility>

namespace qx84r {

// A platform may already bind one of the added keys to redo. The list then holds it twice, which
// does not matter to a lookup.
QList<QKeySequence> redoKeys() {
    return QKeySequence::keyBindings(QKeySequence::Redo) +
           QList<QKeySequence>{QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z),
                               QKeySequence(Qt::CTRL | Qt::Key_Y)};
}

namespace {
bool isRedoKey(const QKeyEvent* event) {
    // The keypad flag is taken off because a key sequence compares its modifiers exactly.
    const QKeySequence pressed(QKeyCombination(event->modifiers() & ~Qt::KeypadModifier,
                                               static_cast<Qt::Key>(event->key())));
    return redoKeys().contains(pressed);
}
}  // namespace

CellEdit::CellEdit(QWidget* parent, Hooks hooks) : QLineEdit(parent), hooks_(std::move(hooks)) {
    // Qt emits textEdited for the user's edits but not for setText(), so filling the cell from the
    // program does not reach the hook.
    connect(this, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (hooks_.edited) hooks_.edited(text);
    });
}

void CellEdit::focusInEvent(QFocusEvent* event) {
    QLineEdit::focusInEvent(event);
    // The old text is kept when the focus returns from a menu or another window. If a cell held
    // 100 and 250 was typed before the menu opened, Escape still goes back to 100.
    if (!focusOnlyVisited(event)) atFocus_ = text();
    selectAll();
    // The press that brought the focus goes on to place the cursor and drops the selection, so the
    // release has to select again.
    selectOnRelease_ = event->reason() == Qt::MouseFocusReason;
    if (hooks_.focused) hooks_.focused(event->reason());
}

void CellEdit::focusOutEvent(QFocusEvent* event) {
    QLineEdit::focusOutEvent(event);
    if (focusOnlyVisited(event)) return;
    // The comparison comes before atFocus_ is renewed, or the hook would never hear of an edit.
    // Renewing it afterwards also takes in any text the hook itself put into the cell.
    if (hooks_.left) hooks_.left(text() != atFocus_);
    atFocus_ = text();
}

void CellEdit::mousePressEvent(QMouseEvent* event) {
    if (hooks_.pressed) hooks_.pressed(event->button(), event->modifiers());
    QLineEdit::mousePressEvent(event);
}

void CellEdit::mouseReleaseEvent(QMouseEvent* event) {
    QLineEdit::mouseReleaseEvent(event);
    if (selectOnRelease_ && !hasSelectedText()) selectAll();
    // Only the click that brought the focus selects everything. Later clicks in the same cell
    // place the cursor as usual.
    selectOnRelease_ = false;
}

void CellEdit::keyPressEvent(QKeyEvent* event) {
    // Undo and redo are caught before QLineEdit sees them, since it would otherwise step through
    // its own history of this one cell.
    if (event->matches(QKeySequence::Undo)) {
        hooks_.undo();
    } else if (isRedoKey(event)) {
        hooks_.redo();
    } else if (event->matches(QKeySequence::Copy) && !hasSelectedText()) {
        QGuiApplication::clipboard()->setText(text());
    } else if (event->matches(QKeySequence::Paste)) {
        // A read-only cell swallows the key, and the paste hook is not asked.
        if (isReadOnly()) return;
        // The hook returns text to put in at the cursor, replacing any selection, or nothing when
        // no text is to go into this cell.
        if (const std::optional<QString> one = hooks_.paste(QGuiApplication::clipboard()->text()))
            insert(*one);
    } else if (!moveOrEdit(event)) {
        QLineEdit::keyPressEvent(event);
    }
}

bool CellEdit::moveOrEdit(QKeyEvent* event) {
    const auto mods = event->modifiers() & ~Qt::KeypadModifier;
    // An empty cell has no selection, but its cursor at 0 is both start and end, so Left and Right
    // both leave it. In "120" with the cursor at 1 neither edge holds, and the arrows stay in the
    // text.
    const bool whole = hasSelectedText() && selectedText() == text();
    const bool atStart = whole || (!hasSelectedText() && cursorPosition() == 0);
    const bool atEnd = whole || (!hasSelectedText() && cursorPosition() == text().size());
    if (event->key() == Qt::Key_Escape && mods == Qt::NoModifier) {
        if (text() != atFocus_ && !isReadOnly()) {
            setText(atFocus_);
            // setText() does not emit textEdited, so the hook is told directly.
            hooks_.edited(atFocus_);
        }
        selectAll();
    } else if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
               (mods == Qt::NoModifier || mods == Qt::ShiftModifier)) {
        hooks_.move(mods == Qt::ShiftModifier ? -1 : 1, 0);
    } else if (event->key() == Qt::Key_Up && mods == Qt::NoModifier) {
        hooks_.move(-1, 0);
    } else if (event->key() == Qt::Key_Down && mods == Qt::NoModifier) {
        hooks_.move(1, 0);
    } else if (mods == Qt::ShiftModifier && hooks_.extend &&
               (event->key() == Qt::Key_Up || event->key() == Qt::Key_Down ||
                (whole && (event->key() == Qt::Key_Left || event->key() == Qt::Key_Right)))) {
        // Up and Down grow the block at any time, Left and Right only from a whole selection;
        // otherwise they select text within the cell. Shift+Down gives (1, 0) and Shift+Left gives
        // (0, -1).
        const int key = event->key();
        hooks_.extend(key == Qt::Key_Down ? 1
                      : key == Qt::Key_Up ? -1
                                          : 0,
                      key == Qt::Key_Right  ? 1
                      : key == Qt::Key_Left ? -1
                                            : 0);
    } else if (event->key() == Qt::Key_Left && mods == Qt::NoModifier && atStart) {
        hooks_.move(0, -1);
    } else if (event->key() == Qt::Key_Right && mods == Qt::NoModifier && atEnd) {
        hooks_.move(0, 1);
    } else {
        return false;
    }
    return true;
}

void CellEdit::contextMenuEvent(QContextMenuEvent* event) {
    // The caller owns the standard menu. exec() returns once it is closed, and the pointer then
    // deletes it.
    const std::unique_ptr<QMenu> menu(createStandardContextMenu());
    if (hooks_.extendMenu) hooks_.extendMenu(menu.get());
    menu->exec(event->globalPos());
}

void CellEdit::paintEvent(QPaintEvent* event) {
    QLineEdit::paintEvent(event);
    drawMarks();
}

void CellEdit::drawMarks() {
    // One of several picked cells: the highlight's colour laid over it.
    if (property(kPickedProperty).toBool()) {
        // Each mark has a painter in its own block, which ends before the next begins: a widget
        // takes one active painter at a time.
        QPainter picked(this);
        QColor tint = palette().color(QPalette::Highlight);
        tint.setAlpha(70);
        picked.fillRect(rect(), tint);
    }
    // A cell that differs from the file compared: a filled corner at the
    // top right, orange, apart from the borders below.
    if (property(kComparedProperty).toBool()) {
        QPainter corner(this);
        corner.setRenderHint(QPainter::Antialiasing);
        corner.setPen(Qt::NoPen);
        corner.setBrush(QColor(230, 110, 0));
        // A third of the height but at least 5 pixels: 21 gives 7, and 12 gives 5 instead of 4.
        const int side = std::max(5, height() / 3);
        // QRect's right edge is the last pixel inside, so one is added to reach the true border.
        const QPoint top = rect().topRight() + QPoint(1, 0);
        corner.drawPolygon(QPolygon({top, top - QPoint(side, 0), top + QPoint(0, side)}));
    }
    // A marked cell: a border drawn over the frame, inside the cell's
    // own rectangle, so that the text keeps all of its room. A cell
    // whose value on the controller is not known: a dashed one, in the
    // text's colour, so that it shows on a light and a dark theme alike.
    const bool marked = property(kMarkedProperty).toBool();
    // A cell with both properties gets the solid border.
    if (!marked && !property(kUnknownProperty).toBool()) return;
    QPainter painter(this);
    const QColor edge = palette().color(QPalette::Text);
    const int width =
        std::clamp(style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, this), 1, 2);
    QPen pen(edge);
    if (!marked) {
        pen.setDashPattern({2.0, 2.0});
        // Qt's default square cap would lengthen every dash at both ends and narrow the gaps.
        pen.setCapStyle(Qt::FlatCap);
    }
    for (int i = 0; i < width; ++i) {
        painter.setPen(pen);
        // A one-pixel outline covers one pixel more than the rectangle's size, hence the -1. Each
        // further pass lies one pixel further in.
        painter.drawRect(rect().adjusted(i, i, -1 - i, -1 - i));
    }
}

bool CellEdit::focusOnlyVisited(const QFocusEvent* event) {
    return event->reason() == Qt::PopupFocusReason ||
           event->reason() == Qt::ActiveWindowFocusReason;
}

}  // namespace qx84r
