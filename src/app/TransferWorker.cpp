#include "app/TransferWorker.h"

#include <algorithm>

#include "io/SerialLink.h"
#include "protocol/ControllerProtocol.h"
#include "table/CellOrder.h"
#include "transfer/WriteSequence.h"

namespace qx84r {

namespace {
QString qs(const std::string& s) {
    return QString::fromStdString(s);
}
const QString kNoPort = QStringLiteral("No port is open: choose a port and press Connect");
}  // namespace

TransferWorker::TransferWorker(std::shared_ptr<SendGate> gate,
                               std::shared_ptr<std::atomic<SpeedUnit>> unit)
    : gate_(std::move(gate)),
      unit_(std::move(unit)),
      link_(*gate_),
      read_(
          link_, [this] { return unit_->load(); },
          [this](ParameterField field, int channel, const std::string& text) {
              readTable_.setCell(field, channel, text);
              emit cellRead(fieldIndex(field), channel, qs(text));
          },
          [this](int done, int total) { emit readProgress(readId_, done, total); }),
      tmrTokei_(new QTimer(this)) {
    tmrTokei_->setObjectName(QStringLiteral("tmrTokei"));
    tmrTokei_->setInterval(ReadSequence::kTick);
    connect(tmrTokei_, &QTimer::timeout, this, &TransferWorker::onTick);
}

TransferWorker::~TransferWorker() {
    closeLink();
}

void TransferWorker::closeLink() {
    link_.setInner(nullptr);
    if (serial_) {
        serial_->close();
        serial_.reset();
    }
}

void TransferWorker::openLink(const QString& portName) {
    if (gate_->isClosed()) return;
    closeLink();
    auto serial = std::make_unique<SerialLink>();
    try {
        serial->open(portName.toStdString());
    } catch (const LinkError& e) {
        emit linkOpenFailed(portName, qs(e.what()));
        return;
    }
    serial_ = std::move(serial);
    link_.setInner(serial_.get());
    // An unplug while nothing runs is told at once, not at the next action.
    // The handler runs inside the port's own code: close it from a later call.
    serial_->setIdleLossHandler([this, lost = serial_.get()](const std::string& message) {
        QMetaObject::invokeMethod(
            this,
            [this, lost, text = qs(message)] {
                if (serial_.get() != lost || gate_->isClosed()) return;  // reopened meanwhile
                handleLostLink(LinkError::Kind::HangUp, text, false);
            },
            Qt::QueuedConnection);
    });
    try {
        link_.sendLine(ControllerProtocol::kResetCommand);
        link_.sendLine(ControllerProtocol::kResetCommand);
    } catch (const LinkError& e) {
        closeLink();
        emit linkOpenFailed(portName, qs(e.what()));
        return;
    }
    emit linkOpened(portName);
}

void TransferWorker::startRead(int id, std::shared_ptr<CancelToken> cancel) {
    readId_ = id;
    readCancel_ = std::move(cancel);
    if (!link_.inner()) {
        tmrTokei_->stop();
        emit readEnded(id, TransferOutcome::Failed, kNoPort);
        return;
    }
    read_.start();
    emit readProgress(id, 0, ReadSequence::kTotalLines);
    tmrTokei_->start();
}

void TransferWorker::onTick() {
    if (!readCancel_ || gate_->isClosed()) {
        tmrTokei_->stop();
        return;
    }
    try {
        switch (read_.step(*readCancel_)) {
            case ReadSequence::StepResult::More:
                return;
            case ReadSequence::StepResult::Finished:
                tmrTokei_->stop();
                emit readEnded(readId_, TransferOutcome::Finished, {});
                return;
            case ReadSequence::StepResult::Cancelled:
                tmrTokei_->stop();
                emit readEnded(readId_, TransferOutcome::Cancelled,
                               qs(ReadSequence::describeStop(read_.cellsDone(), "Read cancelled")));
                return;
        }
    } catch (const ReadError& e) {
        tmrTokei_->stop();
        if (gate_->isClosed()) return;
        emit readEnded(readId_, TransferOutcome::Failed, qs(e.what()));
        if (e.cause() == ReadError::Cause::LinkLost)
            handleLostLink(LinkError::Kind::HangUp, qs(e.what()), true);
    } catch (const LinkError& e) {
        tmrTokei_->stop();
        if (gate_->isClosed()) return;
        emit readEnded(readId_, TransferOutcome::Failed, qs(e.what()));
        handleLostLink(e.kind(), qs(e.what()), true);
    } catch (const std::exception& e) {
        tmrTokei_->stop();
        if (gate_->isClosed()) return;
        emit readEnded(readId_, TransferOutcome::Failed, qs(e.what()));
    }
}

void TransferWorker::runWrite(int id, ChannelTable table, std::shared_ptr<CancelToken> cancel,
                              int cellsSeen) {
    // Asked for during a read: the window copied the grid while a step may
    // still have been running here. The cells that step delivered after the
    // copy are in the grid now, and the write must send them as the grid
    // shows them, as if it had waited for the step to end.
    if (cellsSeen >= 0) {
        for (int i = cellsSeen; i < std::min(read_.cellsDone(), kCellCount); ++i) {
            const CellAt cell = cellAt(i);
            table.setCell(cell.field, cell.channel, readTable_.cell(cell.field, cell.channel));
        }
    }
    if (!link_.inner()) {
        emit writeEnded(id, TransferOutcome::Failed, 0, kNoPort);
        return;
    }
    WriteSequence write(link_,
                        [this, id](int done, int total) { emit writeProgress(id, done, total); });
    emit writeProgress(id, 0, WriteSequence::kTotalCommands);
    try {
        const WriteResult result = write.run(table, *cancel);
        emit writeEnded(id,
                        result.cancelled ? TransferOutcome::Cancelled : TransferOutcome::Finished,
                        result.sent, {});
    } catch (const WriteRefused& e) {
        emit writeEnded(id, TransferOutcome::Failed, 0, qs(e.what()));
    } catch (const LinkError& e) {
        if (gate_->isClosed()) return;
        emit writeEnded(id, TransferOutcome::Failed, write.sentSoFar(), qs(e.what()));
        handleLostLink(e.kind(), qs(e.what()), true);
    } catch (const std::exception& e) {
        if (gate_->isClosed()) return;
        emit writeEnded(id, TransferOutcome::Failed, write.sentSoFar(), qs(e.what()));
    }
}

bool TransferWorker::handleLostLink(LinkError::Kind kind, const QString& message, bool reported) {
    if (kind != LinkError::Kind::HangUp && kind != LinkError::Kind::NotOpen) return false;
    closeLink();
    // A read waiting for its next tick cannot go on without the port.
    if (tmrTokei_->isActive()) {
        tmrTokei_->stop();
        emit readEnded(
            readId_, TransferOutcome::Failed,
            message + QStringLiteral("; ") + qs(ReadSequence::describeStop(read_.cellsDone())));
        reported = true;
    }
    emit linkLost(message, reported);
    return true;
}

}  // namespace qx84r
