#include "io/SimulatorProcess.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStringList>
#include <chrono>
#include <stdexcept>

#include "io/QtText.h"
#include "table/Phrase.h"
#include "table/Text.h"

namespace qx84r {

namespace {

using Clock = std::chrono::steady_clock;

// How long it may take to end after being asked to.
constexpr int kStopTimeoutMs = 3000;

QString executableDir() {
    if (QCoreApplication::instance() != nullptr) return QCoreApplication::applicationDirPath();
#ifdef Q_OS_LINUX
    const QFileInfo self(QStringLiteral("/proc/self/exe"));
    if (self.exists()) return QFileInfo(self.symLinkTarget()).absolutePath();
#endif
    return QDir::currentPath();
}

// What the simulator said on stderr before it failed, or an empty string.
std::string lastWords(QProcess& process) {
    const QByteArray err = process.readAllStandardError().trimmed();
    return std::string(err.constData(), static_cast<size_t>(err.size()));
}

}  // namespace

SimulatorProcess::SimulatorProcess() = default;

SimulatorProcess::~SimulatorProcess() {
    stop();
}

std::string SimulatorProcess::defaultProgram() {
#ifdef Q_OS_WIN
    const QString name = QStringLiteral("qx84r-sim.exe");
#else
    const QString name = QStringLiteral("qx84r-sim");
#endif
    return toStdString(QDir(executableDir()).filePath(name));
}

void SimulatorProcess::start(const std::vector<std::string>& arguments,
                             const std::string& program) {
    stop();
    const std::string path = program.empty() ? defaultProgram() : program;
    const QFileInfo info(toQString(path));
    if (!info.exists()) {
        throw SimulatorError(say(QX84R_TEXT("qx84r::SimulatorProcess",
                                            "the simulated controller %1 was not found; build "
                                            "the qx84r-sim target or give its path"),
                                 {path}));
    }
    if (!info.isExecutable() || info.isDir()) {
        throw SimulatorError(
            say(QX84R_TEXT("qx84r::SimulatorProcess",
                           "the simulated controller %1 is not an executable program"),
                {path}));
    }

    auto process = std::make_unique<QProcess>();
    QStringList args;
    for (const std::string& a : arguments) args << toQString(a);
#ifdef Q_OS_WIN
    // No pseudo-terminals here: a TCP port on the loopback address, any
    // free one, whose URL the simulator prints instead of a terminal.
    if (!args.contains(QStringLiteral("--listen")))
        args << QStringLiteral("--listen") << QStringLiteral("127.0.0.1:0");
#endif
    process->setProgram(toQString(path));
    process->setArguments(args);
    // stdin stays a pipe that only we hold: if this program dies, the
    // simulator sees end of file and ends too.
    process->start(QIODevice::ReadWrite);
    if (!process->waitForStarted(int(startTimeout_.count()))) {
        throw SimulatorError(say(QX84R_TEXT("qx84r::SimulatorProcess",
                                            "could not start the simulated controller %1: %2"),
                                 {path, toStdString(process->errorString())}));
    }

    const Clock::time_point deadline = Clock::now() + startTimeout_;
    while (!process->canReadLine()) {
        if (process->state() == QProcess::NotRunning) {
            process->waitForFinished(0);
            const std::string said = lastWords(*process);
            throw SimulatorError(
                say(said.empty() ? QX84R_TEXT("qx84r::SimulatorProcess",
                                              "the simulated controller %1 ended before naming "
                                              "its terminal (exit code %2)")
                                 : QX84R_TEXT("qx84r::SimulatorProcess",
                                              "the simulated controller %1 ended before naming "
                                              "its terminal (exit code %2): %3"),
                    {path, std::to_string(process->exitCode()), said}));
        }
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) {
            process->kill();
            process->waitForFinished(kStopTimeoutMs);
            const std::string said = lastWords(*process);
            throw SimulatorError(
                say(said.empty() ? QX84R_TEXT("qx84r::SimulatorProcess",
                                              "the simulated controller %1 did not name its "
                                              "terminal within %2")
                                 : QX84R_TEXT("qx84r::SimulatorProcess",
                                              "the simulated controller %1 did not name its "
                                              "terminal within %2: %3"),
                    {path, formatDuration(startTimeout_), said}));
        }
        process->waitForReadyRead(int(left.count()));
    }
    const QByteArray line = process->readLine().trimmed();
    if (line.isEmpty()) {
        process->kill();
        process->waitForFinished(kStopTimeoutMs);
        throw SimulatorError(say(QX84R_TEXT("qx84r::SimulatorProcess",
                                            "the simulated controller %1 printed an empty "
                                            "first line instead of its terminal"),
                                 {path}));
    }
    // Nothing more comes on stdout. The simulator's later notes on stderr are
    // not read: it drops them rather than block once the pipe is full.
    process->closeReadChannel(QProcess::StandardOutput);
    portName_ = toStdString(line);
    process_ = std::move(process);
}

void SimulatorProcess::stop() {
    if (!process_) return;
    if (process_->state() != QProcess::NotRunning) {
        // The end of its stdin ends it on every platform (terminate() does
        // nothing to a console program on Windows); a signal as well where
        // there are signals.
        process_->closeWriteChannel();
#ifndef Q_OS_WIN
        process_->terminate();
#endif
        if (!process_->waitForFinished(kStopTimeoutMs)) {
            process_->kill();
            process_->waitForFinished(kStopTimeoutMs);
        }
    }
    process_.reset();
    portName_.clear();
}

}  // namespace qx84r
