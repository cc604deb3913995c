// The main window: the grid of 16 x 11 cells, the transfer buttons, the unit
// option, the status line, the file panel and the connection panel (with
// Write Changes, Traffic and Verify), each at its fixed place. Cells that
// differ from what the controller holds are marked. It shows what the
// AppController holds and passes every button, cell edit and list choice on
// to it. Traffic opens the wire's lines in a window of their own.
#pragma once

#include <QLabel>
#include <QWidget>
#include <array>
#include <functional>
#include <optional>
#include <utility>

#include "app/CellSelection.h"
#include "table/CellOrder.h"
#include "table/ChannelTable.h"

class QCheckBox;
class QDialog;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPrinter;
class QProgressBar;
class QPushButton;
class QRadioButton;

namespace qx84r {

class AppController;
class FilePanel;
class TrafficWindow;

inline constexpr const char* kAppTitle = QT_TRANSLATE_NOOP("qx84r::Form1", "QX84R DATA READ WRITE");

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

// The status line: 10.8 point text, always; a message too long for its box
// is cut with an ellipsis, and the whole text is its tool tip (the message
// list has it whole as well).
class StatusLine : public QLabel {
public:
    explicit StatusLine(QWidget* parent);
    void setStatus(const QString& text);
    // The whole text, also when the line shows it shortened.
    const QString& status() const { return full_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void fit();
    QString full_;
};

// `full` as a word-wrapped `label` can show it whole, else cut with an
// ellipsis where its box ends.
QString fitWrapped(const QString& full, const QLabel& label);

class Form1 : public QWidget {
    Q_OBJECT
public:
    explicit Form1(AppController* controller, QWidget* parent = nullptr);

    AppController* controller() const { return controller_; }
    FilePanel* filePanel() const { return filePanel_; }
    QLineEdit* cellEdit(ParameterField field, int channel) const;
    // The Traffic window, once it has been opened; null before.
    TrafficWindow* trafficWindow() const { return trafficWindow_; }
    // Opens the Traffic window, or raises it when it is open.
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

    // The cells the operator has picked (Shift or Ctrl with a click, Shift
    // with the arrow keys): the cell menu's "Take the controller's value"
    // and Ctrl+R then take it into every one of them that has one.
    const CellSelection& pickedCells() const { return picked_; }
    // The cells of the selection that have a controller's value to take:
    // marked, known and not refused.
    std::vector<CellAt> takeablePicked() const;

    // The cell arrays keep their numbers: Text1 (Position) .. Text14 (Backlash).
    static int arrayNumber(ParameterField field);

    // The window's font families, first found first: those of the design's
    // "ＭＳ Ｐゴシック", then Meiryo UI, Yu Gothic UI and Segoe UI on
    // Windows, IPAPGothic and the sans serif font elsewhere, that the system
    // has, and the system's UI font last.
    static QStringList fontFamilies();
    // The same list as substitutes of the design's font.
    static void installFontSubstitutes();

    // Where a label's text shows, left to right (its widest line, as it is
    // aligned), in its parent's coordinates.
    static std::pair<int, int> textSpan(const QLabel* label);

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
    // The largest client size the window's screen has room for.
    QSize roomOnScreen() const;
    // The box a close shows; true when the program ends. Without edits that
    // were neither written nor saved it is "End of Program" with OK alone.
    bool confirmEnd();
    // Asks whether to go on and lose the edits neither written nor saved
    // (`question`, the box named `name`); true for `goOn`, false for Cancel
    // and Escape.
    bool askToLoseEdits(const QString& name, const QString& question, const QString& goOn);
    void appendMessage(const QString& text);

