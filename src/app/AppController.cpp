#include "app/AppController.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QtDebug>
#include <algorithm>

#include "io/ParameterFileIO.h"
#include "io/PortUrl.h"
#include "io/QtText.h"
#include "io/SerialLink.h"
#include "table/CellRule.h"
#include "table/GridText.h"
#include "transfer/ChangeWrite.h"
#include "transfer/ReadSequence.h"
#include "transfer/WriteOutcome.h"
#include "transfer/WriteSequence.h"

namespace qx84r {

namespace {
const QString kReading = QStringLiteral("--- Reading ---");
const QString kWriting = QStringLiteral("--- Writing ---");
const QString kVerifying = QStringLiteral("--- Verifying ---");
// Cells named one by one in a message before the rest are counted.
constexpr size_t kCellsNamed = 4;

QString cellsWord(int count) {
    return count == 1 ? QStringLiteral("1 cell") : QStringLiteral("%1 cells").arg(count);
}
QString commandsWord(int count) {
    return count == 1 ? QStringLiteral("1 command") : QStringLiteral("%1 commands").arg(count);
}

// Bound on the wait for the transfer thread at shut-down. The longest it can
// be busy after a cancel is one reply timeout.
constexpr int kShutDownWaitMs = 5000;

std::vector<PortChoice> serialPorts() {
    std::vector<PortChoice> ports;
    for (const PortInfo& port : SerialLink::availablePorts())
        ports.push_back({toQString(port.name), toQString(port.description)});
    return ports;
}
}  // namespace

AppController::AppController(QObject* parent)
    : QObject(parent),
      portLister_(serialPorts),
      unit_(std::make_shared<std::atomic<SpeedUnit>>(SpeedUnit::Code)),
      gate_(std::make_shared<SendGate>()) {
    qRegisterMetaType<qx84r::TransferOutcome>();
    qRegisterMetaType<qx84r::SpeedUnit>();
    qRegisterMetaType<qx84r::ChangeWriteReport>();
}

AppController::~AppController() {
    shutDown();
}

std::vector<PortChoice> AppController::availablePorts() const {
    return portLister_ ? portLister_() : std::vector<PortChoice>{};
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
        logMessage(QStringLiteral("Connected to %1").arg(port));
        if (portOpened_) portOpened_(port);
    });
    connect(worker_, &TransferWorker::linkOpenFailed, this,
            [this](const QString& port, const QString& message, const QString& reason) {
                setLinkState(LinkState::Closed, port, message, reason);
                logMessage(message);
                setStatus(QStringLiteral("No port is open (%1). Choose a port and press Connect")
                              .arg(reason));
            });
    connect(worker_, &TransferWorker::linkLost, this,
            [this](const QString& message, const QString& reason, bool underTransfer) {
                // Another controller may be behind the port when it comes back.
                forgetBaseline();
                setLinkState(LinkState::Lost, portName_, message, reason);
                if (!underTransfer) logMessage(message);
                // After a transfer, its own end has said what was lost and how
                // far it got; say once what to do about it.
                const QString advice =
                    isPortUrl(toStdString(portName_))
                        ? QStringLiteral(
                              "Check the device server and the network, then press "
                              "Connect")
                        : QStringLiteral("Plug the controller back in, then press Connect");
                setStatus(underTransfer
                              ? status_ + QStringLiteral(". ") + advice
                              : QStringLiteral("The link was lost (%1). %2").arg(reason, advice));
            });
    connect(worker_, &TransferWorker::cellRead, this,
            [this](int field, int channel, const QString& text, SpeedUnit unit) {
                if (field < 0 || field >= kFieldCount || channel < 0 || channel >= kChannelCount)
                    return;
                if (reading_) ++readCells_;
                const ParameterField f = kAllFields[static_cast<size_t>(field)];
                // A Verify reads into the baseline only; the grid stays.
                if (!verifying_) {
                    replacedByRead_.try_emplace({field, channel}, table_.cell(f, channel));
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
    connect(worker_, &TransferWorker::traceFailed, this, [this](const QString& message) {
        logMessage(message + QStringLiteral("; the trace is incomplete"));
    });
    connect(worker_, &TransferWorker::journalFailed, this, [this](const QString& message) {
        logMessage(message + QStringLiteral("; the write itself is not affected by this"));
    });

    thread_->start();
    startPort_ = portName.trimmed();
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

void AppController::setStatus(const QString& text) {
    status_ = text;
    emit statusChanged(status_);
    // Anything but the running texts stays readable in the message list.
    if (!text.isEmpty() && text != kReading && text != kWriting && text != kVerifying)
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
    if (flags_.erase({fieldIndex(field), channel}) > 0) emit flagsChanged();
    emit markChanged(fieldIndex(field), channel);
}

void AppController::learn(ParameterField field, int channel, std::string text, SpeedUnit unit,
                          bool tell) {
    if (channel < 0 || channel >= kChannelCount) return;
    // A speed read in the unit the window has left means nothing in the one it has now.
    if (isSpeed(field) && unit != table_.speedUnit()) return;
    baseline_[static_cast<size_t>(fieldIndex(field))][static_cast<size_t>(channel)] =
        Known{std::move(text), unit};
    if (tell) emit markChanged(fieldIndex(field), channel);
}

void AppController::forgetBaseline() {
    for (auto& column : baseline_) column.fill(std::nullopt);
    emit marksChanged();
}

void AppController::learnWritten(const ChannelTable& written,
                                 const std::vector<CellAt>& inWriteOrder, int sent) {
    // A write stops between two cells unless the link fails inside a 24-bit
    // one; such a torn cell keeps what it was known as, as the cells after it do.
    const int whole = cellsSentWhole(inWriteOrder, sent);
    for (int i = 0; i < whole; ++i) {
        const CellAt cell = inWriteOrder[static_cast<size_t>(i)];
        learn(
            cell.field, cell.channel,
            canonicalCell(cell.field, written.speedUnit(), written.cell(cell.field, cell.channel)),
            written.speedUnit(), false);
    }
    // Told once: a whole table cell by cell would keep the window busy.
    if (whole > 0) emit marksChanged();
}

std::optional<std::string> AppController::controllerHolds(ParameterField field, int channel) const {
    if (channel < 0 || channel >= kChannelCount) return std::nullopt;
    const auto& known =
        baseline_[static_cast<size_t>(fieldIndex(field))][static_cast<size_t>(channel)];
    if (!known || (isSpeed(field) && known->unit != table_.speedUnit())) return std::nullopt;
    return known->text;
}

bool AppController::hasBaseline() const {
    for (ParameterField f : kAllFields)
        for (int ch = 0; ch < kChannelCount; ++ch)
            if (controllerHolds(f, ch)) return true;
    return false;
}

bool AppController::isMarked(ParameterField field, int channel) const {
    const std::optional<std::string> holds = controllerHolds(field, channel);
    return holds && !sameCellValue(field, table_.speedUnit(), table_.cell(field, channel), *holds);
}

std::vector<CellAt> AppController::markedCells() const {
    std::vector<CellAt> cells;
    for (int i = 0; i < kCellCount; ++i) {
        const CellAt cell = cellAt(i);
        if (isMarked(cell.field, cell.channel)) cells.push_back(cell);
    }
    return cells;
}

int AppController::markedCount() const {
    return static_cast<int>(markedCells().size());
}

bool AppController::isUnknown(ParameterField field, int channel) const {
    return channel >= 0 && channel < kChannelCount && !controllerHolds(field, channel) &&
           hasBaseline();
}

std::vector<CellAt> AppController::unknownCells() const {
    std::vector<CellAt> cells;
    if (!hasBaseline()) return cells;
    for (int i = 0; i < kCellCount; ++i) {
        const CellAt cell = cellAt(i);
        if (!controllerHolds(cell.field, cell.channel)) cells.push_back(cell);
    }
    return cells;
}

QString AppController::marksSummary() const {
    if (!hasBaseline()) return QStringLiteral("No baseline: read or verify first");
    const int count = markedCount();
    const int unknown = static_cast<int>(unknownCells().size());
    const QString unit = toQString(std::string(unitName(speedUnit())));
    if (unknown > 0)  // short: the panel has one line; the cells' tool tips say more
        return count == 0
                   ? QStringLiteral("%1 not known in %2").arg(cellsWord(unknown), unit)
                   : QStringLiteral("%1 %2, %3 not known in %4")
                         .arg(count)
                         .arg(count == 1 ? QStringLiteral("differs") : QStringLiteral("differ"))
                         .arg(unknown)
                         .arg(unit);
    if (count == 0) return QStringLiteral("The grid matches the controller");
    return QStringLiteral("%1 %2 from the controller")
        .arg(cellsWord(count), count == 1 ? QStringLiteral("differs") : QStringLiteral("differ"));
}

bool AppController::canWriteChanges() const {
    return canVerify() && (markedCount() > 0 || !unknownCells().empty());
}

bool AppController::canVerify() const {
    return !shutDown_ && worker_ && !isBusy() && linkState_ == LinkState::Open;
}

void AppController::flagCells(const std::vector<CellProblem>& cells) {
    flags_.clear();
    for (const CellProblem& p : cells)
        flags_[{fieldIndex(p.field), p.channel}] = toQString(p.describe());
    emit flagsChanged();
}

bool AppController::isFlagged(ParameterField field, int channel) const {
    return flags_.count({fieldIndex(field), channel}) > 0;
}

QString AppController::flagReason(ParameterField field, int channel) const {
    const auto it = flags_.find({fieldIndex(field), channel});
    return it == flags_.end() ? QString() : it->second;
}

void AppController::setLinkState(LinkState state, const QString& port, const QString& message,
                                 const QString& reason) {
    linkState_ = state;
    portName_ = port;
    linkMessage_ = message;
    linkReason_ = reason;
    emit linkStateChanged();
}

QString AppController::linkDescription() const {
    QString port = portName_.isEmpty() ? QStringLiteral("(none)") : portName_;
    if (!portOrigin_.isEmpty() && !portName_.isEmpty() && portName_ == startPort_)
        port += QStringLiteral(" (%1)").arg(portOrigin_);
    switch (linkState_) {
        case LinkState::NotStarted:
            return QStringLiteral("Not connected");
        case LinkState::Opening:
            return QStringLiteral("%1: opening...").arg(port);
        case LinkState::Open:
            // Over raw TCP the device server keeps the line settings it was
            // configured with; only RFC 2217 asks it for the controller's.
            if (portName_.startsWith(QLatin1String("socket://")))
                return QStringLiteral("%1: open (raw TCP; the server sets the line)").arg(port);
            return QStringLiteral("%1: open, 9600 8N1").arg(port);
        case LinkState::Closed:
            return QStringLiteral("%1: not open (%2)").arg(port, linkReason_);
        case LinkState::Lost:
            return QStringLiteral("%1: link lost (%2)").arg(port, linkReason_);
    }
    return {};
}

void AppController::setProgress(int done, int total) {
    progressDone_ = done;
    progressTotal_ = total;
    emit progressChanged(done, total);
}

KnownCells AppController::knownCells() const {
    KnownCells known(static_cast<size_t>(kCellCount));
    for (ParameterField f : kAllFields)
        for (int ch = 0; ch < kChannelCount; ++ch)
            known[static_cast<size_t>(cellIndex({f, ch}))] = controllerHolds(f, ch);
    return known;
}

bool AppController::refuseWithoutPort() {
    if (linkState_ == LinkState::Open || linkState_ == LinkState::Opening) return false;
    setStatus(TransferWorker::noPortMessage());
    return true;
}

void AppController::connectPort(const QString& portName) {
    if (shutDown_ || !worker_ || isBusy()) return;
    const QString port = portName.trimmed();
    if (port.isEmpty()) {
        setStatus(QStringLiteral("Type or choose a port name, then press Connect"));
        return;
    }
    // A URL that cannot be read is refused before anything is closed: the
    // link in use, and what is known of its controller, stay.
    if (isPortUrl(port.toStdString())) {
        try {
            parsePortUrl(port.toStdString());
        } catch (const LinkError& e) {
            setStatus(toQString(e.what()) + (portName_.isEmpty() || linkState_ != LinkState::Open
                                                 ? QString()
                                                 : QStringLiteral("; still on %1").arg(portName_)));
            return;
        }
    }
    // Whatever was known belongs to the link that is left.
    forgetBaseline();
    setLinkState(LinkState::Opening, port);
    setProgress(0, 0);  // what the bar showed was about the previous link
    QMetaObject::invokeMethod(
        worker_, [w = worker_, port] { w->openLink(port); }, Qt::QueuedConnection);
}

void AppController::requestRead() {
    if (shutDown_ || !worker_ || writing_ || verifying_) return;
    if (refuseWithoutPort()) return;
    setStatus(kReading);
    reading_ = true;
    readCells_ = 0;
    readId_ = nextId_++;
    readCancel_ = std::make_shared<CancelToken>();
    setProgress(0, ReadSequence::kTotalLines);
    emit busyChanged();
    QMetaObject::invokeMethod(
        worker_, [w = worker_, id = readId_, cancel = readCancel_] { w->startRead(id, cancel); },
        Qt::QueuedConnection);
}

bool AppController::checkWritable() {
    try {
        WriteSequence::validate(table_);
    } catch (const WriteRefused& e) {
        std::vector<CellProblem> cells = e.cells();
        if (cells.empty() && e.unitMismatch())
            cells.push_back({ParameterField::Hspd, 0, "does not fit the unit"});
        flagCells(cells);
        setStatus(toQString(e.what()));
        return false;
    }
    return true;
}

bool AppController::confirm(const QString& question) {
    return confirmer_ && confirmer_(question);
}

void AppController::requestWrite() {
    if (shutDown_ || !worker_ || writing_ || verifying_) return;
    if (refuseWithoutPort()) return;
    if (!checkWritable()) return;
    if (reading_) {
        // Between two steps of a read the grid holds fresh and earlier values side by side.
        const int fresh = std::min(readCells_ / kChannelCount, ReadSequence::kSteps);
        if (!confirm(QStringLiteral("A read is under way: %1 of %2 columns are fresh, the others "
                                    "hold earlier values. Write the table as it stands?")
                         .arg(fresh)
                         .arg(ReadSequence::kSteps)))
            return;
        // The question waited for the operator while the read went on: the
        // window may have closed, the link may have gone, the table changed.
        if (shutDown_ || refuseWithoutPort() || !checkWritable()) return;
    }
    setStatus(kWriting);
    writing_ = true;
    writeId_ = nextId_++;
    writeCancel_ = std::make_shared<CancelToken>();
    setProgress(0, WriteSequence::kTotalCommands);
    emit busyChanged();
    QMetaObject::invokeMethod(
        worker_,
        [w = worker_, id = writeId_, table = table_, cancel = writeCancel_,
         seen = reading_ ? readCells_ : -1,
         before = knownCells()] { w->runWrite(id, table, cancel, seen, before); },
        Qt::QueuedConnection);
}

void AppController::requestWriteChanges() {
    if (shutDown_ || !worker_ || isBusy()) return;
    if (linkState_ != LinkState::Open) {
        setStatus(TransferWorker::noPortMessage());
        return;
    }
    // A cell whose value on the controller is not known is written as a
    // changed one is: it is never taken for matching.
    const std::vector<CellAt> marked = markedCells();
    const std::vector<CellAt> unknown = unknownCells();
    std::vector<CellAt> both = marked;
    both.insert(both.end(), unknown.begin(), unknown.end());
    const std::vector<CellAt> cells = WriteSequence::inWriteOrder(both);
    if (cells.empty()) {
        setStatus(hasBaseline()
                      ? QStringLiteral("Nothing to write: the grid matches the controller")
                      : QStringLiteral("Nothing is known of the controller yet: press Data Read "
                                       "or Verify first"));
        return;
    }
    std::vector<CellProblem> problems;
    for (const CellAt cell : cells) {
        std::string reason =
            cellRuleProblem(cell.field, table_.speedUnit(), table_.cell(cell.field, cell.channel));
        if (!reason.empty()) problems.push_back({cell.field, cell.channel, std::move(reason)});
    }
    if (!problems.empty()) {
        flagCells(problems);
        setStatus(toQString("not written: " + describeProblems(problems) + "; nothing was sent"));
        return;
    }
    if (!unknown.empty())
        logMessage(QStringLiteral("Write Changes: %1 changed and %2 whose value on the "
                                  "controller is not known in %3")
                       .arg(cellsWord(static_cast<int>(marked.size())),
                            cellsWord(static_cast<int>(unknown.size())),
                            toQString(std::string(unitName(speedUnit())))));
    setStatus(kWriting);
    writing_ = true;
    writingChanges_ = true;
    writeId_ = nextId_++;
    writeCancel_ = std::make_shared<CancelToken>();
    changeTable_ = table_;
    changeCells_ = cells;
    changeUnknown_ = static_cast<int>(unknown.size());
    setProgress(0, ChangeWrite::lineCount(cells));
    emit busyChanged();
    QMetaObject::invokeMethod(
        worker_,
        [w = worker_, id = writeId_, table = table_, cells, cancel = writeCancel_,
         before = knownCells()] { w->runChangeWrite(id, table, cells, cancel, before); },
        Qt::QueuedConnection);
}

void AppController::requestVerify() {
    if (shutDown_ || !worker_ || isBusy()) return;
    if (refuseWithoutPort()) return;
    setStatus(kVerifying);
    reading_ = true;
    verifying_ = true;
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
    logMessage(isBusy() ? QStringLiteral("%1: the transfer stops at the next cell boundary, then "
                                         "the program ends")
                              .arg(name)
                        : QStringLiteral("%1: the program ends").arg(name));
    cancelTransfer();
}

void AppController::resumeStatus() {
    setStatus(reading_ ? kReading : QString());
}

void AppController::onReadEnded(int id, TransferOutcome outcome, const QString& message) {
    if (id != readId_ || !reading_) return;  // a restart is under way; its own end follows
    reading_ = false;
    if (verifying_) {
        onVerifyEnded(outcome, message);
        return;
    }
    // What the read changed in the grid is one step, also when it stopped early.
    GridEdit read{"the Data Read", {}, {}, {}};
    for (const auto& [cell, before] : replacedByRead_) {
        const ParameterField f = kAllFields[static_cast<size_t>(cell.first)];
        const std::string& after = table_.cell(f, cell.second);
        if (after != before) read.cells.push_back({f, cell.second, before, after});
    }
    replacedByRead_.clear();
    history_.record(std::move(read));
    switch (outcome) {
        case TransferOutcome::Finished:
            if (!writing_) setStatus({});
            logMessage(QStringLiteral("Read %1 cells from %2")
                           .arg(kFieldCount * kChannelCount)
                           .arg(portName_));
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

void AppController::onWriteEnded(int id, TransferOutcome outcome, int sent,
                                 const QString& message) {
    if (id != writeId_ || !writing_) return;
    writing_ = false;
    const int total = WriteSequence::kTotalCommands;
    const QString what = toQString(describeStop(JournalEntry::Kind::Full, fullWriteCells(), sent));
    // At its end the grid holds what was written: cells cannot be edited
    // while a write runs, and the cells of a read that the write took in
    // reached the grid before this end did.
    learnWritten(table_, fullWriteCells(), outcome == TransferOutcome::Finished ? total : sent);
    switch (outcome) {
        case TransferOutcome::Finished:
            resumeStatus();
            logMessage(QStringLiteral("Wrote %1 commands to %2").arg(total).arg(portName_));
            break;
        case TransferOutcome::Cancelled:
            setStatus(QStringLiteral("Write cancelled after %1 of %2 commands: %3")
                          .arg(sent)
                          .arg(total)
                          .arg(what));
            break;
        case TransferOutcome::Failed:
            setStatus(sent > 0 ? QStringLiteral("%1; write stopped after %2 of %3 commands: %4")
                                     .arg(message)
                                     .arg(sent)
                                     .arg(total)
                                     .arg(what)
                               : message);
            break;
    }
    emit busyChanged();
    emit transferEnded();
    if (closePending_) emit closeReady();
}

void AppController::onChangeWriteEnded(int id, TransferOutcome outcome,
                                       const ChangeWriteReport& report, const QString& message) {
    if (id != writeId_ || !writingChanges_) return;
    writing_ = false;
    writingChanges_ = false;
    const SpeedUnit unit = changeTable_.speedUnit();
    // Cells that went out hold what was written, until their read-back says otherwise.
    learnWritten(changeTable_, changeCells_, report.sent);
    QStringList unconfirmed;
    for (const CellCheck& check : report.checks) {
        learn(check.field, check.channel, check.holds, unit, false);
        if (!check.confirmed) unconfirmed << toQString(check.describe());
    }
    if (!report.checks.empty()) emit marksChanged();
    const int cells = static_cast<int>(changeCells_.size());
    const int commands = WriteSequence::commandCount(changeCells_);
    const int whole = cellsSentWhole(changeCells_, report.sent);
    const QString wrote =
        changeUnknown_ == 0
            ? QStringLiteral("Wrote %1 changed %2 in %3")
                  .arg(cells)
                  .arg(cells == 1 ? QStringLiteral("cell") : QStringLiteral("cells"))
                  .arg(commandsWord(report.sent))
            : QStringLiteral("Wrote %1 (%2 changed, %3 not known before) in %4")
                  .arg(cellsWord(cells))
                  .arg(cells - changeUnknown_)
                  .arg(changeUnknown_)
                  .arg(commandsWord(report.sent));
    switch (outcome) {
        case TransferOutcome::Finished:
            if (unconfirmed.isEmpty()) {
                setStatus({});
                logMessage(wrote + QStringLiteral("; all confirmed"));
            } else {
                const qsizetype more = unconfirmed.size() - qsizetype(kCellsNamed);
                QStringList named = unconfirmed.mid(0, qsizetype(kCellsNamed));
                if (more > 0) named << QStringLiteral("and %1 more").arg(more);
                setStatus(QStringLiteral("%1; %2 not confirmed: %3")
                              .arg(wrote, cellsWord(int(unconfirmed.size())),
                                   named.join(QStringLiteral("; "))));
            }
            break;
        case TransferOutcome::Cancelled:
            setStatus(report.sent < commands
                          ? QStringLiteral("Write Changes cancelled: %1 of %2 changed cells "
                                           "written, none read back")
                                .arg(whole)
                                .arg(cells)
                          : QStringLiteral("Write Changes cancelled during the read-back: %1 "
                                           "written, not confirmed")
                                .arg(cellsWord(cells)));
            break;
        case TransferOutcome::Failed:
            setStatus(report.sent > 0 ? QStringLiteral("%1; %2 of %3 changed cells written")
                                            .arg(message)
                                            .arg(whole)
                                            .arg(cells)
                                      : message);
            break;
    }
    emit busyChanged();
    emit transferEnded();
    if (closePending_) emit closeReady();
}

void AppController::onVerifyEnded(TransferOutcome outcome, const QString& message) {
    verifying_ = false;
    switch (outcome) {
        case TransferOutcome::Finished: {
            const int count = markedCount();
            if (count == 0) {
                setStatus({});
                logMessage(QStringLiteral("Verified %1 cells on %2: the controller holds the grid")
                               .arg(kCellCount)
                               .arg(portName_));
            } else {
                setStatus(
                    QStringLiteral("Verify: %1 %2 from the controller and %3 marked")
                        .arg(cellsWord(count),
                             count == 1 ? QStringLiteral("differs") : QStringLiteral("differ"),
                             count == 1 ? QStringLiteral("is") : QStringLiteral("are")));
            }
            break;
        }
        case TransferOutcome::Cancelled:
            setStatus(QStringLiteral("Verify cancelled after %1 of %2 cells; the grid was not "
                                     "changed")
                          .arg(std::min(readCells_, kCellCount))
                          .arg(kCellCount));
            break;
        case TransferOutcome::Failed:
            setStatus(message);
            break;
    }
    emit busyChanged();
    emit transferEnded();
}

bool AppController::deferClose() {
    if (!writing_ || shutDown_) return false;
    if (!closePending_) {
        closePending_ = true;
        setStatus(kWriting + QStringLiteral(" the window closes when the write has ended"));
    }
    return true;
}

void AppController::clearTable() {
    if (writing_) return;
    setStatus({});
    const ChannelTable before = table_;
    for (ParameterField f : kAllFields)
        for (int ch = 0; ch < kChannelCount; ++ch) setCellText(f, ch, " ");
    recordEdit("Data Clear", before);
}

void AppController::editCell(ParameterField field, int channel, const QString& text) {
    if (writing_ || channel < 0 || channel >= kChannelCount) return;
    const std::string before = table_.cell(field, channel);
    setCellText(field, channel, text.toStdString());
    history_.typed(field, channel, before, table_.cell(field, channel));
}

void AppController::setSpeedUnit(SpeedUnit unit) {
    const SpeedUnit before = table_.speedUnit();
    if (changeSpeedUnit(unit))
        history_.record(
            GridEdit{"the change of unit to " + std::string(unitName(unit)), {}, before, unit});
}

bool AppController::changeSpeedUnit(SpeedUnit unit) {
    if (writing_ || unit == table_.speedUnit()) return false;
    table_.setSpeedUnit(unit);
    unit_->store(unit);
    // The speeds known so far mean other values in the new unit.
    for (ParameterField f : {ParameterField::Hspd, ParameterField::Mspd, ParameterField::Lspd})
        baseline_[static_cast<size_t>(fieldIndex(f))].fill(std::nullopt);
    emit speedUnitChanged(unit);
    recheckFlags();
    emit marksChanged();
    return true;
}

QString AppController::checkFileName(const QString& name) {
    const QString bare = name.trimmed();
    if (bare.isEmpty())
        return QStringLiteral("Type a file name into the box above the lists first");
    bool folderPart = bare.contains(QLatin1Char('/')) || bare.contains(QLatin1Char('\\')) ||
                      bare.contains(QChar(0));
#ifdef Q_OS_WIN
    folderPart = folderPart || bare.contains(QLatin1Char(':'));
#endif
    if (folderPart)
        return QStringLiteral(
                   "\"%1\" is not a plain file name: give the name only and choose "
                   "the folder in the list")
            .arg(bare);
    if (bare == QLatin1String(".") || bare == QLatin1String(".."))
        return QStringLiteral("\"%1\" is a folder, not a file name").arg(bare);
    return {};
}

void AppController::save(const QString& directory, const QString& fileName) {
    setStatus({});
    if (const QString why = checkFileName(fileName); !why.isEmpty()) {
        setStatus(why);
        return;
    }
    if (auto problems = ParameterFile::checkForSave(table_); !problems.empty()) {
        flagCells(problems);
        setStatus(toQString("cannot save: " + describeProblems(problems)));
        return;
    }
    const QString path = QDir(directory).filePath(fileName.trimmed());
    // Replacing a parameter file is what Save is for; replacing anything else
    // (notes that happen to end in .txt) is asked first. A device or a FIFO
    // is written in place, not replaced, and is not read first (a FIFO would
    // wait for a writer).
    if (const QFileInfo existing(path); existing.isFile()) {
        QString refusal;
        try {
            ParameterFileIO::load(path.toStdString());
        } catch (const ParameterFile::Error& e) {
            refusal = toQString(e.what());
        }
        if (!refusal.isEmpty() &&
            !confirm(QStringLiteral("%1 is not a parameter file (%2). Replace it with the "
                                    "parameters?")
                         .arg(QDir::toNativeSeparators(path), refusal))) {
            setStatus(QStringLiteral("Not saved; %1 was left as it was")
                          .arg(QDir::toNativeSeparators(path)));
            return;
        }
    }
    try {
        ParameterFileIO::save(path.toStdString(), table_);
    } catch (const ParameterFile::Error& e) {
        if (!e.cells().empty()) flagCells(e.cells());
        setStatus(toQString(e.what()));
        return;
    }
    // What was written, not the target's size: a device or a FIFO has none.
    logMessage(QStringLiteral("Saved %1, %2 bytes")
                   .arg(QDir::toNativeSeparators(path))
                   .arg(ParameterFile::encode(table_).size()));
}

void AppController::load(const QString& directory, const QString& selectedName) {
    if (writing_) return;
    setStatus({});
    if (selectedName.isEmpty()) {
        setStatus(QStringLiteral("Select a file in the list first, then press Load"));
        return;
    }
    if (const QString why = checkFileName(selectedName); !why.isEmpty()) {
        setStatus(why);
        return;
    }
    ChannelTable loaded;
    try {
        loaded = ParameterFileIO::load(QDir(directory).filePath(selectedName).toStdString());
    } catch (const ParameterFile::Error& e) {
        setStatus(toQString(e.what()));  // the table and the unit stay as they were
        return;
    }
    const ChannelTable before = table_;
    changeSpeedUnit(loaded.speedUnit());
    for (ParameterField f : kAllFields)
        for (int ch = 0; ch < kChannelCount; ++ch) setCellText(f, ch, loaded.cell(f, ch));
    recordEdit("the Load of " + selectedName.toStdString(), before);
    logMessage(QStringLiteral("Loaded %1 (speeds in %2)")
                   .arg(QDir::toNativeSeparators(QDir(directory).filePath(selectedName)),
                        toQString(std::string(unitName(loaded.speedUnit())))));
}

// --- Editing the grid ---

void AppController::recordEdit(std::string what, const ChannelTable& before) {
    GridEdit edit{std::move(what), {}, {}, {}};
    for (ParameterField f : kAllFields)
        for (int ch = 0; ch < kChannelCount; ++ch)
            if (before.cell(f, ch) != table_.cell(f, ch))
                edit.cells.push_back({f, ch, before.cell(f, ch), table_.cell(f, ch)});
    if (before.speedUnit() != table_.speedUnit()) {
        edit.unitBefore = before.speedUnit();
        edit.unitAfter = table_.speedUnit();
    }
    history_.record(std::move(edit));
}

void AppController::checkNow(const std::vector<CellAt>& cells, bool blankToo) {
    bool changed = false;
    for (const CellAt& at : cells) {
        const std::string& text = table_.cell(at.field, at.channel);
        const bool blank = text.find_first_not_of(' ') == std::string::npos;
        const std::string problem =
            blank && !blankToo ? std::string() : cellRuleProblem(at.field, speedUnit(), text);
        const auto key = std::make_pair(fieldIndex(at.field), at.channel);
        if (problem.empty()) {
            changed = flags_.erase(key) > 0 || changed;
        } else {
            flags_[key] = toQString(CellProblem{at.field, at.channel, problem}.describe());
            changed = true;
        }
    }
    if (changed) emit flagsChanged();
}

void AppController::recheckFlags() {
    std::vector<CellAt> flagged;
    for (const auto& [key, reason] : flags_)
        flagged.push_back({kAllFields[static_cast<size_t>(key.first)], key.second});
    checkNow(flagged, true);
}

void AppController::leaveCell(ParameterField field, int channel, bool edited) {
    history_.endTyping();
    if (!edited || writing_ || channel < 0 || channel >= kChannelCount) return;
    checkNow({{field, channel}}, true);
    // The reason also goes to the status line, where the eye is; it goes
    // again once that cell is mended.
    const QString reason = flagReason(field, channel);
    if (!reason.isEmpty()) {
        setStatus(reason);
        leftCellReason_ = reason;
    } else if (!leftCellReason_.isEmpty() && status_ == leftCellReason_ &&
               leftCellReason_.startsWith(toQString(cellLabel(field, channel)) +
                                          QLatin1Char(':'))) {
        setStatus({});
    }
}

std::optional<QString> AppController::pasteBlock(ParameterField field, int channel,
                                                 const QString& text) {
    std::vector<std::vector<std::string>> rows = parseTabText(toStdString(text));
    dropHeadings(rows);
    size_t width = 0;
    for (const auto& row : rows) width = std::max(width, row.size());
    if (rows.empty()) return QString();
    if (rows.size() == 1 && width == 1) return toQString(rows.front().front());
    if (writing_ || channel < 0 || channel >= kChannelCount) return std::nullopt;
    const size_t firstColumn = static_cast<size_t>(fieldIndex(field));
    const size_t roomDown = static_cast<size_t>(kChannelCount - channel);
    const size_t roomRight = kAllFields.size() - firstColumn;
    if (rows.size() > roomDown || width > roomRight) {
        auto block = [](size_t rowCount, size_t columnCount) {
            return QStringLiteral("%1 row%2 by %3 column%4")
                .arg(rowCount)
                .arg(rowCount == 1 ? "" : "s")
                .arg(columnCount)
                .arg(columnCount == 1 ? "" : "s");
        };
        setStatus(QStringLiteral("Nothing was pasted: a block of %1 does not fit from %2, where "
                                 "the grid has room for %3")
                      .arg(block(rows.size(), width), toQString(cellLabel(field, channel)),
                           block(roomDown, roomRight)));
        return std::nullopt;
    }
    setStatus({});
    const ChannelTable before = table_;
    std::vector<CellAt> cells;
    for (size_t r = 0; r < rows.size(); ++r) {
        for (size_t c = 0; c < rows[r].size(); ++c) {
            const CellAt at{kAllFields[firstColumn + c], channel + static_cast<int>(r)};
            setCellText(at.field, at.channel, rows[r][c]);
            cells.push_back(at);
        }
    }
    const QString pasted =
        QStringLiteral("%1 at %2")
            .arg(cellsWord(static_cast<int>(cells.size())), toQString(cellLabel(field, channel)));
    recordEdit("the paste of " + toStdString(pasted), before);
    checkNow(cells, false);
    logMessage(QStringLiteral("Pasted ") + pasted);
    return std::nullopt;
}

QString AppController::copyTable() {
    logMessage(QStringLiteral("Copied the whole table to the clipboard"));
    return toQString(tableAsTabText(table_));
}

void AppController::applyEdit(const GridEdit& edit, bool back) {
    const std::optional<SpeedUnit> unit = back ? edit.unitBefore : edit.unitAfter;
    if (unit) changeSpeedUnit(*unit);
    std::vector<CellAt> cells;
    for (const CellChange& change : edit.cells) {
        setCellText(change.field, change.channel, back ? change.before : change.after);
        cells.push_back({change.field, change.channel});
    }
    checkNow(cells, false);
}

void AppController::undo() {
    takeStep(true);
}

void AppController::redo() {
    takeStep(false);
}

void AppController::takeStep(bool back) {
    const QString verb = back ? QStringLiteral("undo") : QStringLiteral("redo");
    if (isBusy()) {
        setStatus(QStringLiteral("Nothing can be %1ne while a transfer runs; %1 once it has ended")
                      .arg(verb));
        return;
    }
    const std::optional<GridEdit> edit = back ? history_.undo() : history_.redo();
    if (!edit) {
        setStatus(QStringLiteral("Nothing to %1").arg(verb));
        return;
    }
    setStatus({});
    applyEdit(*edit, back);
    logMessage((back ? QStringLiteral("Undid %1") : QStringLiteral("Redid %1"))
                   .arg(toQString(edit->what)));
}

}  // namespace qx84r
