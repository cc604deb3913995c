// What the main window decides: the channel table and its unit, the status
// line, which cells are flagged, what the controller is known to hold and
// which cells differ from it, the state of the link and of the transfers.
// It lives on the window's thread, hands the work on the link to a
// TransferWorker on a thread of its own, and tells the window what to show
// through signals.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QThread>
#include <array>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/GoldenCheck.h"
#include "app/LinkStatus.h"
#include "app/PortChoices.h"
#include "app/Traffic.h"
#include "app/TransferWorker.h"
#include "io/QtText.h"
#include "protocol/Link.h"
#include "protocol/Trace.h"
#include "report/Sheet.h"
#include "table/Baseline.h"
#include "table/CellFlags.h"
#include "table/CellOrder.h"
#include "table/CellProblem.h"
#include "table/ChannelTable.h"
#include "table/Comparison.h"
#include "table/EditHistory.h"

namespace qx84r {

struct TransferReport;

class AppController : public QObject {
    Q_OBJECT
public:
    using LinkState = LinkStatus::State;

    explicit AppController(QObject* parent = nullptr);
    ~AppController() override;  // shuts down if that has not happened yet

    // How a port is opened; by default openLink() of io/LinkFactory.h (a
    // local serial port, or a serial device server for a port URL).
    // Takes effect at start().
    void setLinkOpener(LinkOpener opener) { opener_ = std::move(opener); }

    // Every line on the wire also goes to `trace` (qx84r --trace), and
    // `flush` writes it out after each transfer, returning the first
    // failure as a sentence (told once in the message list) or "". Takes
    // effect at start().
    void setTrace(std::shared_ptr<TraceSink> trace, std::function<std::string()> flush = {}) {
        trace_ = std::move(trace);
        flushTrace_ = std::move(flush);
    }
    // A failure of the trace as the window tells it: "...; the trace is incomplete".
    static QString traceIncomplete(const QString& failure);
    // Each write that sends a command adds an entry to the journal
    // (io/JournalFile); on by default, off for qx84r --no-journal. Takes
    // effect at start().
    void setJournal(bool on) { journal_ = on; }
    bool journal() const { return journal_; }

    // The lines on the wire, recorded from start() on, for the Traffic window.
    TrafficLog* traffic() { return &traffic_; }

    // The ports the chooser offers; by default the serial ports the system has.
    using PortLister = PortChoices::Lister;
    void setPortLister(PortLister lister) { ports_.setLister(std::move(lister)); }
    std::vector<PortChoice> availablePorts() const { return ports_.all(); }
    // The controllers of the inventory (each with its `controller` name),
    // offered after the ports; Connect takes one by its label or its name,
    // and the connection panel names the controller whose port is in use.
    void setControllers(std::vector<PortChoice> controllers) {
        ports_.setControllers(std::move(controllers));
    }
    // The port `typed` stands for: that of the inventory's controller it
    // names (by label or name), else `typed` itself.
    QString portFor(const QString& typed) const { return ports_.portFor(typed); }
    // The port in use as the chooser lists it (its label when it is a
    // controller's).
    QString portLabel() const { return ports_.labelOf(link_.port()); }

    // Where the port given to start() came from, shown beside it in the
    // connection panel while it is the port in use: "last used", "given on
    // the command line", "default". Takes effect at start().
    void setPortOrigin(const QString& origin) { portOrigin_ = origin; }
    // Called with the port's name each time a port opens (the window
    // remembers it for its next start).
    void setPortOpened(std::function<void(const QString& port)> opened) {
        portOpened_ = std::move(opened);
    }

    // Starts the transfer thread, opens `portName` and sends "S1R" twice.
    // `startupProblem`, when not empty, is shown instead (e.g. the simulator
    // could not be started) and no port is opened; `startupReason` says it
    // in a few words for the connection panel.
    void start(const QString& portName, const QString& startupProblem = {},
               const QString& startupReason = {});

    // Stops everything for good: after it returns nothing more is sent, the
    // port is closed and the transfer thread has ended.
    void shutDown();

    // Asks the operator a yes/no question and returns the answer; without
    // one, every question is answered no.
    using Confirmer = std::function<bool(const QString& question)>;
    void setConfirmer(Confirmer confirmer) { confirmer_ = std::move(confirmer); }
    // Asks the operator to choose one of `choices` (the first is the one
    // that goes ahead) and returns its index, or -1 for Cancel (also
    // Escape); without one, every question is cancelled.
    using Chooser = std::function<int(const QString& question, const QStringList& choices)>;
    void setChooser(Chooser chooser) { chooser_ = std::move(chooser); }

