#include "io/ParameterFileIO.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <cerrno>
#include <string_view>
#include <system_error>

#ifdef _WIN32
#include <io.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace qx84r::ParameterFileIO {

namespace {
std::string describe(const QFileDevice& file) {
    return file.errorString().toStdString();
}

// The text of the last error, or `fallback` when Qt has none to give.
std::string describe(const QFileDevice& file, std::string_view fallback) {
    const QString why = file.errorString();
    if (file.error() == QFileDevice::NoError || why.isEmpty() ||
        why == QLatin1String("Unknown error"))
        return std::string(fallback);
    return why.toStdString();
}

std::string errnoText(int error) {
    return std::generic_category().message(error);
}

// Puts the data of the open file `fd` on the disk; "" when done, else why
// not. A file kind that cannot be synced at all (EINVAL) counts as done.
std::string syncToDisk(int fd) {
#ifdef _WIN32
    // Qt opens files by name through a native handle and has no C descriptor
    // for them (fd is -1); commit() then flushes the native handle itself.
    if (fd >= 0 && ::_commit(fd) != 0) return errnoText(errno);
#else
    int rc;
    do rc = ::fsync(fd);
    while (rc != 0 && errno == EINTR);
    if (rc != 0 && errno != EINVAL) return errnoText(errno);
#endif
    return {};
}

// Makes the rename that replaced the file durable. Best effort: the file is
// complete and in place whether or not this succeeds.
void syncDirectory([[maybe_unused]] const QString& path) {
#ifndef _WIN32
    const QByteArray dir = QFile::encodeName(QFileInfo(path).absolutePath());
    const int fd = ::open(dir.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
#endif
}
}  // namespace

ChannelTable load(const std::string& path) {
    const QString qpath = QString::fromStdString(path);
    const QFileInfo info(qpath);
    if (info.isDir()) throw ParameterFile::Error(path + " is a directory, not a parameter file");
    QFile file(qpath);
    if (!file.open(QIODevice::ReadOnly))
        throw ParameterFile::Error("could not open " + path + ": " + describe(file));
    // Read one byte past the limit so that an oversized file is told apart
    // without reading it whole (also for devices whose size is unknown).
    const QByteArray data = file.read(static_cast<qint64>(ParameterFile::kMaxFileSize) + 1);
    if (file.error() != QFileDevice::NoError)
        throw ParameterFile::Error("could not read " + path + ": " + describe(file));
    if (static_cast<std::size_t>(data.size()) > ParameterFile::kMaxFileSize)
        throw ParameterFile::Error(path +
                                   " is larger than 64 KiB; a parameter file is under 1 KiB");
    try {
        return ParameterFile::decode(
            std::string_view(data.constData(), static_cast<size_t>(data.size())));
    } catch (const ParameterFile::Error& e) {
        throw ParameterFile::Error(path + ": " + e.what(), e.cells());
    }
}

void save(const std::string& path, const ChannelTable& table) {
    const std::string text = ParameterFile::encode(table);  // throws before anything is touched
    const QString qpath = QString::fromStdString(path);
    const std::string failed = "could not save to " + path + ": ";
    if (QFileInfo(qpath).isDir()) throw ParameterFile::Error(failed + "it is a directory");

    // QSaveFile writes a temporary file beside the target and renames it over
    // the target in commit(). Its own buffering and commit() would let a
    // failed flush (a full disk) go unnoticed and still rename an empty file
    // into place, so the file is unbuffered: every write reaches the system
    // now and reports its error, and the data is synced before the rename.
    QSaveFile file(qpath);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        throw ParameterFile::Error(failed + describe(file, "the file could not be created"));
    // Throws: the temporary file goes with `file`, the old file stays untouched.
    auto abandon = [&](const std::string& why) {
        file.cancelWriting();
        throw ParameterFile::Error(failed + why);
    };
    // A write may take only part of the data (a disk filling up, a file size
    // limit); the next one then reports why it cannot take more.
    const char* next = text.data();
    qint64 left = static_cast<qint64>(text.size());
    while (left > 0) {
        const qint64 n = file.write(next, left);
        if (n <= 0) abandon(describe(file, "the data could not be written"));
        next += n;
        left -= n;
    }
    if (const std::string why = syncToDisk(file.handle()); !why.empty()) abandon(why);
    if (!file.commit())
        throw ParameterFile::Error(failed + describe(file, "the file could not be replaced"));
    syncDirectory(qpath);
}

}  // namespace qx84r::ParameterFileIO
