// The main window: the grid of 16 x 11 cells (GridPanel), the transfer
// buttons with the status line and the unit option (ButtonPanel), the file
// panel (FilePanel) with Save, Load and Compare under it and the golden
// file's line with Compare with golden (SidePanel), and the connection panel
// with Write Changes, Traffic and Verify (ConnectionPanel), each control at
// its fixed place on a canvas of the designed size. Form1 makes the panels,
// wires them to the AppController, holds the window's keys, turns controls
// on and off as the controller's state changes, asks the window's
// questions, opens F1's guide and the About box (FormAids.cpp) and closes.
// Traffic opens the wire's lines in a window of their own, beside this one.
//
// The window's objects by name (the tests and the accessibility tree use
// them; the names are those of the window as it was first drawn):
//
// | name | what it is |
// | --- | --- |
// | Form1 | the main window |
// | Label1, Label2 | the heading and the line's settings ("RS232C 9600 bps, ...") |
// | Label3 | "CH NO", over the row captions |
// | Label4 .. Label13 | the column headers, Position .. Backlash (ByteF has none) |
// | Label18_0 .. Label18_15 | the row captions, CH0 .. CH15 |
// | TextN_C | the cell of channel C (0 .. 15) in column N: 1 Position, 2 ForwardDgls, |
// |         | 3 BackwardDgls, 5 Hspd, 7 Mspd, 9 Lspd, 10 Rate, 11 Lmsw, 12 Jog, 13 ByteF, |
// |         | 14 Backlash |
// | cmdDataRead, cmdDataWrite, cmdDataClear | Data Read, Data Write, Data Clear |
// | Label17 | the status line |
// | Frame1, optDisp0, optDisp1 | the speed unit, its Code and PPS options |
// | chkReadBack | "Read back after Data Write" |
// | Label14, Label15 | the two notes on speeds under the buttons |
// | Label16 | the file panel's heading, "Data Save and Load as File" |
// | txtFileName, Drive1, Dir1, File1 | the file name box, the drive, folder and file lists |
// | cmdWrite | Save (writes the grid to the file named in txtFileName; a folder's path opens it) |
// | cmdRead | Load (reads the file chosen in File1 into the grid) |
// | cmdCompare | Compare (the file chosen in File1 against the grid, nothing loaded) |
// | lblCompare, cmdTakeFileValues, cmdEndCompare | what Compare found, "Take the file's |
// |         | values", "End Compare" |
// | lblGridOrigin | where the grid came from, and edits neither written nor saved |
// | lblGolden, cmdCompareGolden | the reads against the controller's golden file, |
// |         | "Compare with golden" (shown only for a controller that has one) |
// | lblConnection, cboPort, cmdConnect | "Controller port", the port box, Connect |
// | lblLinkState | the link's state |
// | cmdWriteChanges, cmdTraffic, cmdVerify | Write Changes, Traffic, Verify |
// | lblChanges | what differs from the controller |
// | prgTransfer, cmdPrint, cmdCancel | a transfer's progress, Print, Cancel |
// | txtMessages | every message in full, the newest last |
// | Traffic (lstTraffic, cmdCopy, cmdClear, cmdSaveAs, lblTrafficNote) | the Traffic window |
// | Guide, About | F1's guide to the window and the About box (GuideDialog.h) |
// | canvas, scroll | the designed client area, and the scroll area that holds it |
#pragma once

#include <QLabel>
#include <QWidget>
#include <functional>
#include <utility>
#include <vector>

#include "app/CellEdit.h"
#include "app/CellSelection.h"
#include "app/StatusLine.h"
#include "app/TextFitting.h"
#include "table/CellOrder.h"
#include "table/ChannelTable.h"

class QDialog;
class QLineEdit;
class QPrinter;
class QPushButton;

namespace qx84r {

class AppController;
class ButtonPanel;
class ConnectionPanel;
class FilePanel;
class GridPanel;
class SidePanel;
class TrafficWindow;

inline constexpr const char* kAppTitle = QT_TRANSLATE_NOOP("qx84r::Form1", "QX84R DATA READ WRITE");

class Form1 : public QWidget {
    Q_OBJECT
public:
    explicit Form1(AppController* controller, QWidget* parent = nullptr);

