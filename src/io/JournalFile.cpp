#include "io/JournalFile.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QStandardPaths>
#include <QSysInfo>
#include <chrono>
#include <mutex>
#include <thread>

#include "io/QtText.h"

#ifdef Q_OS_UNIX
#include <pwd.h>
#include <unistd.h>
#endif

namespace qx84r::JournalFile {

namespace {
constexpr int kLockWaitMs = 2000;
constexpr auto kLockRetry = std::chrono::milliseconds(5);
// QLockFile keeps processes apart; threads of one process take this first.
std::mutex appendMutex;

// Takes the lock within kLockWaitMs. QLockFile::tryLock(timeout) waits ever
// longer between its attempts (0.1 s, 0.2 s, 0.4 s...), so among writers that
// each hold the lock briefly but often, one can miss every turn and give up
// after six tries; short even steps give it its share.
bool takeLock(QLockFile& lock) {
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        if (lock.tryLock(0)) return true;
        if (lock.error() != QLockFile::LockFailedError || waited.hasExpired(kLockWaitMs))
            return false;
        std::this_thread::sleep_for(kLockRetry);
    }
}
}  // namespace

std::string path() {
    const QString fromEnvironment = qEnvironmentVariable("QX84R_JOURNAL");
    if (!fromEnvironment.isEmpty()) return toStdString(fromEnvironment);
    return defaultPath();
}

std::string defaultPath() {
    // The generic data folder with a folder of our own, rather than each
    // program's application folder: both programs must find one journal.
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return toStdString(QDir(base).filePath(QStringLiteral("qx84r/journal.jsonl")));
}

std::string append(const std::string& path, std::string_view line) {
    const QString file = toQString(path);
    auto failed = [&](const std::string& reason) {
        return "could not add to the journal " + path + ": " + reason;
    };
    try {
        std::lock_guard threads(appendMutex);
        const QFileInfo info(file);
        if (!QDir().mkpath(info.absolutePath()))
            return failed("could not make the folder " + toStdString(info.absolutePath()));
        if (info.isDir()) return failed("it is a folder");

        QLockFile lock(file + QStringLiteral(".lock"));
        if (!takeLock(lock)) {
            switch (lock.error()) {
                case QLockFile::LockFailedError:
                    return failed("another program held its lock file for more than " +
                                  std::to_string(kLockWaitMs / 1000) + " s");
                case QLockFile::PermissionError:
                    return failed("permission denied (the lock file " + path +
                                  ".lock could not be made)");
                default:
                    return failed("its lock file " + path + ".lock could not be made");
            }
        }
        QFile out(file);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered))
            return failed(toStdString(out.errorString()));
        const qint64 before = out.size();
        QByteArray bytes(line.data(), static_cast<qsizetype>(line.size()));
        bytes.append('\n');
        if (out.write(bytes) != bytes.size()) {
            const std::string reason = toStdString(out.errorString());
            out.resize(before);  // no half line for the next reader
            return failed(reason);
        }
        return {};
    } catch (const std::exception& e) {
        return failed(e.what());
    }
}

std::string currentUser() {
#ifdef Q_OS_UNIX
    if (const passwd* pw = ::getpwuid(::geteuid()); pw != nullptr && pw->pw_name != nullptr)
        return pw->pw_name;
#endif
    for (const char* name : {"USER", "LOGNAME", "USERNAME"}) {
        const QString value = qEnvironmentVariable(name);
        if (!value.isEmpty()) return toStdString(value);
    }
    return "unknown";
}

std::string currentHost() {
    const QString host = QSysInfo::machineHostName();
    return host.isEmpty() ? std::string("unknown") : toStdString(host);
}

}  // namespace qx84r::JournalFile