    QPushButton* addButton(const QString& name, const QString& text, const QRect& place,
                           const QString& tip = {});
    QLabel* addLabel(const QString& name, const QString& text, const QRect& place,
                     Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignTop);
    void buildGrid();
    void buildButtons();
    void buildConnectionPanel();
    // Makes every fixed label and button show its whole text in the font
    // that is in use.
    void fitFixedTexts();
    void refreshPorts();
    void updateEnabled();
    void updateFlags();
    // How one cell looks: refused (flagged), differing from the controller
    // (marked), not known there (unknown), with the reasons in its tool tip
    // and accessible description, also for a write not confirmed.
    void styleCell(ParameterField field, int channel);
    void updateMarks();
    // What Compare found, and its buttons.
    void updateCompare();
    void updateOrigin();
    // The golden file's statement and Compare with golden, shown only for a
    // controller that has a golden file.
    void updateGolden();
    // The cell's context menu: the standard entries, then taking the
    // controller's or the compared file's value where there is one.
    void extendCellMenu(QMenu* menu, ParameterField field, int channel);
    void updateLink();
    void describeLink();
    // The side panel's statement of the marks, as the label and, once it
    // has settled, as its accessible description.
    void showSummary();
    // The picked cells after `change`, and how they look.
    void pickCells(const std::function<void(CellSelection&)>& change);
    void pressedCell(ParameterField field, int channel, Qt::MouseButton button,
                     Qt::KeyboardModifiers mods);
    void extendPicked(ParameterField field, int channel, int downBy, int rightBy);
    // Moves the focus from a cell by rows and columns; nothing at the grid's edge.
    void moveFrom(ParameterField field, int channel, int downBy, int rightBy);

    AppController* controller_;
    Canvas* canvas_ = nullptr;
    QPlainTextEdit* messageList_ = nullptr;
    std::array<std::array<QLineEdit*, kChannelCount>, kFieldCount> cells_{};
    QPushButton* dataReadButton_ = nullptr;
    QPushButton* dataWriteButton_ = nullptr;
    QPushButton* dataClearButton_ = nullptr;
    QPushButton* saveButton_ = nullptr;     // "Save"
    QPushButton* loadButton_ = nullptr;     // "Load"
    QPushButton* compareButton_ = nullptr;  // "Compare"
    QLabel* compareSummary_ = nullptr;      // what Compare found
    QLabel* gridOrigin_ = nullptr;          // where the grid came from
    QPushButton* takeFileValuesButton_ = nullptr;
    QLabel* goldenStatement_ = nullptr;           // the reads against the golden file
    QPushButton* compareGoldenButton_ = nullptr;  // "Compare with golden"
    QPushButton* endCompareButton_ = nullptr;
    QGroupBox* unitFrame_ = nullptr;
    QRadioButton* codeOption_ = nullptr;  // "Code"
    QRadioButton* ppsOption_ = nullptr;   // "PPS"
    QCheckBox* readBackBox_ = nullptr;    // "Read back after Data Write"
    StatusLine* statusLine_ = nullptr;
    FilePanel* filePanel_ = nullptr;
    QComboBox* portChooser_ = nullptr;
    QPushButton* connectButton_ = nullptr;
    QLabel* linkStateLabel_ = nullptr;
    QProgressBar* progressBar_ = nullptr;
    QPushButton* cancelButton_ = nullptr;
    QPushButton* writeChangesButton_ = nullptr;  // "Write Changes"
    QPushButton* verifyButton_ = nullptr;        // "Verify"
    QPushButton* trafficButton_ = nullptr;       // "Traffic"
    QPushButton* printButton_ = nullptr;         // "Print"
    std::function<bool(QPrinter*)> printChooser_;
    TrafficWindow* trafficWindow_ = nullptr;
    QLabel* changesSummary_ = nullptr;  // how many cells differ
    bool summaryPending_ = false;       // its description is to be brought up to date
    std::optional<bool> cellsReadOnly_;
    QPushButton* transferStarter_ = nullptr;        // the button that started the last transfer
    CellAt lastCell_{ParameterField::Position, 0};  // the cell that had the focus last
    QString settingsFile_;
    QDialog* openDialog_ = nullptr;
    CellSelection picked_;
    // The next cell to take the focus from the keyboard keeps the picked cells.
    bool keepPicked_ = false;
    bool closing_ = false;
    QString endedBy_;
};

}  // namespace qx84r
