/*
 * Builds the controls under the grid and keeps them in step with the controller in both
 * directions. The constructor makes the widgets first, then connects them in wire(), and only then
 * shows the controller's current unit and status. From there a click or toggle goes to the
 * controller, and the controller's change signals come back to set the same widgets. The panel
 * keeps no state of its own beyond the widget pointers: which controls may be used is worked out
 * afresh from the controller on each call of states().
 */
#include "app/ButtonPanel.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QPalette>
#include <QPushButton>
#include <QRadioButton>
#include <QWidget>

#include "app/AppController.h"
#include "app/StatusLine.h"

namespace qx84r {

using layout::toPixels;

// The canvas is the parent of the panel as well as of its widgets, so Qt deletes them together and
// nothing here is deleted by hand.
ButtonPanel::ButtonPanel(AppController* controller, QWidget* canvas)
    : QObject(canvas), controller_(controller) {
    // The buttons' texts with the mnemonic's "&" (Alt and the letter); Qt
    // underlines the letter and shows the rest of the text as it stands.
    dataRead_ = mnemonicButton("cmdDataRead", QT_TRANSLATE_NOOP("qx84r::Form1", "Data &Read"),
                               layout::kDataRead, canvas);
    dataWrite_ = mnemonicButton("cmdDataWrite", QT_TRANSLATE_NOOP("qx84r::Form1", "Data &Write"),
                                layout::kDataWrite, canvas);
    dataClear_ = mnemonicButton("cmdDataClear", QT_TRANSLATE_NOOP("qx84r::Form1", "Data Cl&ear"),
                                layout::kDataClear, canvas);

    statusLine_ = new StatusLine(canvas);
    statusLine_->setObjectName(QStringLiteral("Label17"));
    statusLine_->setAccessibleName(tr("Status"));
    statusLine_->setGeometry(toPixels(layout::kStatusLine));
    // A copy of the line's own palette is changed in one role, so that its other colours stay as
    // they were.
    QPalette statusPalette = statusLine_->palette();
    statusPalette.setColor(QPalette::WindowText, canvas->window()->palette().color(
                                                     QPalette::Active, QPalette::Highlight));
    statusLine_->setPalette(statusPalette);

    buildUnit(canvas);

    addLabel(canvas, QStringLiteral("Label14"),
             tr("Speed write data is accepted by both unit. ( Code and PPS ) "),
             toPixels(layout::kFirstNote));
    addLabel(canvas, QStringLiteral("Label15"),
             tr("But speed read data by code is't correct only written by PPS unit."),
             toPixels(layout::kSecondNote));
    // This needs the unit buttons and the check box from buildUnit(). The option is checked after
    // it, so that first check already passes through setSpeedUnit(), with the unit the controller
    // has anyway.
    wire();
    (controller_->speedUnit() == SpeedUnit::Code ? codeOption_ : ppsOption_)->setChecked(true);
    // The connection carries only later changes, so the present text is put in by hand.
    statusLine_->setStatus(controller_->status());
}

void ButtonPanel::buildUnit(QWidget* canvas) {
    // Both options are children of this frame: that makes them exclude each other, and disabling
    // the frame disables both.
    unitFrame_ = new QGroupBox(tr("Speed Disp Unit"), canvas);
    unitFrame_->setObjectName(QStringLiteral("Frame1"));
    unitFrame_->setGeometry(toPixels(layout::kUnitFrame));
    codeOption_ = new QRadioButton(tr("Code"), unitFrame_);
    codeOption_->setObjectName(QStringLiteral("optDisp0"));
    ppsOption_ = new QRadioButton(tr("PPS"), unitFrame_);
    ppsOption_->setObjectName(QStringLiteral("optDisp1"));
    // This leaves 8 pixels free on each side: a frame 120 wide gives options 104 wide.
    const int inner = unitFrame_->width() - 16;
    codeOption_->setGeometry(8, 17, inner, 18);
    ppsOption_->setGeometry(8, 36, inner, 18);

    readBack_ = new QCheckBox(tr("Read back after Data Write"), canvas);
    readBack_->setObjectName(QStringLiteral("chkReadBack"));
    readBack_->setToolTip(
        tr("A Verify follows every Data Write, so that the marks show what the controller took"));
    readBack_->setGeometry(toPixels(layout::kReadBackAfterWrite));
    // Set before wire() connects the box, so the value is not sent back to the controller.
    readBack_->setChecked(controller_->readBackAfterWrite());
}

void ButtonPanel::wire() {
    connect(dataRead_, &QPushButton::clicked, controller_, &AppController::requestRead);
    connect(dataWrite_, &QPushButton::clicked, controller_, &AppController::requestWrite);
    connect(dataClear_, &QPushButton::clicked, controller_, &AppController::clearTable);
    // A switch toggles both options. Going from Code to PPS, this one reports false and is
    // ignored, and the other reports true and sets the unit, so the controller is called once.
    connect(codeOption_, &QRadioButton::toggled, this, [this](bool on) {
        if (on) controller_->setSpeedUnit(SpeedUnit::Code);
    });
    connect(ppsOption_, &QRadioButton::toggled, this, [this](bool on) {
        if (on) controller_->setSpeedUnit(SpeedUnit::Pps);
    });
    connect(readBack_, &QCheckBox::toggled, controller_, &AppController::setReadBackAfterWrite);
    connect(controller_, &AppController::readBackAfterWriteChanged, readBack_,
            &QCheckBox::setChecked);
    // Checking an option that is already checked emits nothing, which ends the round trip from
    // button to controller and back.
    connect(controller_, &AppController::speedUnitChanged, this, [this](SpeedUnit unit) {
        (unit == SpeedUnit::Code ? codeOption_ : ppsOption_)->setChecked(true);
    });
    connect(controller_, &AppController::statusChanged, statusLine_, &StatusLine::setStatus);
}

// A write locks the whole row. A Verify locks only the two transfers, and a plain read locks
// nothing here, so Data Write can still be pressed and requestWrite() then puts its question.
ControlStates ButtonPanel::states() const {
    const bool writing = controller_->isWriting();
    const bool verifying = controller_->isVerifying();
    return {
        {dataRead_, !writing && !verifying},
        {dataWrite_, !writing && !verifying},
        {dataClear_, !writing},
        {unitFrame_, !writing},
        {readBack_, !writing},
    };
}

}  // namespace qx84r
