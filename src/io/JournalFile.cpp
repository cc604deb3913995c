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

#include "Version.h"
#include "io/OutputPath.h"
#include "io/QtText.h"
#include "table/Phrase.h"
#include "transfer/Journal.h"

#ifdef Q_OS_UNIX
#include <pwd.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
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

// Why nothing can be written in a folder, when the folder itself tells.
enum class FolderProblem { None, ReadOnly, PermissionDenied, NoSpace };

FolderProblem folderProblem([[maybe_unused]] const QString& folder) {
#ifdef Q_OS_UNIX
    const QByteArray native = QFile::encodeName(folder);
    if (::access(native.constData(), W_OK) != 0) {
        if (errno == EROFS) return FolderProblem::ReadOnly;
        if (errno == EACCES) return FolderProblem::PermissionDenied;
    }
    struct statvfs space {};
    if (::statvfs(native.constData(), &space) == 0) {
        // Root may use the blocks kept back for it; others may not.
        const auto left = ::geteuid() == 0 ? space.f_bfree : space.f_bavail;
        if (left == 0) return FolderProblem::NoSpace;
    }
#endif
    return FolderProblem::None;
}

// The problem in words; an empty string for none.
std::string describe(FolderProblem problem) {
    switch (problem) {
        case FolderProblem::ReadOnly:
            return words(QX84R_TEXT("qx84r::JournalFile", "read-only file system"));
        case FolderProblem::PermissionDenied:
            return words(QX84R_TEXT("qx84r::JournalFile", "permission denied"));
        case FolderProblem::NoSpace:
            return words(QX84R_TEXT("qx84r::JournalFile", "No space left on device"));
        case FolderProblem::None:
            break;
    }
    return {};
}

// The reason of a failed write: Qt's text, unless it has none worth telling.
std::string writeProblem(const QFile& file, const QString& folder) {
    const QString why = file.errorString();
    if (file.error() != QFileDevice::NoError && !why.isEmpty() && !OutputPath::tellsNothing(why))
        return toStdString(why);
    const FolderProblem problem = folderProblem(folder);
    return problem == FolderProblem::None
               ? words(QX84R_TEXT("qx84r::JournalFile", "the line could not be written"))
               : describe(problem);
}

// A device, a FIFO or a socket takes the line directly: no lock file beside
// it (there may be no place for one, as in /dev), nothing to take back.
std::string appendDirectly(const std::string& path, const QByteArray& bytes) {
    DirectOutput out;
    if (std::string why = out.open(path); !why.empty()) return why;
    if (std::string why =
            out.write(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
        !why.empty())
        return why;
    return out.close();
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
        return say(QX84R_TEXT("qx84r::JournalFile", "could not add to the journal %1: %2"),
                   {toStdString(QDir::toNativeSeparators(file)), reason});
    };
    try {
        std::lock_guard threads(appendMutex);
        QByteArray bytes(line.data(), static_cast<qsizetype>(line.size()));
        bytes.append('\n');
        const OutputPath::Kind kind = OutputPath::kindOf(path);
        if (kind == OutputPath::Kind::Directory)
            return failed(words(QX84R_TEXT("qx84r::JournalFile", "it is a folder")));
        if (kind == OutputPath::Kind::Disk || kind == OutputPath::Kind::Reserved)
            return failed(OutputPath::refusal(kind));
        if (kind == OutputPath::Kind::Direct) {
            const std::string why = appendDirectly(path, bytes);
            return why.empty() ? std::string() : failed(why);
        }

        const QFileInfo info(file);
        const QString folder = info.absolutePath();
        if (!QDir().mkpath(folder)) {
            const std::string shown = toStdString(QDir::toNativeSeparators(folder));
            const FolderProblem problem = folderProblem(QFileInfo(folder).absolutePath());
            return failed(
                problem == FolderProblem::None
                    ? say(QX84R_TEXT("qx84r::JournalFile", "could not make the folder %1"), {shown})
                    : say(QX84R_TEXT("qx84r::JournalFile", "could not make the folder %1 (%2)"),
                          {shown, describe(problem)}));
        }

        QLockFile lock(file + QStringLiteral(".lock"));
        if (!takeLock(lock)) {
            if (lock.error() == QLockFile::LockFailedError)
                return failed(
                    say(QX84R_TEXT("qx84r::JournalFile",
                                   "another program held its lock file for more than %1 s"),
                        {std::to_string(kLockWaitMs / 1000)}));
            // QLockFile gives no system error: the folder tells the common causes.
            const FolderProblem problem = folderProblem(folder);
            if (problem == FolderProblem::PermissionDenied ||
                (problem == FolderProblem::None && lock.error() == QLockFile::PermissionError))
                return failed(say(QX84R_TEXT("qx84r::JournalFile",
                                             "permission denied (the lock file %1.lock could not "
                                             "be made)"),
                                  {path}));
            if (problem != FolderProblem::None) return failed(describe(problem));
            return failed(
                say(QX84R_TEXT("qx84r::JournalFile", "its lock file %1.lock could not be made"),
                    {path}));
        }
        QFile out(file);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered))
            return failed(toStdString(out.errorString()));
        const qint64 before = out.size();
        // A write may take only part of the line (a disk filling up); the
        // next one then tells why it cannot take more.
        const char* next = bytes.constData();
        qint64 left = bytes.size();
        while (left > 0) {
            const qint64 n = out.write(next, left);
            if (n <= 0) {
                const std::string reason = writeProblem(out, folder);
                out.resize(before);  // no half line for the next reader
                return failed(reason);
            }
            next += n;
            left -= n;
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

std::string addStamped(JournalEntry entry, std::string_view program) {
    entry.user = currentUser();
    entry.host = currentHost();
    entry.program = program;
    entry.version = kVersion;
    return append(path(), journalLine(entry));
}

std::string addWrite(const EndedWrite& write, std::string_view program, const std::string& port,
                     const JournalOrigin& origin) {
    if (write.sent <= 0) return {};
    JournalEntry entry = journalEntry(write);
    entry.port = port;
    entry.command = origin.command;
    entry.file = origin.file;
    entry.commit = origin.commit;
    const std::string error = addStamped(std::move(entry), program);
    if (error.empty()) return {};
    return say(QX84R_TEXT("qx84r::JournalFile", "%1; the write itself is not affected by this"),
               {error});
}

}  // namespace qx84r::JournalFile
