#include "app/TransferWorker.h"

#include <algorithm>

#include "io/JournalFile.h"
#include "io/LinkFactory.h"
#include "io/QtText.h"
#include "protocol/ControllerProtocol.h"
#include "table/CellOrder.h"
#include "transfer/Journal.h"
#include "transfer/WriteOutcome.h"
#include "transfer/WriteSequence.h"

namespace qx84r {

// --- TransferWorker ---

QString TransferWorker::noPortMessage() {
    return tr("No port is open: choose a port and press Connect");
}

// link_ is built from *gate_ and read_ from link_, so the members must be initialised in that
// order. The unit callback stores what it loads in readUnit_, and cells are emitted with that
// stored unit, even if the shared one has changed since.
TransferWorker::TransferWorker(std::shared_ptr<SendGate> gate,
                               std::shared_ptr<std::atomic<SpeedUnit>> unit, LinkOpener opener,
                               WorkerRecords records)
    : gate_(std::move(gate)),
      unit_(std::move(unit)),
      opener_(std::move(opener)),
      records_(std::move(records)),
      link_(*gate_),
      read_(
          link_, [this] { return readUnit_ = unit_->load(); },
          [this](ParameterField field, int channel, const std::string& text) {
              // readTable_ keeps its own copy of each cell, from which runWrite fills in cells
              // that the window had not yet received when it copied the grid.
              readTable_.setCell(field, channel, text);
              emit cellRead(fieldIndex(field), channel, toQString(text), readUnit_);
          },
          [this](int done, int total) { emit readProgress(readId_, done, total); }),
      readTimer_(new QTimer(this)) {
    readTimer_->setObjectName(QStringLiteral("tmrTokei"));
    readTimer_->setInterval(ReadSequence::kTick);
    connect(readTimer_, &QTimer::timeout, this, &TransferWorker::onTick);
}

TransferWorker::~TransferWorker() {
    closeLink();
}

void TransferWorker::closeLink() {
    link_.setInner(nullptr);
    opened_.reset();  // destroying the link closes its port
}

void TransferWorker::openLink(const QString& portName) {
    if (gate_->isClosed()) return;
    closeLink();
    const int opening = ++linksOpened_;
    // An unplug, or a device server that closes the connection, while
    // nothing runs is told at once, not at the next action.
    IdleLossHandler tellLoss = [this, opening](const LinkError& lost) {
        // Told from inside the link's own code: handle it from a later call.
        QMetaObject::invokeMethod(
            this, [this, opening, lost] { onIdleLoss(opening, lost); }, Qt::QueuedConnection);
    };
    std::unique_ptr<Link> opened;
    try {
        if (opener_) {
            opened = opener_(portName.toStdString(), std::move(tellLoss), records_.trace);
        } else {
            LinkSettings settings;
            settings.trace = records_.trace;
            settings.onIdleLoss = std::move(tellLoss);
            opened = qx84r::openLink(portName.toStdString(), settings);
        }
    } catch (const LinkError& e) {
        emit linkOpenFailed(portName, toQString(e.what()), toQString(e.reason()));
        return;
    }
    port_ = portName.toStdString();
    opened_ = std::move(opened);
    link_.setInner(opened_.get());
    try {
        link_.sendLine(ControllerProtocol::kResetCommand);
        link_.sendLine(ControllerProtocol::kResetCommand);
    } catch (const LinkError& e) {
        closeLink();
        emit linkOpenFailed(portName, toQString(e.what()), toQString(e.reason()));
        flushTrace();
        return;
    }
    emit linkOpened(portName);
    flushTrace();
}

void TransferWorker::flushTrace() {
    // After the first failure the trace is neither flushed nor reported again, so one broken trace
    // file does not bring a message after each transfer.
    if (!records_.flushTrace || traceFailureTold_) return;
    const std::string failure = records_.flushTrace();
    if (failure.empty()) return;
    traceFailureTold_ = true;
    emit traceFailed(toQString(failure));
}

void TransferWorker::addToJournal(const EndedWrite& write) {
    if (!records_.journal) return;
    const std::string error = JournalFile::addWrite(write, "qx84r", port_);
    if (!error.empty()) emit journalFailed(toQString(error));
}

void TransferWorker::onIdleLoss(int opening, const LinkError& error) {
    // A link closed or replaced meanwhile has nothing more to tell.
    if (opening != linksOpened_ || !opened_ || gate_->isClosed()) return;
    handleLostLink(error.kind(), toQString(error.what()), toQString(error.reason()), false);
}

// Starting again during a read replaces its id and cancel token and begins from the first line; no
// readEnded is sent for the earlier id. Nothing is sent to the controller here, since the steps
// run from onTick.
void TransferWorker::startRead(int id, std::shared_ptr<CancelToken> cancel) {
    readId_ = id;
    readCancel_ = std::move(cancel);
    if (!link_.inner()) {
        readTimer_->stop();
        emit readEnded(id, TransferOutcome::Failed, noPortMessage());
        return;
    }
    read_.start();
    emit readProgress(id, 0, ReadSequence::kTotalLines);
    readTimer_->start();
}

void TransferWorker::onTick() {
    if (!readCancel_ || gate_->isClosed()) {
        readTimer_->stop();
        return;
    }
    // One step of ReadSequence per tick of readTimer_. ReadSequence::run (the
    // command-line program's read) runs the very same steps, paced by its own
    // clock; here the timer paces them, so that the thread stays free between
    // two steps for a write, a cancel or a restart.
    try {
        switch (read_.step(*readCancel_)) {
            case ReadSequence::StepResult::More:
                return;
            case ReadSequence::StepResult::Finished:
                readTimer_->stop();
                emit readEnded(readId_, TransferOutcome::Finished, {});
                break;
            case ReadSequence::StepResult::Cancelled:
                readTimer_->stop();
                emit readEnded(readId_, TransferOutcome::Cancelled,
                               toQString(ReadSequence::describeReadStop(
                                   read_.cellsDone(), tr("Read cancelled").toStdString())));
                break;
        }
    } catch (const ReadError& e) {
        readTimer_->stop();
        if (gate_->isClosed()) return;
        emit readEnded(readId_, TransferOutcome::Failed, toQString(e.what()), toQString(e.fault()));
        handleReadError(e);
    } catch (const LinkError& e) {
        readTimer_->stop();
        if (gate_->isClosed()) return;
        emit readEnded(readId_, TransferOutcome::Failed, toQString(e.what()), toQString(e.what()));
        handleLostLink(e.kind(), toQString(e.what()), toQString(e.reason()), true);
    } catch (const std::exception& e) {
        readTimer_->stop();
        if (gate_->isClosed()) return;
        emit readEnded(readId_, TransferOutcome::Failed, toQString(e.what()));
    }
    flushTrace();
}

// `table` is a copy, so the cells filled in below change neither the window's grid nor readTable_.
// A negative `cellsSeen` means there is no read to catch up with.
void TransferWorker::runWrite(int id, ChannelTable table, std::shared_ptr<CancelToken> cancel,
                              int cellsSeen, KnownCells before) {
    // Asked for during a read: the window copied the grid while a step may
    // still have been running here. The cells that step delivered after the
    // copy are in the grid now, and the write must send them as the grid
    // shows them, as if it had waited for the step to end.
    if (cellsSeen >= 0) {
        // If the window had seen 10 cells and the read has now done 13, cells 10, 11 and 12 are
        // taken over, by their place in the read order. The cap keeps cellAt within the grid.
        for (int i = cellsSeen; i < std::min(read_.cellsDone(), kCellCount); ++i) {
            const CellAt cell = cellAt(i);
            table.setCell(cell.field, cell.channel, readTable_.cell(cell.field, cell.channel));
        }
    }
    if (!link_.inner()) {
        emit writeEnded(id, TransferOutcome::Failed, 0, noPortMessage());
        return;
    }
    WriteSequence write(link_,
                        [this, id](int done, int total) { emit writeProgress(id, done, total); });
    emit writeProgress(id, 0, WriteSequence::kTotalCommands);
    // The window hears of the end first; the journal's entry follows here,
    // where a slow or locked journal holds up nothing but this thread.
    auto record = [&](TransferOutcome outcome, int sent) {
        // The entry points at `table`, which holds what was really sent, including the cells taken
        // over from the read.
        addToJournal({JournalEntry::Kind::Full, &table, fullWriteCells(), sent,
                      outcome == TransferOutcome::Cancelled, outcome == TransferOutcome::Failed,
                      before});
        flushTrace();
    };
    try {
        const WriteResult result = write.run(table, *cancel);
        const auto outcome =
            result.cancelled ? TransferOutcome::Cancelled : TransferOutcome::Finished;
        emit writeEnded(id, outcome, result.sent, {});
        record(outcome, result.sent);
    } catch (const WriteRefused& e) {
        // A refused write is reported with 0 commands sent and gets no journal entry.
        emit writeEnded(id, TransferOutcome::Failed, 0, toQString(e.what()));
    } catch (const LinkError& e) {
        // A closed gate silences the signals only. The record below is still made, because the
        // commands counted by sentSoFar had already gone out.
        if (!gate_->isClosed()) {
            emit writeEnded(id, TransferOutcome::Failed, write.sentSoFar(), toQString(e.what()));
            handleLostLink(e.kind(), toQString(e.what()), toQString(e.reason()), true);
        }
        record(TransferOutcome::Failed, write.sentSoFar());
    } catch (const std::exception& e) {
        if (!gate_->isClosed())
            emit writeEnded(id, TransferOutcome::Failed, write.sentSoFar(), toQString(e.what()));
        record(TransferOutcome::Failed, write.sentSoFar());
    }
}

void TransferWorker::handleReadError(const ReadError& error) {
    // The read tells the loss in its own words; the link's error beneath it
    // says why in a few.
    if (error.cause() != ReadError::Cause::LinkLost) return;
    const auto& lost = error.linkError();
    handleLostLink(LinkError::Kind::HangUp, toQString(error.what()),
                   lost ? toQString(lost->reason()) : toQString(error.what()), true);
}

void TransferWorker::runChangeWrite(int id, ChannelTable table, std::vector<CellAt> cells,
                                    std::shared_ptr<CancelToken> cancel, KnownCells before) {
    ChangeWriteReport report;
    if (!link_.inner()) {
        emit changeWriteEnded(id, TransferOutcome::Failed, report, noPortMessage());
        return;
    }
    ChangeWrite change(link_,
                       [this, id](int done, int total) { emit writeProgress(id, done, total); });
    emit writeProgress(id, 0, ChangeWrite::lineCount(cells));
    // Each cell with what its read-back showed, also of one that stopped.
    auto record = [&](TransferOutcome outcome, int sent) {
        addToJournal({JournalEntry::Kind::Changes, &table, cells, sent,
                      outcome == TransferOutcome::Cancelled, outcome == TransferOutcome::Failed,
                      before, change.checksSoFar()});
        flushTrace();
    };
    try {
        ChangeWriteResult result = change.run(table, cells, *cancel);
        report.sent = result.sent;
        // A read-back cancelled part-way has read some cells all the same.
        report.checks = result.cancelled ? change.checksSoFar() : std::move(result.checks);
        const auto outcome =
            result.cancelled ? TransferOutcome::Cancelled : TransferOutcome::Finished;
        emit changeWriteEnded(id, outcome, report, {});
        record(outcome, report.sent);
    } catch (const WriteRefused& e) {
        emit changeWriteEnded(id, TransferOutcome::Failed, report, toQString(e.what()));
    } catch (const ReadError& e) {
        report.sent = change.sentSoFar();
        report.checks = change.checksSoFar();
        report.readBackFault = toQString(e.fault());
        if (!gate_->isClosed()) {
            emit changeWriteEnded(id, TransferOutcome::Failed, report, toQString(e.what()));
            handleReadError(e);
        }
        record(TransferOutcome::Failed, report.sent);
    } catch (const LinkError& e) {
        report.sent = change.sentSoFar();
        if (!gate_->isClosed()) {
            emit changeWriteEnded(id, TransferOutcome::Failed, report, toQString(e.what()));
            handleLostLink(e.kind(), toQString(e.what()), toQString(e.reason()), true);
        }
        record(TransferOutcome::Failed, report.sent);
    } catch (const std::exception& e) {
        report.sent = change.sentSoFar();
        if (!gate_->isClosed())
            emit changeWriteEnded(id, TransferOutcome::Failed, report, toQString(e.what()));
        record(TransferOutcome::Failed, report.sent);
    }
}

void TransferWorker::handleLostLink(LinkError::Kind kind, const QString& message,
                                    const QString& reason, bool reported) {
    if (kind != LinkError::Kind::HangUp && kind != LinkError::Kind::NotOpen) return;
    closeLink();
    // A read waiting for its next tick cannot go on without the port.
    if (readTimer_->isActive()) {
        readTimer_->stop();
        emit readEnded(
            readId_, TransferOutcome::Failed,
            tr("%1; %2").arg(message, toQString(ReadSequence::describeReadStop(read_.cellsDone()))),
            message);
        reported = true;
    }
    emit linkLost(message, reason, reported);
}

}  // namespace qx84r