    // "Read back after Data Write": a Verify follows every Data Write that
    // sent all its commands, so that what it wrote is confirmed or marked.
    // Off by default; the window remembers the choice.
    void setReadBackAfterWrite(bool on);
    bool readBackAfterWrite() const { return readBackAfterWrite_; }

    // --- What the operator asks for ---
    void requestRead();
    // Checks the table (refused cells are flagged); during a read asks first
    // whether the half-fresh table should go out.
    void requestWrite();
    // "Write Changes": checks the cells that differ from what the controller
    // holds (refused cells are flagged, nothing is sent), writes only those
    // and reads them back. Cells whose value on the controller is not known
    // go out only when the operator says so; "Verify first" runs a Verify
    // instead, and Cancel sends nothing.
    void requestWriteChanges();
    // "Verify": a full read into what the controller is known to hold; the
    // grid stays as it is and the cells that differ are marked.
    void requestVerify();
    void cancelTransfer();
    // A request from outside to end the program (`name`: "SIGTERM"): a
    // running transfer is cancelled, so that it stops at its next cell
    // boundary, and the message list says so.
    void stopOnRequest(const QString& name);
    void clearTable();  // "Data Clear"
    void editCell(ParameterField field, int channel, const QString& text);
    // The operator's choice of unit: a step that can be undone.
    void setSpeedUnit(SpeedUnit unit);
    // Save to `fileName` (a bare name, surrounding spaces ignored) in `directory`.
    void save(const QString& directory, const QString& fileName);
    // Load the file `selectedName` (empty: nothing selected) of `directory`.
    void load(const QString& directory, const QString& selectedName);
    void connectPort(const QString& portName);

    // --- Editing the grid ---
    // The operator left a cell. `edited`: its text changed while it had the
    // focus, and it is checked against the cell rule at once (flagged when
    // it breaks it). Ends the cell's step in the history of edits.
    void leaveCell(ParameterField field, int channel, bool edited);
    // Pastes tab- and line-separated text as a block whose top left cell is
    // the given one, as one step; a block that would run past the grid is
    // refused whole and said so. The headings of copyTable() are left out.
    // A single value is not pasted here: it is returned for the cell to
    // insert as a typed text would be.
    std::optional<QString> pasteBlock(ParameterField field, int channel, const QString& text);
    // The whole table as tab-separated text with the column headers and the
    // row captions, for the clipboard.
    QString copyTable();
    // Takes back (or does again) the last step of the operator's edits:
    // typing in a cell, a paste, "Data Clear", Load, a change of unit, or
    // what a Data Read changed in the grid. Nothing is sent; refused while a
    // transfer runs.
    void undo();
    void redo();
    // "Take the controller's value": each of `cells` that is marked (its
    // value on the controller is known and differs) and not refused gets
    // what the controller was read to hold, as one step; Write Changes then
    // leaves it alone. Nothing is sent. Returns how many cells took it.
    int takeControllerValues(const std::vector<CellAt>& cells);
    // The same for every marked cell.
    int takeControllerValues() { return takeControllerValues(markedCells()); }
    bool canTakeControllerValue(ParameterField field, int channel) const {
        return !writing_ && isMarked(field, channel) && !isFlagged(field, channel);
    }

    // --- Compare: the grid held against a file without loading it ---
    // Holds the file `selectedName` of `directory` against the grid: the
    // cells where it differs are marked as its own. A file that cannot be
    // read is told on the status line and changes nothing. Ends (as does
    // endCompare()) on Load, Data Read and Connect.
    void compare(const QString& directory, const QString& selectedName);
    // The same with a table from elsewhere (the controller's golden file).
    void compareWith(const QString& name, const ChannelTable& other);
    void endCompare();
    bool isComparing() const { return comparison_.active(); }
    QString comparedName() const { return toQString(comparison_.name()); }
    bool differsFromCompared(ParameterField field, int channel) const {
        return comparison_.differs(table_, {field, channel});
    }
    std::optional<std::string> comparedHolds(ParameterField field, int channel) const {
        return comparison_.holds(table_, {field, channel});
    }
    std::vector<CellAt> comparedCells() const { return comparison_.differing(table_); }
    // "3 cells differ from other.txt", with the speeds left out when the file
    // is in the other unit; empty when nothing is compared.
    QString compareSummary() const;
    // "Take the file's value": each of `cells` that differs from the file
    // compared gets its value, as one step. Returns how many did.
    int takeComparedValues(const std::vector<CellAt>& cells);
    int takeComparedValues() { return takeComparedValues(comparedCells()); }

