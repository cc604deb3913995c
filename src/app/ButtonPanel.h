// The row under the grid: Data Read (cmdDataRead), Data Write
// (cmdDataWrite), Data Clear (cmdDataClear), the status line (Label17), the
// speed unit (Frame1 with Code, optDisp0, and PPS, optDisp1), "Read back
// after Data Write" (chkReadBack) and the two notes on speeds (Label14,
// Label15), made in that order, which is also their Tab order.
#pragma once

#include <QCoreApplication>
#include <QObject>

#include "app/Controls.h"

class QCheckBox;
class QGroupBox;
class QPushButton;
class QRadioButton;
class QWidget;

namespace qx84r {

class AppController;
class StatusLine;

class ButtonPanel : public QObject {
    Q_DECLARE_TR_FUNCTIONS(qx84r::Form1)
public:
    ButtonPanel(AppController* controller, QWidget* canvas);

    QPushButton* dataRead() const { return dataRead_; }
    QPushButton* dataWrite() const { return dataWrite_; }
    QPushButton* dataClear() const { return dataClear_; }
    StatusLine* statusLine() const { return statusLine_; }

    ControlStates states() const;

private:
    void buildUnit(QWidget* canvas);
    void wire();

    AppController* controller_;
    QPushButton* dataRead_ = nullptr;
    QPushButton* dataWrite_ = nullptr;
    QPushButton* dataClear_ = nullptr;
    StatusLine* statusLine_ = nullptr;
    QGroupBox* unitFrame_ = nullptr;
    QRadioButton* codeOption_ = nullptr;  // "Code"
    QRadioButton* ppsOption_ = nullptr;   // "PPS"
    QCheckBox* readBack_ = nullptr;       // "Read back after Data Write"
};

}  // namespace qx84r
