#include "app/AppController.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QtDebug>
#include <algorithm>

#include "io/ParameterFileIO.h"
#include "io/QtText.h"
#include "io/SerialLink.h"
#include "transfer/ReadSequence.h"
#include "transfer/WriteSequence.h"

namespace qx84r {

namespace {
const QString kReading = QStringLiteral("--- Reading ---");
const QString kWriting = QStringLiteral("--- Writing ---");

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
    worker_ = new TransferWorker(gate_, unit_, opener_);
    worker_->moveToThread(thread_);
    connect(thread_, &QThread::finished, worker_, &QObject::deleteLater);

    connect(worker_, &TransferWorker::linkOpened, this, [this](const QString& port) {
        setLinkState(LinkState::Open, port);
        setStatus({});
        logMessage(QStringLiteral("Connected to %1").arg(port));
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
                setLinkState(LinkState::Lost, portName_, message, reason);
                if (!underTransfer) logMessage(message);
                // After a transfer, its own end has said what was lost and how
                // far it got; say once what to do about it.
                const QString advice =
                    QStringLiteral("Plug the controller back in, then press Connect");
                setStatus(underTransfer
                              ? status_ + QStringLiteral(". ") + advice
                              : QStringLiteral("The link was lost (%1). %2").arg(reason, advice));
            });
    connect(worker_, &TransferWorker::cellRead, this,
            [this](int field, int channel, const QString& text) {
                if (field < 0 || field >= kFieldCount) return;
                if (reading_) ++readCells_;
                setCellText(kAllFields[static_cast<size_t>(field)], channel, text.toStdString());
            });
    connect(worker_, &TransferWorker::readProgress, this, [this](int id, int done, int total) {
        if (id == readId_ && !writing_) setProgress(done, total);
    });
    connect(worker_, &TransferWorker::writeProgress, this, [this](int id, int done, int total) {
        if (id == writeId_) setProgress(done, total);
    });
    connect(worker_, &TransferWorker::readEnded, this, &AppController::onReadEnded);
    connect(worker_, &TransferWorker::writeEnded, this, &AppController::onWriteEnded);

    thread_->start();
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
    thread_->quit();
    if (!thread_->wait(QDeadlineTimer(kShutDownWaitMs))) {
        qWarning("qx84r: the transfer thread did not stop within %d ms; ending it",
                 kShutDownWaitMs);
        thread_->terminate();
        thread_->wait();
    }
    worker_ = nullptr;
    reading_ = writing_ = false;
}

void AppController::setStatus(const QString& text) {
    status_ = text;
    emit statusChanged(status_);
    // Anything but the running texts stays readable in the message list.
    if (!text.isEmpty() && text != kReading && text != kWriting) logMessage(text);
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
    const QString port = portName_.isEmpty() ? QStringLiteral("(none)") : portName_;
    switch (linkState_) {
        case LinkState::NotStarted:
            return QStringLiteral("Not connected");
        case LinkState::Opening:
            return QStringLiteral("%1: opening...").arg(port);
        case LinkState::Open:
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
    setLinkState(LinkState::Opening, port);
    setProgress(0, 0);  // what the bar showed was about the previous link
    QMetaObject::invokeMethod(
        worker_, [w = worker_, port] { w->openLink(port); }, Qt::QueuedConnection);
}

void AppController::requestRead() {
    if (shutDown_ || !worker_ || writing_) return;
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
    if (shutDown_ || !worker_ || writing_) return;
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
         seen = reading_ ? readCells_ : -1] { w->runWrite(id, table, cancel, seen); },
        Qt::QueuedConnection);
}

void AppController::cancelTransfer() {
    // Straight to the tokens: the worker may be in the middle of a step or a pause.
    if (readCancel_ && reading_) readCancel_->cancel();
    if (writeCancel_ && writing_) writeCancel_->cancel();
}

void AppController::resumeStatus() {
    setStatus(reading_ ? kReading : QString());
}

void AppController::onReadEnded(int id, TransferOutcome outcome, const QString& message) {
    if (id != readId_ || !reading_) return;  // a restart is under way; its own end follows
    reading_ = false;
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
    const QString what = toQString(WriteSequence::describeStop(sent));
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
    for (ParameterField f : kAllFields)
        for (int ch = 0; ch < kChannelCount; ++ch) setCellText(f, ch, " ");
}

void AppController::editCell(ParameterField field, int channel, const QString& text) {
    if (writing_) return;
    setCellText(field, channel, text.toStdString());
}

void AppController::setSpeedUnit(SpeedUnit unit) {
    if (writing_ || unit == table_.speedUnit()) return;
    table_.setSpeedUnit(unit);
    unit_->store(unit);
    emit speedUnitChanged(unit);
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
    // (notes that happen to end in .txt) is asked first.
    if (const QFileInfo existing(path); existing.exists() && !existing.isDir()) {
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
    logMessage(QStringLiteral("Saved %1, %2 bytes")
                   .arg(QDir::toNativeSeparators(path))
                   .arg(QFileInfo(path).size()));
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
    setSpeedUnit(loaded.speedUnit());
    for (ParameterField f : kAllFields)
        for (int ch = 0; ch < kChannelCount; ++ch) setCellText(f, ch, loaded.cell(f, ch));
    logMessage(QStringLiteral("Loaded %1 (speeds in %2)")
                   .arg(QDir::toNativeSeparators(QDir(directory).filePath(selectedName)),
                        toQString(std::string(unitName(loaded.speedUnit())))));
}

}  // namespace qx84r