    // --- The golden file of the controller in use ---
    // The inventory's controllers that have a golden file.
    void setGoldenFiles(std::vector<GoldenFile> files);
    // The golden file of the inventory's controller whose port is in use
    // (opened by its name, or on its port), or null.
    const GoldenFile* goldenFile() const;
    // "Compare with golden": compare() with the golden file.
    void compareWithGolden();
    // What the reads showed of the controller against its golden file,
    // brought up to date at the end of every read, write and change of the
    // link (GoldenCheck::statement()); empty without a golden file.
    const QString& goldenStatement() const { return goldenStatement_; }

    // The window wants to close. A write (also one of the changed cells) is
    // never cut short by a close: while one runs this returns true, and
    // closeReady() follows once it has ended.
    bool deferClose();
    // The grid holds edits that were neither written to the controller nor
    // saved: it differs from what it held after the last Data Write or
    // Write Changes that ran to its end, Save or Load, with the cells a read
    // brought in since. Empty when it holds none; else what the edits are,
    // in a few words.
    QString unsavedEdits() const;
    // Where the grid came from and whether it holds such edits, for the file
    // panel: "From a-mod.txt", "Read from /dev/ttyUSB0", "Saved as b.txt",
    // each with "3 cells changed, not written or saved" below when so.
    QString gridOrigin() const;

    // --- What the window shows ---
    const ChannelTable& table() const { return table_; }
    SpeedUnit speedUnit() const { return table_.speedUnit(); }
    const QString& status() const { return status_; }
    // The last messages, oldest first: every status text but the running
    // ones, and a short line for each success.
    const QStringList& messages() const { return messages_; }
    static constexpr int kMessagesKept = 50;
    bool isReading() const { return reading_; }
    bool isWriting() const { return writing_; }
    bool isBusy() const { return reading_ || writing_; }
    // A Verify runs (isReading() is true as well); a write of the changed
    // cells runs (isWriting() is true as well).
    bool isVerifying() const { return verifying_; }
    bool isWritingChanges() const { return writingChanges_; }

    // --- What the controller is known to hold (the baseline) ---
    // Learnt from reads alone: the cells a Data Read or Verify brought in
    // and the read-back of Write Changes. A write's cells are "written, not
    // confirmed" until a read shows them. Forgotten on Connect and when the
    // link is lost; a Verify reads every cell anew. Speed cells are known in
    // the unit they were read or written in: a change of the unit forgets them.
    //
    // The controller's value of a cell as last read, or nullopt when it is not known.
    std::optional<std::string> controllerHolds(ParameterField field, int channel) const {
        return baseline_.holds({field, channel}, table_.speedUnit());
    }
    bool hasBaseline() const { return baseline_.any(table_.speedUnit()); }
    // The cell's text differs by value from what the controller holds;
    // never for a cell whose value is not known.
    bool isMarked(ParameterField field, int channel) const {
        return baseline_.isMarked(table_, {field, channel});
    }
    // The marked cells, in the order of a pass.
    std::vector<CellAt> markedCells() const { return baseline_.marked(table_); }
    int markedCount() const { return static_cast<int>(markedCells().size()); }
    // Once something is known, a cell whose controller value is not (the
    // speeds after a change of unit, the cells a stopped read did not reach)
    // is never taken for matching: it is "unknown" until it is read or
    // written in the current unit. Before anything is known, no cell is.
    bool isUnknown(ParameterField field, int channel) const {
        return baseline_.isUnknown(table_, {field, channel});
    }
    // The unknown cells, in the order of a pass.
    std::vector<CellAt> unknownCells() const { return baseline_.unknown(table_); }
    // A write to the cell went out and no read has shown it since; why, in
    // a few words ("Data Write reads nothing back"), or nullopt.
    std::optional<QString> unconfirmedWhy(ParameterField field, int channel) const {
        const auto w = baseline_.unconfirmed({field, channel}, table_.speedUnit());
        return w ? std::optional<QString>(toQString(w->why)) : std::nullopt;
    }
    int unconfirmedCount() const { return static_cast<int>(baseline_.unconfirmed(table_).size()); }
    // Every cell was read after its last write, in the grid's unit, and equals the grid.
    bool gridMatches() const { return baseline_.matches(table_); }
    // What the window says about the marks, in a few words (one or two
    // lines): "3 cells differ from the controller".
    QString marksSummary() const { return toQString(baseline_.summary(table_)); }
    // Write Changes may start: something is known and differs or is
    // unknown, the link is open and nothing runs.
    bool canWriteChanges() const;
    bool canVerify() const;
    LinkState linkState() const { return link_.state(); }
    const QString& portName() const { return link_.port(); }
    // A short description of the link for the connection panel.
    QString linkDescription() const { return link_.description(); }
    // Why the link is not open, in full; empty while it is.
    const QString& linkMessage() const { return link_.message(); }
    // The same in a few words (LinkError::reason()).
    const QString& linkReason() const { return link_.reason(); }
    // Why a flagged cell was refused, or an empty string.
    QString flagReason(ParameterField field, int channel) const {
        return toQString(flags_.reason({field, channel}));
    }
    bool isFlagged(ParameterField field, int channel) const { return flags_.has({field, channel}); }
    int progressDone() const { return progressDone_; }
    int progressTotal() const { return progressTotal_; }
    // Lines the controller has been sent since start().
    int linesSent() const { return gate_->linesPassed(); }