    AppController* controller() const { return controller_; }
    FilePanel* filePanel() const { return filePanel_; }
    QLineEdit* cellEdit(ParameterField field, int channel) const;
    // The Traffic window, once it has been opened; null before.
    TrafficWindow* trafficWindow() const { return trafficWindow_; }
    // Opens the Traffic window, or raises it when it is open. The first time
    // it opens beside this window (WindowPlacement.h), never over its side
    // panel.
    void showTraffic();
    // Opens the parameter file at `path` as Load would: its folder in the
    // file panel, its name in the file name box, the grid loaded (or the
    // reason it could not be, on the status line). qx84r FILE, and a file
    // dropped on the window.
    void openFile(const QString& path);
    // Print (Ctrl+P): the grid as a parameter sheet; nothing while a read or
    // a write runs. setPrintChooser()'s `choose` stands in for the print
    // dialog (tests); null: the dialog.
    void printSheet();
    void setPrintChooser(std::function<bool(QPrinter*)> choose) {
        printChooser_ = std::move(choose);
    }
    // F1: the guide to the window (GuideDialog), whose About button, like
    // the window's context menu, opens the About box: the version, the Qt
    // version, where the settings (setSettingsFile()) and the journal live.
    // Both are modal and return when closed; the dialog open meanwhile is
    // openDialog() (tests).
    void showGuide();
    void showAbout();
    QDialog* openDialog() const { return openDialog_; }
    void setSettingsFile(const QString& file) { settingsFile_ = file; }

    // A request from outside to end the program (SIGTERM, SIGHUP, SIGINT,
    // named by `name`): a running transfer stops at its next cell boundary
    // and its journal entry is written, then the window closes without
    // asking anything. Repeated requests change nothing.
    void endOnRequest(const QString& name);
    // The request that ended the window, or empty.
    const QString& endedBy() const { return endedBy_; }

    // The cells the operator has picked (GridPanel.h), and those of them
    // that have a controller's value to take.
    const CellSelection& pickedCells() const;
    std::vector<CellAt> takeablePicked() const;

    // The cell arrays keep their numbers: Text1 (Position) .. Text14 (Backlash).
    static int arrayNumber(ParameterField field);
    // The window's font families (TextFitting.h).
    static QStringList fontFamilies() { return windowFontFamilies(); }
    // Where a label's text shows, left to right (TextFitting.h).
    static std::pair<int, int> textSpan(const QLabel* label) { return labelTextSpan(label); }

    // A local file dropped anywhere on the window (app/FileDrops.h): opened
    // as openFile() does, after asking when the grid holds edits neither
    // written nor saved. Refused during a write.
    void fileDropped(const QString& path);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    // The designed client area, with the thick rules drawn on it.
    class Canvas : public QWidget {
    protected:
        void paintEvent(QPaintEvent* event) override;
    };
    // The canvas in a scroll area that the window shows whole where the
    // screen has room.
    void buildFrame();
    void buildPanels();
    // The largest client size the window's screen has room for.
    QSize roomOnScreen() const;
    // The thick rules, which no text grows into.
    static std::vector<QRect> rules();
    // The side panel (the connection and file panels) on the screen, as far
    // as the window shows it.
    QRect sidePanelOnScreen() const;
    void wireTransfers();
    void wireQuestions();
    void wireShowing();
    void wireKeys();
    void wireGridExits();
    // Ctrl+Shift+Tab from the grid: the control before it in the Tab order.
    void leaveGridBackwards();
    // The box a close shows; true when the program ends. Without edits that
    // were neither written nor saved it is "End of Program" with OK alone.
    bool confirmEnd();
    // Asks whether to go on and lose the edits neither written nor saved
    // (`question`, the box named `name`); true for `goOn`, false for Cancel
    // and Escape.
    bool askToLoseEdits(const QString& name, const QString& question, const QString& goOn);
    int choose(const QString& question, const QStringList& choices);
    void updateEnabled();
    void updateMarks();

    AppController* controller_;
    Canvas* canvas_ = nullptr;
    GridPanel* grid_ = nullptr;
    ButtonPanel* buttons_ = nullptr;
    FilePanel* filePanel_ = nullptr;
    SidePanel* side_ = nullptr;
    ConnectionPanel* connection_ = nullptr;
    std::function<bool(QPrinter*)> printChooser_;
    TrafficWindow* trafficWindow_ = nullptr;
    QPushButton* transferStarter_ = nullptr;  // the button that started the last transfer
    QString settingsFile_;
    QDialog* openDialog_ = nullptr;
    bool closing_ = false;
    QString endedBy_;
};

}  // namespace qx84r
