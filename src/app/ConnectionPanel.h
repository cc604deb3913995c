// The connection panel above the file panel: "Controller port"
// (lblConnection) over the port box (cboPort) and Connect (cmdConnect), the
// link's state (lblLinkState), Write Changes (cmdWriteChanges), Traffic
// (cmdTraffic) and Verify (cmdVerify), what differs from the controller
// (lblChanges), the progress of a transfer (prgTransfer) with Print
// (cmdPrint) and Cancel (cmdCancel), and every message in full
// (txtMessages). It shows the link, the marks' statement and the progress
// as the AppController has them; the port box lists the ports anew each
// time it opens.
#pragma once

#include <QCoreApplication>
#include <QObject>

#include "app/Controls.h"

class QComboBox;
class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QWidget;

namespace qx84r {

class AppController;

class ConnectionPanel : public QObject {
    Q_DECLARE_TR_FUNCTIONS(qx84r::Form1)
public:
    ConnectionPanel(AppController* controller, QWidget* canvas);

    QPushButton* writeChanges() const { return writeChanges_; }
    QPushButton* verify() const { return verify_; }
    QPushButton* traffic() const { return traffic_; }
    QPushButton* print() const { return print_; }

    ControlStates states() const;
    // The port box shows the port in use whenever the link changes.
    void updateLink();
    // The marks' statement, as the label and, once it has settled, as its
    // accessible description.
    void showSummary();

private:
    void buildPort(QWidget* canvas);
    void buildTransfer(QWidget* canvas);
    void wire();
    void describeLink();
    void appendMessage(const QString& text);
    void showProgress(int done, int total);

    AppController* controller_;
    QComboBox* portChooser_ = nullptr;
    QPushButton* connect_ = nullptr;
    QLabel* linkState_ = nullptr;
    QPushButton* writeChanges_ = nullptr;  // "Write Changes"
    QPushButton* verify_ = nullptr;        // "Verify"
    QPushButton* traffic_ = nullptr;       // "Traffic"
    QPushButton* print_ = nullptr;         // "Print"
    QLabel* changesSummary_ = nullptr;     // how many cells differ
    bool summaryPending_ = false;          // its description is to be brought up to date
    QProgressBar* progress_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QPlainTextEdit* messages_ = nullptr;
};

}  // namespace qx84r
