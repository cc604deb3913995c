// The transfer thread's side of the window: it owns the serial link, runs the
// read one step per tick of its 200 ms timer (tmrTokei) and runs writes. It is
// moved to its own QThread and talks to the window only through queued
// signals and slots; cancelling goes straight to a CancelToken instead.
#pragma once

#include <QObject>
#include <QString>
#include <QTimer>
#include <atomic>
#include <memory>

#include "app/SendGate.h"
#include "protocol/Link.h"
#include "table/ChannelTable.h"
#include "transfer/ReadSequence.h"

namespace qx84r {

class SerialLink;

// How a transfer ended, as the worker reports it.
enum class TransferOutcome { Finished, Cancelled, Failed };

class TransferWorker : public QObject {
    Q_OBJECT
public:
    // `unit` is read at the start of each speed step of a read; the window
    // updates it whenever the option changes.
    TransferWorker(std::shared_ptr<SendGate> gate, std::shared_ptr<std::atomic<SpeedUnit>> unit);
    ~TransferWorker() override;  // closes the port, on the worker's thread

    // Slots, called queued from the window's thread.

    // Closes any open port, opens `portName` and sends "S1R" twice.
    void openLink(const QString& portName);
    // Starts a read at step 1, or restarts the running one (cells stay).
    void startRead(int id, std::shared_ptr<CancelToken> cancel);
    // Sends the whole table; the table passed the window's check already.
    // `cellsSeen`: during a read, how many cells of it the window had when
    // it copied the table (the later ones are taken from the read); -1 when
    // no read runs.
    void runWrite(int id, ChannelTable table, std::shared_ptr<CancelToken> cancel,
                  int cellsSeen = -1);

signals:
    void linkOpened(const QString& portName);
    void linkOpenFailed(const QString& portName, const QString& message);
    // The port went away; it has been closed. `underTransfer`: the end of
    // the transfer (readEnded, writeEnded) has been reported just before,
    // with the same cause.
    void linkLost(const QString& message, bool underTransfer);

    void cellRead(int field, int channel, const QString& text);
    void readProgress(int id, int done, int total);
    void readEnded(int id, qx84r::TransferOutcome outcome, const QString& message);
    void writeProgress(int id, int done, int total);
    void writeEnded(int id, qx84r::TransferOutcome outcome, int sent, const QString& message);

private:
    void onTick();
    void closeLink();
    // Reports a lost port and closes it when `kind` says the device went away;
    // a read waiting for its next tick ends with it. `reported`: a
    // transfer's end has just told the cause.
    bool handleLostLink(LinkError::Kind kind, const QString& message, bool reported);

    std::shared_ptr<SendGate> gate_;
    std::shared_ptr<std::atomic<SpeedUnit>> unit_;
    std::unique_ptr<SerialLink> serial_;
    GatedLink link_;
    ReadSequence read_;
    ChannelTable readTable_;  // the cells of the read, as it delivered them
    QTimer* tmrTokei_;
    int readId_ = 0;
    std::shared_ptr<CancelToken> readCancel_;
};

}  // namespace qx84r

Q_DECLARE_METATYPE(qx84r::TransferOutcome)
