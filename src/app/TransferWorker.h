// The transfer thread's side of the window: it owns the link to the
// controller, runs the read one step per tick of its 200 ms timer (tmrTokei)
// and runs writes. It is moved to its own QThread and talks to the window only
// through queued signals and slots; cancelling goes straight to a CancelToken
// instead.
#pragma once

#include <QObject>
#include <QString>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/SendGate.h"
#include "protocol/Link.h"
#include "protocol/Trace.h"
#include "table/CellOrder.h"
#include "table/ChannelTable.h"
#include "transfer/ChangeWrite.h"
#include "transfer/ReadSequence.h"
#include "transfer/WriteOutcome.h"

namespace qx84r {

// How a transfer ended, as the worker reports it.
enum class TransferOutcome { Finished, Cancelled, Failed };

// How far a write of the changed cells got and what its read-back found.
struct ChangeWriteReport {
    int sent = 0;  // write commands handed to the link
    // The cells read back, in the order of a pass: every cell written when
    // the read-back ran to its end, else those it read before it stopped.
    std::vector<CellCheck> checks;
    // Why the read-back failed (ReadError::fault()), when it did.
    QString readBackFault;
};

// Told when the device goes away while no call runs on the link. It may be
// called on any thread.
using IdleLossHandler = std::function<void(const LinkError& lost)>;

// Opens the link to the controller on `portName` and returns it open, or
// throws LinkError. A link that notices a loss by itself, between calls,
// reports it to `onIdleLoss`; one that cannot leaves it unused. Every line
// on the wire goes to `trace` when it is set, timed from the opening. Called
// on the transfer thread, which also uses and destroys the link. An empty
// opener stands for io/LinkFactory.h's openLink(), which decides what the
// port name stands for (a local port or a port URL); tests put in their own.
using LinkOpener = std::function<std::unique_ptr<Link>(
    const std::string& portName, IdleLossHandler onIdleLoss, std::shared_ptr<TraceSink> trace)>;

// What the worker does beside the transfers.
struct WorkerRecords {
    // Gets every line on the wire; may be null.
    std::shared_ptr<TraceSink> trace;
    // Written out after each transfer, and told once when that fails
    // (traceFailed); may be null.
    std::function<std::string()> flushTrace;
    // Each write that sent a command adds an entry to the journal.
    bool journal = true;
};

class TransferWorker : public QObject {
    Q_OBJECT
public:
    // `unit` is read at the start of each speed step of a read; the window
    // updates it whenever the option changes.
    TransferWorker(std::shared_ptr<SendGate> gate, std::shared_ptr<std::atomic<SpeedUnit>> unit,
                   LinkOpener opener = {}, WorkerRecords records = {});
    ~TransferWorker() override;  // closes the port, on the worker's thread

    // The message for a read or write asked for while no port is open.
    static QString noPortMessage();

    // Slots, called queued from the window's thread.

    // Closes any open port, opens `portName` and sends "S1R" twice.
    void openLink(const QString& portName);
    // Starts a read at step 1, or restarts the running one (cells stay).
    void startRead(int id, std::shared_ptr<CancelToken> cancel);
    // Sends the whole table; the table passed the window's check already.
    // `cellsSeen`: during a read, how many cells of it the window had when
    // it copied the table (the later ones are taken from the read); -1 when
    // no read runs. `before`: what the controller was known to hold, for
    // the journal.
    void runWrite(int id, ChannelTable table, std::shared_ptr<CancelToken> cancel,
                  int cellsSeen = -1, KnownCells before = {});
    // Writes `cells` of `table` (they passed the window's check) and reads
    // them back (ChangeWrite).
    void runChangeWrite(int id, ChannelTable table, std::vector<CellAt> cells,
                        std::shared_ptr<CancelToken> cancel, KnownCells before = {});

signals:
    // `message` is the link error in full (LinkError::what()), `reason` the
    // few words of why (LinkError::reason()).
    void linkOpened(const QString& portName);
    void linkOpenFailed(const QString& portName, const QString& message, const QString& reason);
    // The port went away; it has been closed. `underTransfer`: the end of
    // the transfer (readEnded, writeEnded) has been reported just before,
    // with the same cause.
    void linkLost(const QString& message, const QString& reason, bool underTransfer);

    // `unit`: the unit the read was in when it asked for the cell, which
    // gives a speed cell's text its meaning.
    void cellRead(int field, int channel, const QString& text, qx84r::SpeedUnit unit);
    void readProgress(int id, int done, int total);
    // `fault`: for a failed read, what went wrong without how far the read
    // got (ReadError::fault()); a Verify says the rest in its own words.
    void readEnded(int id, qx84r::TransferOutcome outcome, const QString& message,
                   const QString& fault = {});
    void writeProgress(int id, int done, int total);
    void writeEnded(int id, qx84r::TransferOutcome outcome, int sent, const QString& message);
    // The end of runChangeWrite(); `message` says why it failed.
    void changeWriteEnded(int id, qx84r::TransferOutcome outcome,
                          const qx84r::ChangeWriteReport& report, const QString& message);
    // The trace could not be written ("could not write the trace to PATH:
    // REASON"); told once.
    void traceFailed(const QString& message);
    // A write's entry could not be added ("could not add to the journal
    // PATH: REASON; the write itself is not affected by this").
    void journalFailed(const QString& message);

private:
    void onTick();
    // A ReadError or LinkError out of a transfer: reports a lost link when
    // that is what it was.
    void handleReadError(const ReadError& error);
    void closeLink();
    // Reports a lost port and closes it when `kind` says the device went away;
    // a read waiting for its next tick ends with it. `reported`: a
    // transfer's end has just told the cause.
    void handleLostLink(LinkError::Kind kind, const QString& message, const QString& reason,
                        bool reported);
    // `opening`: which openLink() opened the link that was lost.
    void onIdleLoss(int opening, const LinkError& error);
    // Writes the trace out; tells its first failure.
    void flushTrace();
    // Adds the entry of a write that has ended; nothing when it sent no command.
    void addToJournal(const EndedWrite& write);

    std::shared_ptr<SendGate> gate_;
    std::shared_ptr<std::atomic<SpeedUnit>> unit_;
    LinkOpener opener_;
    WorkerRecords records_;
    bool traceFailureTold_ = false;
    std::string port_;  // the port of the open link
    std::unique_ptr<Link> opened_;
    GatedLink link_;
    ReadSequence read_;
    ChannelTable readTable_;                // the cells of the read, as it delivered them
    SpeedUnit readUnit_ = SpeedUnit::Code;  // the unit of the read's current step
    QTimer* readTimer_;                     // tmrTokei: paces the read, one step per tick
    int readId_ = 0;
    std::shared_ptr<CancelToken> readCancel_;
    int linksOpened_ = 0;
};

}  // namespace qx84r

Q_DECLARE_METATYPE(qx84r::TransferOutcome)
Q_DECLARE_METATYPE(qx84r::SpeedUnit)
Q_DECLARE_METATYPE(qx84r::ChangeWriteReport)
