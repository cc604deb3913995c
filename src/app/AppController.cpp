#include "app/AppController.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QtDebug>

#include "app/FileActions.h"
#include "app/TransferReports.h"
#include "io/JournalFile.h"
#include "io/QtText.h"
#include "io/SerialLink.h"
#include "io/TraceFile.h"
#include "link/PortUrl.h"
#include "table/GridText.h"
#include "transfer/ChangeWrite.h"
#include "transfer/ReadSequence.h"

namespace qx84r {

namespace {
// Bound on the wait for the transfer thread at shut-down. The longest it can
// be busy after a cancel is one reply timeout.
constexpr int kShutDownWaitMs = 5000;

}  // namespace

QString AppController::readingText() {
    return AppController::tr("--- Reading ---");
}
QString AppController::writingText() {
    return AppController::tr("--- Writing ---");
}
QString AppController::verifyingText() {
    return AppController::tr("--- Verifying ---");
}

AppController::AppController(QObject* parent)
    : QObject(parent),
      unit_(std::make_shared<std::atomic<SpeedUnit>>(SpeedUnit::Code)),
      gate_(std::make_shared<SendGate>()) {
    qRegisterMetaType<qx84r::TransferOutcome>();
    qRegisterMetaType<qx84r::SpeedUnit>();
    qRegisterMetaType<qx84r::ChangeWriteReport>();
    // What the reads showed against the golden file, after each of them.
    connect(this, &AppController::transferEnded, this, &AppController::checkGolden);
    connect(this, &AppController::linkStateChanged, this, &AppController::checkGolden);
}

AppController::~AppController() {
    shutDown();
}

void AppController::start(const QString& portName, const QString& startupProblem,
                          const QString& startupReason) {
    if (thread_ || shutDown_) return;
    thread_ = new QThread(this);
    thread_->setObjectName(QStringLiteral("transfer"));
    WorkerRecords records;
    records.trace = trace_ ? std::shared_ptr<TraceSink>(std::make_shared<TraceFanOut>(
                                 std::vector<std::shared_ptr<TraceSink>>{trace_, traffic_.sink()}))
                           : traffic_.sink();
    records.flushTrace = flushTrace_;
    records.journal = journal_;
    worker_ = new TransferWorker(gate_, unit_, opener_, std::move(records));
    worker_->moveToThread(thread_);
    connect(thread_, &QThread::finished, worker_, &QObject::deleteLater);

    connect(worker_, &TransferWorker::linkOpened, this, [this](const QString& port) {
        setLinkState(LinkState::Open, port);
        setStatus({});
        logMessage(tr("Connected to %1").arg(port));
        if (portOpened_) portOpened_(port);
    });
    connect(worker_, &TransferWorker::linkOpenFailed, this,
            [this](const QString& port, const QString& message, const QString& reason) {
                setLinkState(LinkState::Closed, port, message, reason);
                logMessage(message);
                setStatus(tr("No port is open (%1). Choose a port and press Connect").arg(reason));
            });
    connect(worker_, &TransferWorker::linkLost, this,
            [this](const QString& message, const QString& reason, bool underTransfer) {
                // Another controller may be behind the port when it comes back.
                forgetBaseline();
                setLinkState(LinkState::Lost, link_.port(), message, reason);
                // After a transfer, its own end has said what was lost and how
                // far it got (the message list has it already); say once what
                // to do about it.
                const QString advice = link_.lostAdvice();
                if (underTransfer) {
                    setStatus(tr("%1. %2").arg(status_, advice), false);
                    logMessage(advice);
                } else {
                    logMessage(message);
                    setStatus(tr("The link was lost (%1). %2").arg(reason, advice));
                }
            });
    connect(worker_, &TransferWorker::cellRead, this,
            [this](int field, int channel, const QString& text, SpeedUnit unit) {
                if (field < 0 || field >= kFieldCount || channel < 0 || channel >= kChannelCount)
                    return;
                if (reading_) ++readCells_;
                refreshQuestion();
                const ParameterField f = kAllFields[static_cast<size_t>(field)];
                // A Verify reads into the baseline only; the grid stays.
                if (!verifying_) {
                    replacedByRead_.try_emplace({field, channel}, table_.cell(f, channel));
                    // The controller's value is no edit of the operator's.
                    clean_.setCell(f, channel, text.toStdString());
                    setCellText(f, channel, text.toStdString());
                }
                learn(f, channel, text.toStdString(), unit);
            });
    connect(worker_, &TransferWorker::readProgress, this, [this](int id, int done, int total) {
        if (id == readId_ && !writing_) setProgress(done, total);
    });
    connect(worker_, &TransferWorker::writeProgress, this, [this](int id, int done, int total) {
        if (id == writeId_) setProgress(done, total);
    });
    connect(worker_, &TransferWorker::readEnded, this, &AppController::onReadEnded);
    connect(worker_, &TransferWorker::writeEnded, this, &AppController::onWriteEnded);
    connect(worker_, &TransferWorker::changeWriteEnded, this, &AppController::onChangeWriteEnded);
    connect(worker_, &TransferWorker::traceFailed, this,
            [this](const QString& message) { logMessage(traceIncomplete(message)); });
    connect(worker_, &TransferWorker::journalFailed, this,
            [this](const QString& message) { logMessage(message); });

    thread_->start();
    link_.setOrigin(portOrigin_, portName.trimmed());
    if (!startupProblem.isEmpty()) {
        setLinkState(LinkState::Closed, portName, startupProblem,
                     startupReason.isEmpty() ? startupProblem : startupReason);
        setStatus(startupProblem);
        return;
    }
    connectPort(portName);
}

void AppController::shutDown() {
    if (shutDown_) return;
    shutDown_ = true;
    // From here on nothing reaches the controller, whatever the thread does.
    gate_->close();
    if (readCancel_) readCancel_->cancel();
    if (writeCancel_) writeCancel_->cancel();
    if (!thread_) return;
    // Asked, never forced: every wait on the transfer thread is bounded (a
    // reply, a send, a connection with its name look-up, which the quit
    // also ends) and a cancelled transfer stops between two commands.
    thread_->quit();
    if (!thread_->wait(QDeadlineTimer(kShutDownWaitMs))) {
        qWarning("qx84r: the transfer thread did not stop within %d ms; it ends with the program",
                 kShutDownWaitMs);
        thread_->setParent(nullptr);  // never destroyed while it runs
    }
    worker_ = nullptr;
    reading_ = writing_ = verifying_ = writingChanges_ = false;
}

void AppController::setStatus(const QString& text, bool logged) {
    status_ = text;
    emit statusChanged(status_);
    // Anything but the running texts stays readable in the message list.
    if (logged && !text.isEmpty() && text != readingText() && text != writingText() &&
        text != verifyingText())
        logMessage(text);
}

void AppController::logMessage(const QString& text) {
    messages_.append(text);
    while (messages_.size() > kMessagesKept) messages_.removeFirst();
    emit messageLogged(text);
}

void AppController::setCellText(ParameterField field, int channel, std::string text) {
    if (channel < 0 || channel >= kChannelCount) return;
    table_.setCell(field, channel, std::move(text));
    emit cellChanged(fieldIndex(field), channel, toQString(table_.cell(field, channel)));
    if (flags_.clear({field, channel})) emit flagsChanged();
    emit markChanged(fieldIndex(field), channel);
}

void AppController::learn(ParameterField field, int channel, std::string text, SpeedUnit unit,
                          bool tell) {
    baseline_.learn({field, channel}, std::move(text), unit, table_.speedUnit());
    if (tell) emit markChanged(fieldIndex(field), channel);
}

void AppController::forgetBaseline() {
    baseline_.forget();
    emit marksChanged();
}

bool AppController::canVerify() const {
    return !shutDown_ && worker_ && !isBusy() && link_.state() == LinkState::Open;
}

void AppController::flagCells(const std::vector<CellProblem>& cells) {
    flags_.setOnly(cells);
    emit flagsChanged();
}

void AppController::setLinkState(LinkState state, const QString& port, const QString& message,
                                 const QString& reason) {
    link_.set(state, port, message, reason);
    link_.setController(ports_.controllerAt(port));
    emit linkStateChanged();
}

void AppController::setProgress(int done, int total) {
    progressDone_ = done;
    progressTotal_ = total;
    emit progressChanged(done, total);
}

bool AppController::refuseWithoutPort() {
    if (link_.state() == LinkState::Open || link_.state() == LinkState::Opening) return false;
    setStatus(TransferWorker::noPortMessage());
    return true;
}

QString AppController::traceIncomplete(const QString& failure) {
    return toQString(TraceFile::incomplete(toStdString(failure)));
}

void AppController::connectPort(const QString& portName) {
    if (shutDown_ || !worker_ || isBusy()) return;
    const QString port = portFor(portName.trimmed());
    if (port.isEmpty()) {
        setStatus(tr("Type or choose a port name, then press Connect"));
        return;
    }
    // A URL that cannot be read is refused before anything is closed: the
    // link in use, and what is known of its controller, stay.
    if (isPortUrl(port.toStdString())) {
        try {
            parsePortUrl(port.toStdString());
        } catch (const LinkError& e) {
            setStatus(link_.port().isEmpty() || link_.state() != LinkState::Open
                          ? toQString(e.what())
                          : tr("%1; still on %2").arg(toQString(e.what()), link_.port()));
            return;
        }
    }
    // Whatever was known belongs to the link that is left.
    forgetBaseline();
    endCompare();
    setLinkState(LinkState::Opening, port);
    setProgress(0, 0);  // what the bar showed was about the previous link
    QMetaObject::invokeMethod(
        worker_, [w = worker_, port] { w->openLink(port); }, Qt::QueuedConnection);
}

void AppController::requestRead() {
    // A Data Read during a read starts it again.
    if (shutDown_ || !worker_ || writing_ || verifying_) return;
    startRead(false);
}

void AppController::requestVerify() {
    if (shutDown_ || !worker_ || isBusy()) return;
    startRead(true);
}

void AppController::setReadBackAfterWrite(bool on) {
    if (readBackAfterWrite_ == on) return;
    readBackAfterWrite_ = on;
    emit readBackAfterWriteChanged(on);
}

void AppController::startRead(bool verify) {
    if (refuseWithoutPort()) return;
    // A Data Read replaces the grid: what it was compared with goes.
    if (!verify) endCompare();
    if (verify) {
        // A Verify reads every cell anew: one it does not reach is not
        // known, whatever an earlier read said of it.
        baseline_.forgetReads();
        emit marksChanged();
    }
    setStatus(verify ? verifyingText() : readingText());
    reading_ = true;
    verifying_ = verify;
    readCells_ = 0;
    readId_ = nextId_++;
    readCancel_ = std::make_shared<CancelToken>();
    setProgress(0, ReadSequence::kTotalLines);
    emit busyChanged();
    QMetaObject::invokeMethod(
        worker_, [w = worker_, id = readId_, cancel = readCancel_] { w->startRead(id, cancel); },
        Qt::QueuedConnection);
}

void AppController::cancelTransfer() {
    // Straight to the tokens: the worker may be in the middle of a step or a pause.
    if (readCancel_ && reading_) readCancel_->cancel();
    if (writeCancel_ && writing_) writeCancel_->cancel();
}

void AppController::stopOnRequest(const QString& name) {
    if (shutDown_) return;
    logMessage(isBusy() ? tr("%1: the transfer stops at the next cell boundary, then "
                             "the program ends")
                              .arg(name)
                        : tr("%1: the program ends").arg(name));
    cancelTransfer();
}

void AppController::resumeStatus() {
    setStatus(reading_ ? readingText() : QString());
}

void AppController::onReadEnded(int id, TransferOutcome outcome, const QString& message,
                                const QString& fault) {
    if (id != readId_ || !reading_) return;  // a restart is under way; its own end follows
    reading_ = false;
    refreshQuestion();
    if (verifying_) {
        onVerifyEnded(outcome, message, fault);
        return;
    }
    // What the read changed in the grid is one step, also when it stopped early.
    GridEdit read{tr("the Data Read").toStdString(), {}, {}, {}};
    for (const auto& [cell, before] : replacedByRead_) {
        const ParameterField f = kAllFields[static_cast<size_t>(cell.first)];
        const std::string& after = table_.cell(f, cell.second);
        if (after != before) read.cells.push_back({f, cell.second, before, after});
    }
    // Cells from the controller: the grid no longer is what a file held; a
    // read that stopped part-way leaves it a mix of both.
    if (!replacedByRead_.empty())
        outcome == TransferOutcome::Finished ? setSource(GridSource::Kind::Read, link_.port())
                                             : setSource(GridSource::Kind::None);
    replacedByRead_.clear();
    history_.record(std::move(read));
    switch (outcome) {
        case TransferOutcome::Finished:
            if (!writing_) setStatus({});
            logMessage(
                tr("Read %1 cells from %2").arg(kFieldCount * kChannelCount).arg(link_.port()));
            break;
        case TransferOutcome::Cancelled:
            setStatus(message);
            break;
        case TransferOutcome::Failed:
            setStatus(message);
            break;
    }
    emit busyChanged();
    emit transferEnded();
}

void AppController::onVerifyEnded(TransferOutcome outcome, const QString& message,
                                  const QString& fault) {
    verifying_ = false;
    tell(verifyReport(outcome, markedCount(), static_cast<int>(unknownCells().size()), readCells_,
                      fault.isEmpty() ? message : fault, link_.port()));
    emit busyChanged();
    emit transferEnded();
}

void AppController::tell(const TransferReport& report) {
    if (report.resume)
        resumeStatus();
    else
        setStatus(report.status);
    if (!report.logged.isEmpty()) logMessage(report.logged);
}

void AppController::setSpeedUnit(SpeedUnit unit) {
    const SpeedUnit before = table_.speedUnit();
    if (changeSpeedUnit(unit))
        history_.record(GridEdit{unitChange(unit).toStdString(), {}, before, unit});
}

QString AppController::unitChange(SpeedUnit unit) {
    return tr("the change of unit to %1").arg(toQString(unitName(unit)));
}

bool AppController::changeSpeedUnit(SpeedUnit unit) {
    if (writing_ || unit == table_.speedUnit()) return false;
    table_.setSpeedUnit(unit);
    unit_->store(unit);
    // The speeds known so far mean other values in the new unit.
    baseline_.forgetSpeeds();
    emit speedUnitChanged(unit);
    const bool flagged = !flags_.empty();
    if (flags_.recheck(table_)) {
        emit flagsChanged();
        // The refusal on the status line no longer holds (the message list keeps it).
        if (flagged && flags_.empty()) setStatus({});
    }
    emit marksChanged();
    return true;
}

}  // namespace qx84r