    // The file the grid came from: the path it was last loaded from or saved
    // to; empty when it was neither since start, and after a Data Read that
    // brought cells in or a Data Clear.
    QString sourceFile() const;
    // What a parameter sheet of the grid is made from: the grid, what the
    // controller was read to hold, the port in use (with its inventory name),
    // the source file, the operator and `when`.
    report::SheetSource sheetSource(const std::string& when) const;
    // Before start(): the status as it is now (why a file given on the
    // command line could not be loaded) shows again once the port has
    // opened or failed to open, whose news replaces the status line.
    void keepStatusPastStart();
    // What became of a printed sheet: in the message list, and a failure
    // (`done` false) on the status line as well.
    void tellSheet(const QString& text, bool done);
signals:
    void cellChanged(int field, int channel, const QString& text);
    void speedUnitChanged(qx84r::SpeedUnit unit);
    void statusChanged(const QString& text);
    // The open question's facts have changed (the write asked for during a
    // read, while the read goes on): its text as it stands now.
    void questionChanged(const QString& question);
    void messageLogged(const QString& text);
    void flagsChanged();
    // One cell's mark (or what the controller holds there) may have changed.
    void markChanged(int field, int channel);
    // Any number of marks may have changed.
    void marksChanged();
    void readBackAfterWriteChanged(bool on);
    // A comparison began, ended or took another file.
    void comparisonChanged();
    // Where the grid came from changed (a Load, a Save, a Data Read), or
    // its edits were written or saved.
    void gridOriginChanged();
    // The golden file in use or goldenStatement() changed.
    void goldenChanged();
    void busyChanged();
    void progressChanged(int done, int total);
    void linkStateChanged();
    // A read or a write has ended (finished, cancelled or failed).
    void transferEnded();
    // The write that held up a close has ended; the window may close now.
    void closeReady();

private:
    // "the change of unit to PPS": the undo step of a unit change, and an
    // unsaved grid's edit when that is all it holds.
    static QString unitChange(SpeedUnit unit);
    // Shows `text` on the status line; unless `logged` is false, it goes to
    // the message list as well (the running texts never do).
    void setStatus(const QString& text, bool logged = true);
    // Data Read (the grid takes the cells) or Verify (only what the
    // controller holds is learnt).
    void startRead(bool verify);
    // The step from `before` to the table as it is now, into the history.
    void recordEdit(std::string what, const ChannelTable& before);
    // Puts a step's texts (and unit) into the grid: `back` its befores.
    void applyEdit(const GridEdit& edit, bool back);
    // undo() (`back`) or redo().
    void takeStep(bool back);
    // Changes the unit without a step of its own (a Load or an undo has
    // one); false when nothing changed (the same unit, or during a write).
    bool changeSpeedUnit(SpeedUnit unit);
    // Flags each of `cells` that breaks the cell rule; blank cells (as Data
    // Clear leaves them) only with `blankToo`.
    void checkNow(const std::vector<CellAt>& cells, bool blankToo);
    void logMessage(const QString& text);
    void setCellText(ParameterField field, int channel, std::string text);
    void flagCells(const std::vector<CellProblem>& cells);
    void setLinkState(LinkState state, const QString& port, const QString& message = {},
                      const QString& reason = {});
    void setProgress(int done, int total);
    // What the controller holds in one cell: `text` in `unit`. `tell`: emit
    // markChanged() for it; without, the caller emits marksChanged() once.
    void learn(ParameterField field, int channel, std::string text, SpeedUnit unit,
               bool tell = true);
    void forgetBaseline();
    // The cells of `inWriteOrder` whose commands all went out when `sent`
    // commands did are written, not confirmed, for the reason `why`; a
    // 24-bit cell torn by the stop is too, for a reason of its own.
    void wroteCells(const ChannelTable& written, const std::vector<CellAt>& inWriteOrder, int sent,
                    const QString& why);
    // Write Changes as asked, once the cells are checked and the operator
    // has agreed to what goes out.
    void startWriteChanges(const std::vector<CellAt>& cells, int unknown);
    // The grid as it is now holds no edits that were neither written nor saved.
    void markClean() {
        clean_ = table_;
        emit gridOriginChanged();
    }
    bool refuseWithoutPort();
    // What the controller is known to hold, per cell, for a write's journal entry.
    KnownCells knownCells() const;
    bool checkWritable();
    bool confirm(const QString& question);
    // Whether to write while a read is under way, with how far it has got.
    QString writeDuringReadQuestion() const;
    // Tells the open question's new text, when it has changed.
    void refreshQuestion();
    void resumeStatus();
    // The status while a transfer runs, in the window's language.
    static QString readingText();
    static QString writingText();
    static QString verifyingText();

