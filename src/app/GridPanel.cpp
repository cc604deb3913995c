/*
 * Builds the grid's headers, row captions and cell editors on the canvas and keeps them in step
 * with the AppController. The cells' hooks pass typing, leaving, paste, undo and redo to the
 * controller, while focus and clicks change the picked cells held here. Texts come back through
 * the cellChanged signal to showText(), and styleCells() turns the controller's state into
 * colours, tool tips and descriptions. The cells must exist before that signal is connected and
 * the first texts are copied in.
 */
#include "app/GridPanel.h"

#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPalette>
#include <QStringList>
#include <QWidget>
#include <ranges>
#include <utility>
#include <vector>

#include "app/AppController.h"
#include "app/CellEdit.h"
#include "app/Controls.h"
#include "app/Layout.h"
#include "app/TextFitting.h"
#include "io/QtText.h"

namespace qx84r {

using layout::toPixels;

GridPanel::GridPanel(AppController* controller, QWidget* canvas)
    : QObject(canvas), controller_(controller) {
    buildHeaders(canvas);
    buildCells(canvas);
    connect(controller_, &AppController::cellChanged, this, &GridPanel::showText);
    // Start from what the controller holds.
    for (ParameterField f : kAllFields)
        for (int ch = 0; ch < kChannelCount; ++ch)
            cell(f, ch)->setText(toQString(controller_->table().cell(f, ch)));
}

void GridPanel::buildHeaders(QWidget* canvas) {
    // Label3 .. Label13: "CH NO" and the column headers.
    int number = 3;
    const int cellsTop = toPixels(layout::cell(ParameterField::Position, 0)).top();
    // The counter is captured by reference, so the labels are numbered in the order of the calls.
    // A field without a header place uses up no number, which is why ByteF leaves no gap and
    // Backlash gets Label13.
    auto addHeader = [canvas, &number, cellsTop](const QString& text,
                                                 const layout::HeaderPlace& header) {
        QLabel* label = addLabel(canvas, QStringLiteral("Label%1").arg(number++), text,
                                 toPixels(header.place), header.alignment | Qt::AlignTop);
        label->setWordWrap(true);
        widenToWords(label, header.alignment, cellsTop);
        return label;
    };
    addHeader(tr(layout::kChannelHeaderText), layout::kChannelHeader);
    // Holds the column headers alone; "CH NO" is not among the labels that are spread apart.
    std::vector<QLabel*> headers;
    for (ParameterField f : kAllFields)
        if (const auto place = layout::columnHeaderPlace(f))
            headers.push_back(addHeader(toQString(columnHeader(f)), *place));
    spreadApart(headers);
    for (int ch = 0; ch < kChannelCount; ++ch) {
        QLabel* caption = addLabel(canvas, QStringLiteral("Label18_%1").arg(ch),
                                   toQString(rowCaption(ch)), toPixels(layout::rowCaption(ch)));
        caption->setFont(controlFont(10.8, true));
    }
}

void GridPanel::buildCells(QWidget* canvas) {
    // Cells are created row by row, which is also their tab order.
    QWidget* previous = nullptr;
    for (int ch = 0; ch < kChannelCount; ++ch) {
        for (ParameterField f : kAllFields) {
            // The hooks run long after the loop has ended, so each captures its own field and
            // channel by value.
            CellEdit::Hooks hooks;
            hooks.move = [this, f, ch](int downBy, int rightBy) {
                moveFrom(f, ch, downBy, rightBy);
            };
            hooks.edited = [c = controller_, f, ch](const QString& text) {
                c->editCell(f, ch, text);
            };
            hooks.left = [c = controller_, f, ch](bool edited) { c->leaveCell(f, ch, edited); };
            hooks.paste = [c = controller_, f, ch](const QString& text) {
                return c->pasteBlock(f, ch, text);
            };
            hooks.undo = [c = controller_] { c->undo(); };
            hooks.redo = [c = controller_] { c->redo(); };
            hooks.focused = [this, f, ch](Qt::FocusReason reason) {
                // Kept up to date for every focus reason, including those that pick nothing.
                lastCell_ = {f, ch};
                // A click picks as its keys say (pressedCell()); focus back
                // from a menu or another window picks nothing.
                const bool moved = reason != Qt::MouseFocusReason &&
                                   reason != Qt::PopupFocusReason &&
                                   reason != Qt::ActiveWindowFocusReason;
                if (moved && !keepPicked_) pickCells([&](CellSelection& s) { s.pickOne({f, ch}); });
                // Cleared on each focus change, whatever its reason, so keepPicked_ can hold back
                // the picking once at most.
                keepPicked_ = false;
            };
            hooks.pressed = [this, f, ch](Qt::MouseButton button, Qt::KeyboardModifiers mods) {
                pressedCell(f, ch, button, mods);
            };
            hooks.extend = [this, f, ch](int downBy, int rightBy) {
                extendPicked(f, ch, downBy, rightBy);
            };
            hooks.extendMenu = [this, f, ch](QMenu* menu) { extendCellMenu(menu, f, ch); };
            auto* edit = new CellEdit(canvas, std::move(hooks));
            edit->setObjectName(QStringLiteral("Text%1_%2").arg(arrayNumber(f)).arg(ch));
            edit->setAccessibleName(toQString(cellLabel(f, ch)));
            edit->setGeometry(toPixels(layout::cell(f, ch)));
            // The substitute font's digits are wider than the original's: give
            // the text the inner margin too, so that "00010" fits a Backlash cell.
            edit->setTextMargins(-2, 0, -2, 0);
            // Stored by field first and then by channel, although the cells are created row by
            // row.
            cells_[static_cast<size_t>(fieldIndex(f))][static_cast<size_t>(ch)] = edit;
            // Chains each cell to the one made before it, so Tab goes from Backlash of channel 0
            // to Position of channel 1.
            if (previous) QWidget::setTabOrder(previous, edit);
            previous = edit;
        }
    }
}

int GridPanel::arrayNumber(ParameterField field) {
    // Listed in the order of fieldIndex(), with gaps in the numbers. Hspd has index 3 and gets 5,
    // so its cell for channel 0 is named Text5_0.
    constexpr std::array<int, kFieldCount> kNumbers = {1, 2, 3, 5, 7, 9, 10, 11, 12, 13, 14};
    return kNumbers[static_cast<size_t>(fieldIndex(field))];
}

QLineEdit* GridPanel::cell(ParameterField field, int channel) const {
    // at() throws std::out_of_range for a channel outside 0 .. 15; callers with unchecked numbers
    // must test them first, as moveFrom() does.
    return cells_.at(static_cast<size_t>(fieldIndex(field))).at(static_cast<size_t>(channel));
}

// Searches all 176 cells by address; a widget that is not a cell gives no value.
std::optional<CellAt> GridPanel::cellOf(const QWidget* widget) const {
    for (ParameterField f : kAllFields)
        for (int ch = 0; ch < kChannelCount; ++ch)
            if (cell(f, ch) == widget) return CellAt{f, ch};
    return std::nullopt;
}

void GridPanel::showText(int field, int channel, const QString& text) {
    if (field < 0 || field >= kFieldCount || channel < 0 || channel >= kChannelCount) return;
    QLineEdit* edit = cells_[static_cast<size_t>(field)][static_cast<size_t>(channel)];
    // An equal text is left alone. Otherwise a text that comes back while the operator is typing
    // would lose the selection and the editor's own undo history, and the cursor would jump to the
    // start.
    if (edit->text() != text) {
        edit->setText(text);
        edit->setCursorPosition(0);  // a text too long for the cell shows its start
    }
}

void GridPanel::setReadOnly(bool readOnly) {
    if (readOnly_ == readOnly) return;
    for (QLineEdit* edit : cells_ | std::views::join) edit->setReadOnly(readOnly);
    readOnly_ = readOnly;
}

void GridPanel::moveFrom(ParameterField field, int channel, int downBy, int rightBy) {
    const int to = channel + downBy;
    const int column = fieldIndex(field) + rightBy;
    // A move past the edge does nothing and does not wrap: from Backlash, column 10, one step
    // right gives 11, which equals kFieldCount.
    if (to < 0 || to >= kChannelCount || column < 0 || column >= kFieldCount) return;
    // The focus reason matters: the focused hook counts Tab as a move, so the cell reached becomes
    // the only one picked unless keepPicked_ is set.
    cell(kAllFields[static_cast<size_t>(column)], to)->setFocus(Qt::TabFocusReason);
}

// Adds up to three groups of entries: the controller's value for this cell or the picked ones, the
// controller's value for every marked cell, and the compared file's values. A right click on a
// cell outside the picked ones, or with just one picked, offers that cell alone.
void GridPanel::extendCellMenu(QMenu* menu, ParameterField field, int channel) {
    // On one of several picked cells the entry takes the value of them all.
    const bool many = picked_.isMany() && picked_.contains({field, channel});
    const std::vector<CellAt> pickedTakeable = many ? takeablePicked() : std::vector<CellAt>{};
    const bool take =
        many ? !pickedTakeable.empty() : controller_->canTakeControllerValue(field, channel);
    const int marked = controller_->markedCount();
    const bool fromFile =
        !controller_->isWriting() && controller_->differsFromCompared(field, channel);
    // Leaves before the separator is added, so a menu with nothing to offer gets no stray line.
    if (!take && marked == 0 && !fromFile) return;
    menu->addSeparator();
    if (take && many) {
        // The count in the text is fixed when the menu is built, but the action asks
        // takeablePicked() again when it is chosen, so it works on the cells that can be taken at
        // that moment.
        QAction* some = menu->addAction(
            tr("Take the controller's value (%1 of the picked cells)").arg(pickedTakeable.size()),
            this, [this] { controller_->takeControllerValues(takeablePicked()); });
        some->setShortcut(kTakeKey);
    } else if (take) {
        QAction* one =
            menu->addAction(tr("Take the controller's value (%1)")
                                .arg(toQString(*controller_->controllerHolds(field, channel))),
                            this, [this, field, channel] {
                                controller_->takeControllerValues({{field, channel}});
                            });
        one->setShortcut(kTakeKey);
    }
    if (marked > 0 && !controller_->isWriting()) {
        QAction* all =
            menu->addAction(tr("Take the controller's value of every marked cell (%1)").arg(marked),
                            this, [this] { controller_->takeControllerValues(); });
        all->setShortcut(kTakeAllKey);
    }
    // `fromFile` is true only for a cell that differs from the compared file, which is what lets
    // comparedHolds() be dereferenced below.
    if (fromFile) {
        menu->addAction(tr("Take the file's value (%1 holds %2)")
                            .arg(controller_->comparedName(),
                                 toQString(*controller_->comparedHolds(field, channel))),
                        this, [this, field, channel] {
                            controller_->takeComparedValues({{field, channel}});
                        });
        menu->addAction(tr("Take the file's value of every cell that differs (%1)")
                            .arg(controller_->comparedCells().size()),
                        this, [this] { controller_->takeComparedValues(); });
    }
}

void GridPanel::styleCells() {
    for (ParameterField f : kAllFields)
        for (int ch = 0; ch < kChannelCount; ++ch) styleCell(f, ch);
}

void GridPanel::styleCell(ParameterField field, int channel) {
    QLineEdit* edit = cell(field, channel);
    const QString reason = controller_->flagReason(field, channel);
    const bool marked = controller_->isMarked(field, channel);
    const bool unknown = controller_->isUnknown(field, channel);
    const bool compared = controller_->differsFromCompared(field, channel);
    // Starts from the window's palette and not from the cell's own, so a cell that is no longer
    // refused or marked loses its old colours.
    QPalette p = edit->window()->palette();
    // A refusal takes precedence over the mark for the colours. The marked property is still set
    // below, so a cell that is both keeps its mark for CellEdit to draw.
    if (!reason.isEmpty()) {
        // Refused: the cell cannot go out as it stands.
        p.setColor(QPalette::Base, QColor(255, 170, 170));
        p.setColor(QPalette::Text, Qt::black);
    } else if (marked) {
        // Differs from the controller: pale blue, dark blue text and a dark
        // blue border (CellEdit draws it).
        p.setColor(QPalette::Base, QColor(205, 225, 255));
        p.setColor(QPalette::Text, QColor(0, 40, 150));
    }
    // Compared first because styleCells() visits every cell, and setting a palette costs a change
    // event and a repaint even where nothing looks different.
    if (edit->palette() != p) edit->setPalette(p);
    // Never bold: a wider text could push the value past the cell's edge.
    if (edit->property(kMarkedProperty).toBool() != marked ||
        edit->property(kUnknownProperty).toBool() != unknown ||
        edit->property(kComparedProperty).toBool() != compared) {
        edit->setProperty(kMarkedProperty, marked);
        edit->setProperty(kUnknownProperty, unknown);
        edit->setProperty(kComparedProperty, compared);
        // Setting a dynamic property does not repaint the widget, so the repaint is asked for
        // here, once for all three.
        edit->update();
    }
    // Called even when the looks stay the same, since the texts can change alone, for example when
    // the controller's value of a marked cell goes from 100 to 200.
    describeCell(field, channel, reason, marked, unknown, compared);
}

void GridPanel::describeCell(ParameterField field, int channel, const QString& reason, bool marked,
                             bool unknown, bool compared) {
    // The tool tip says it in full, the accessible description in a few
    // words, so that a screen reader tells what the looks show.
    QLineEdit* edit = cell(field, channel);
    const std::optional<QString> unconfirmed = controller_->unconfirmedWhy(field, channel);
    const QString unit = toQString(std::string(unitName(controller_->speedUnit())));
    QStringList tip;
    QStringList described;
    if (!reason.isEmpty()) {
        tip << reason;
        described << reason;
    }
    if (marked) {
        // Relies on a marked cell having a known controller value; isMarked() must not be true
        // without one, or this dereference is invalid.
        const QString holds = toQString(*controller_->controllerHolds(field, channel));
        // An unconfirmed write may have changed the value since the last read, so the tip then
        // speaks of what the controller held and not of what it holds.
        tip << (unconfirmed ? tr("The controller held %1 when it was last read")
                            : tr("The controller holds %1"))
                   .arg(holds);
        described << tr("differs from the controller, which holds %1").arg(holds);
    } else if (unknown) {
        tip << tr("What the controller holds here is not known in %1: Verify reads "
                  "it, Write Changes writes it")
                   .arg(unit);
        described << tr("not known in %1").arg(unit);
    }
    // Stands apart from the branches above, so the note can follow either of them or appear alone.
    if (unconfirmed) {
        tip << tr("Written, not confirmed: %1").arg(*unconfirmed);
        described << tr("written, not confirmed: %1").arg(*unconfirmed);
    }
    // Read from the cell's property, which must therefore be set before the description is built.
    // Being picked goes into the description only, not into the tool tip.
    if (edit->property(kPickedProperty).toBool()) described << tr("picked");
    if (compared) {
        const QString holds = tr("%1 holds %2")
                                  .arg(controller_->comparedName(),
                                       toQString(*controller_->comparedHolds(field, channel)));
        tip << holds;
        described << holds;
    }
    // The tip has one statement to a line, the description one run of text. A picked cell marked
    // against a held 100 gets the tip "The controller holds 100" and the description "differs from
    // the controller, which holds 100; picked". With nothing to say both become empty, which
    // removes the old texts.
    const QString text = tip.join(QLatin1Char('\n'));
    if (edit->toolTip() != text) edit->setToolTip(text);
    const QString description = described.join(QStringLiteral("; "));
    // Changing the description notifies accessibility clients, so it is set only when the words
    // differ.
    if (edit->accessibleDescription() != description) edit->setAccessibleDescription(description);
}

}  // namespace qx84r
