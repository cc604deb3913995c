/*
 * Makes the buttons and labels for saving, loading and comparing, and ties them to the controller.
 * A click passes the file panel's folder and file name to the controller, or calls it directly;
 * the controller's change signals come back to the update methods, which fetch the current text
 * again instead of keeping a copy. The labels have limited room, so their tool tips and accessible
 * descriptions carry what may be cut. Whether a button is enabled is only reported, by states(),
 * and not set here.
 */
#include "app/SidePanel.h"

#include <QDir>
#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <QStringList>
#include <QWidget>

#include "app/AppController.h"
#include "app/FilePanel.h"
#include "app/TextFitting.h"

namespace qx84r {

using layout::toPixels;

// The canvas is the QObject parent, so this object is deleted along with it; the controller and
// the file panel are only pointed to and must outlive its use of them.
SidePanel::SidePanel(AppController* controller, FilePanel* files, QWidget* canvas)
    : QObject(canvas), controller_(controller), files_(files) {
    // QT_TRANSLATE_NOOP only marks the label for translation, under the context qx84r::Form1; the
    // literal itself is passed on untranslated.
    save_ = mnemonicButton("cmdWrite", QT_TRANSLATE_NOOP("qx84r::Form1", "&Save"), layout::kSave,
                           canvas);
    load_ = mnemonicButton("cmdRead", QT_TRANSLATE_NOOP("qx84r::Form1", "&Load"), layout::kLoad,
                           canvas);
    compare_ = mnemonicButton("cmdCompare", QT_TRANSLATE_NOOP("qx84r::Form1", "Co&mpare"),
                              layout::kCompare, canvas);
    compare_->setToolTip(
        tr("Hold the file chosen in the list against the grid without loading it"));
    compareSummary_ =
        addLabel(canvas, QStringLiteral("lblCompare"), {}, toPixels(layout::kCompareSummary));
    // The label's text changes with each comparison, so a fixed accessible name tells a screen
    // reader what the text is about.
    compareSummary_->setAccessibleName(tr("Compare"));
    compareSummary_->setWordWrap(true);
    takeFileValues_ = addButton(
        canvas, QStringLiteral("cmdTakeFileValues"), tr("Take the file's values"),
        toPixels(layout::kTakeFileValues),
        tr("Every cell that differs from the file compared takes its value, as one step"));
    endCompare_ = addButton(canvas, QStringLiteral("cmdEndCompare"), tr("End Compare"),
                            toPixels(layout::kEndCompare));
    gridOrigin_ =
        addLabel(canvas, QStringLiteral("lblGridOrigin"), {}, toPixels(layout::kGridOrigin));
    gridOrigin_->setAccessibleName(tr("Grid"));
    gridOrigin_->setFont(controlFont(8.0));
    gridOrigin_->setWordWrap(true);
    goldenStatement_ =
        addLabel(canvas, QStringLiteral("lblGolden"), {}, toPixels(layout::kGoldenStatement));
    goldenStatement_->setAccessibleName(tr("Golden file"));
    compareGolden_ = mnemonicButton("cmdCompareGolden",
                                    QT_TRANSLATE_NOOP("qx84r::Form1", "Compare with &golden"),
                                    layout::kCompareGolden, canvas);
    compareGolden_->setToolTip(
        tr("Hold the controller's golden file against the grid without loading it"));
    // Last, because connect() needs the buttons made above.
    wire();
}

void SidePanel::wire() {
    connect(save_, &QPushButton::clicked, this, [this] {
        if (files_->openTypedFolder()) return;  // a folder's path: Save opens it
        controller_->save(files_->directory(), files_->fileNameText());
    });
    // Load and Compare take the file selected in the list, while Save above takes the name as
    // typed, which need not exist yet.
    connect(load_, &QPushButton::clicked, this,
            [this] { controller_->load(files_->directory(), files_->selectedFileName()); });
    connect(compare_, &QPushButton::clicked, this,
            [this] { controller_->compare(files_->directory(), files_->selectedFileName()); });
    connect(takeFileValues_, &QPushButton::clicked, controller_,
            [this] { controller_->takeComparedValues(); });
    connect(endCompare_, &QPushButton::clicked, controller_, &AppController::endCompare);
    connect(compareGolden_, &QPushButton::clicked, controller_, &AppController::compareWithGolden);
    connect(controller_, &AppController::goldenChanged, this, &SidePanel::updateGolden);
    connect(controller_, &AppController::comparisonChanged, this, &SidePanel::updateCompare);
    // Three signals lead to updateOrigin(), because its text also covers edits: a changed cell or
    // speed unit can alter it while the grid's source stays the same.
    connect(controller_, &AppController::gridOriginChanged, this, &SidePanel::updateOrigin);
    connect(controller_, &AppController::cellChanged, this, &SidePanel::updateOrigin);
    connect(controller_, &AppController::speedUnitChanged, this, &SidePanel::updateOrigin);
}

// During a write only End Compare can be on. Taking the file's values also needs a comparison with
// at least one compared cell: when comparing with none, End Compare is on and this one off. Save
// has no entry, so its state is not decided here.
ControlStates SidePanel::states() const {
    const bool writing = controller_->isWriting();
    return {
        {load_, !writing},
        {compare_, !writing},
        {compareGolden_, !writing},
        {takeFileValues_,
         !writing && controller_->isComparing() && !controller_->comparedCells().empty()},
        {endCompare_, controller_->isComparing()},
    };
}

// Leaves out the golden file, which is refreshed through goldenChanged.
void SidePanel::update() {
    updateCompare();
    updateOrigin();
}

void SidePanel::updateCompare() {
    const QString text = controller_->compareSummary();
    // Text and description are checked separately and set only when they differ, so a repeated
    // signal does not make a screen reader hear the same summary again.
    if (compareSummary_->text() != text) compareSummary_->setText(text);
    if (compareSummary_->accessibleDescription() != text)
        compareSummary_->setAccessibleDescription(text);
}

void SidePanel::updateOrigin() {
    const QString text = controller_->gridOrigin();
    // The label may hold a shortened text, so it can't tell whether anything changed; the tool tip
    // and the description hold the whole text and are compared instead.
    if (gridOrigin_->toolTip() == text && gridOrigin_->accessibleDescription() == text) return;
    // Two lines' room: where the grid came from, a file name too long for
    // the box cut with an ellipsis, over the edits neither written nor saved,
    // which always show whole (alone, when they take both lines); the tool
    // tip and a screen reader have it all.
    const QStringList lines = text.split(QLatin1Char('\n'));
    // Measured with the label's own font and inside its frame and margins, or the cut would not
    // match what is drawn.
    const QFontMetrics metrics(gridOrigin_->font());
    const int width = gridOrigin_->contentsRect().width();
    QString shown;
    // With a width of 200 pixels, a second line of 150 is kept whole and the first is cut to 200;
    // a second line of 230 drops the first and is wrapped alone. A text of one line also takes the
    // second branch, where back() is that line; split() gives at least one entry even for an empty
    // text.
    if (lines.size() == 2 && metrics.horizontalAdvance(lines[1]) <= width)
        shown = metrics.elidedText(lines[0], Qt::ElideRight, width) + QLatin1Char('\n') + lines[1];
    else
        shown = fitWrapped(lines.back(), *gridOrigin_);
    gridOrigin_->setText(shown);
    gridOrigin_->setToolTip(text);
    gridOrigin_->setAccessibleDescription(text);
}

// A null golden file hides both the statement and its button and empties the tool tip and the
// button's description, so no path of an earlier file lingers.
void SidePanel::updateGolden() {
    const GoldenFile* golden = controller_->goldenFile();
    goldenStatement_->setVisible(golden != nullptr);
    compareGolden_->setVisible(golden != nullptr);
    const QString& text = controller_->goldenStatement();
    goldenStatement_->setText(fitWrapped(text, *goldenStatement_));
    // The statement with the file's path below it, in the platform's separators; the label itself
    // shows only the statement, fitted to its box.
    const QString whole =
        golden ? text + QLatin1Char('\n') + QDir::toNativeSeparators(golden->path) : QString();
    goldenStatement_->setToolTip(whole);
    if (goldenStatement_->accessibleDescription() != text)
        goldenStatement_->setAccessibleDescription(text);
    // The button's label names no file, so its description gives the path that would be compared.
    compareGolden_->setAccessibleDescription(golden ? QDir::toNativeSeparators(golden->path)
                                                    : QString());
}

}  // namespace qx84r