    void onReadEnded(int id, TransferOutcome outcome, const QString& message, const QString& fault);
    void onWriteEnded(int id, TransferOutcome outcome, int sent, const QString& message);
    void onChangeWriteEnded(int id, TransferOutcome outcome, const ChangeWriteReport& report,
                            const QString& message);
    void onVerifyEnded(TransferOutcome outcome, const QString& message, const QString& fault);
    // Puts what a transfer's end says on the status line and in the message list.
    void tell(const TransferReport& report);

    LinkOpener opener_;  // none: io/LinkFactory.h's openLink()
    QString portOrigin_;
    std::function<void(const QString&)> portOpened_;
    EditHistory history_;
    QString leftCellReason_;  // what leaveCell() last put on the status line
    // The texts the running read replaced, per cell, for its step in the history.
    std::map<std::pair<int, int>, std::string> replacedByRead_;
    PortChoices ports_;
    std::shared_ptr<TraceSink> trace_;
    std::function<std::string()> flushTrace_;
    bool journal_ = true;
    TrafficLog traffic_;

    ChannelTable table_;
    std::shared_ptr<std::atomic<SpeedUnit>> unit_;
    std::shared_ptr<SendGate> gate_;
    QThread* thread_ = nullptr;
    TransferWorker* worker_ = nullptr;
    bool shutDown_ = false;

    QString status_;
    QStringList messages_;
    CellFlags flags_;

    Baseline baseline_;
    Comparison comparison_;

    LinkStatus link_;

    Confirmer confirmer_;
    Chooser chooser_;
    bool readBackAfterWrite_ = false;
    bool closePending_ = false;
    // The grid after the last write that ran to its end, Save or Load, with
    // the cells read since: what a close loses nothing of.
    ChannelTable clean_;
    // Where the grid came from: the file it was loaded from or saved to (its
    // path), the port a whole read came from, or nothing known (after Data
    // Clear or a read that stopped part-way). sourceFile() and gridOrigin()
    // both say it.
    struct GridSource {
        enum class Kind { None, Loaded, Saved, Read };
        Kind kind = Kind::None;
        QString where;
    };
    GridSource source_;
    void setSource(GridSource::Kind kind, const QString& where = {});
    // Brings goldenStatement() up to date.
    void checkGolden();
    std::vector<GoldenFile> goldenFiles_;
    QString goldenStatement_;

    bool reading_ = false;
    bool writing_ = false;
    bool verifying_ = false;
    bool writingChanges_ = false;
    int readCells_ = 0;  // cells the running read has delivered
    QString question_;   // the write-during-read question while it is open
    // The running write of the changed cells: what it writes, in write
    // order, and how many of them were unknown rather than marked.
    ChannelTable changeTable_;
    std::vector<CellAt> changeCells_;
    int changeUnknown_ = 0;
    int nextId_ = 0;
    int readId_ = -1;
    int writeId_ = -1;
    std::shared_ptr<CancelToken> readCancel_;
    std::shared_ptr<CancelToken> writeCancel_;
    int progressDone_ = 0;
    int progressTotal_ = 0;
};

}  // namespace qx84r
