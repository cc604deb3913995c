#include "io/OutputPath.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <system_error>

#include "files/DeviceNames.h"
#include "files/FileText.h"
#include "io/FileInUse.h"
#include "table/Phrase.h"

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>
#endif

namespace qx84r {

namespace {

std::string errnoText(int error) {
    return std::generic_category().message(error);
}

// The text of the file's last error, or `fallback` when Qt has none to give.
std::string describe(const QFileDevice& file, const Phrase& fallback) {
    const QString why = file.errorString();
    if (file.error() == QFileDevice::NoError || why.isEmpty() || OutputPath::tellsNothing(why))
        return words(fallback);
    return why.toStdString();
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

// A regular file (or none yet) replaced through a temporary file beside it.
std::string replaceAtomically(const QString& path, std::string_view data, bool readableByAll) {
    // QSaveFile writes a temporary file beside the target and renames it over
    // the target in commit(). Its own buffering and commit() would let a
    // failed flush (a full disk) go unnoticed and still rename an empty file
    // into place, so the file is unbuffered: every write reaches the system
    // now and reports its error, and the data is synced before the rename.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return describe(file, QX84R_TEXT("qx84r::OutputPath", "the file could not be created"));
    // The temporary file goes with `file`, the old file stays untouched.
    auto abandon = [&](std::string why) {
        file.cancelWriting();
        return why;
    };
    // The temporary file, which becomes the file: readable as soon as it is there.
    if (readableByAll && !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                              QFileDevice::ReadGroup | QFileDevice::ReadOther))
        return abandon(describe(
            file, QX84R_TEXT("qx84r::OutputPath", "the file could not be made readable by all")));
    // A write may take only part of the data (a disk filling up, a file size
    // limit); the next one then reports why it cannot take more.
    const char* next = data.data();
    auto left = static_cast<qint64>(data.size());
    while (left > 0) {
        const qint64 n = file.write(next, left);
        if (n <= 0)
            return abandon(
                describe(file, QX84R_TEXT("qx84r::OutputPath", "the data could not be written")));
        next += n;
        left -= n;
    }
    if (std::string why = syncToDisk(file.handle()); !why.empty()) return abandon(why);
    if (!file.commit())
        return describe(file, QX84R_TEXT("qx84r::OutputPath", "the file could not be replaced"));
    syncDirectory(path);
    return {};
}

#ifndef _WIN32
QByteArray nativePath(const std::string& path) {
    return QFile::encodeName(QString::fromStdString(path));
}

// SIGPIPE held back on this thread while it lives: a write to a pipe or
// socket whose reader went away fails with EPIPE instead of ending the
// program. A SIGPIPE raised meanwhile is taken back; one that was already
// waiting stays for the program's own handling.
class PipeSignalHeld {
public:
    PipeSignalHeld() {
        ::sigemptyset(&pipe_);
        ::sigaddset(&pipe_, SIGPIPE);
        ::pthread_sigmask(SIG_BLOCK, &pipe_, &saved_);
        sigset_t pending;
        ::sigemptyset(&pending);
        alreadyPending_ = ::sigpending(&pending) == 0 && ::sigismember(&pending, SIGPIPE) == 1;
    }
    ~PipeSignalHeld() {
        if (!alreadyPending_) {
            sigset_t pending;
            ::sigemptyset(&pending);
            if (::sigpending(&pending) == 0 && ::sigismember(&pending, SIGPIPE) == 1) {
                const timespec now{};
                while (::sigtimedwait(&pipe_, nullptr, &now) < 0 && errno == EINTR) {
                }
            }
        }
        ::pthread_sigmask(SIG_SETMASK, &saved_, nullptr);
    }
    PipeSignalHeld(const PipeSignalHeld&) = delete;
    PipeSignalHeld& operator=(const PipeSignalHeld&) = delete;

private:
    sigset_t pipe_{};
    sigset_t saved_{};
    bool alreadyPending_ = false;
};

// Switches `fd` to blocking writes; "" or why not.
std::string makeBlocking(int fd) {
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) return errnoText(errno);
    return {};
}

// Connects to the socket at `path` (a stream socket, else a datagram one)
// without waiting for a program that takes no more connections.
int connectSocket(const QByteArray& path, std::string& why) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (static_cast<std::size_t>(path.size()) >= sizeof address.sun_path) {
        why = words(
            QX84R_TEXT("qx84r::OutputPath", "the path of the socket is too long to connect to it"));
        return -1;
    }
    std::memcpy(address.sun_path, path.constData(), static_cast<std::size_t>(path.size()));
    for (const int type : {SOCK_STREAM, SOCK_DGRAM}) {
        const int fd = ::socket(AF_UNIX, type, 0);
        if (fd < 0) {
            why = errnoText(errno);
            return -1;
        }
        ::fcntl(fd, F_SETFD, FD_CLOEXEC);
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
        int rc;
        do rc = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
        while (rc != 0 && errno == EINTR);
        if (rc == 0) {
            why = makeBlocking(fd);
            if (why.empty()) return fd;
            ::close(fd);
            return -1;
        }
        const int error = errno;
        ::close(fd);
        if (error == EPROTOTYPE && type == SOCK_STREAM) continue;  // a datagram socket
        if (error == ECONNREFUSED)
            why = words(QX84R_TEXT("qx84r::OutputPath", "no program is listening on the socket"));
        else if (error == EAGAIN)
            why = words(
                QX84R_TEXT("qx84r::OutputPath",
                           "the program listening on the socket takes no more connections now"));
        else
            why = errnoText(error);
        return -1;
    }
    why = words(QX84R_TEXT("qx84r::OutputPath", "the socket takes neither a stream nor datagrams"));
    return -1;
}
#endif

}  // namespace

namespace OutputPath {

std::string plainPath(const std::string& path) {
#ifdef _WIN32
    auto startsWith = [&](std::string_view prefix) {
        if (path.size() < prefix.size()) return false;
        for (std::size_t i = 0; i < prefix.size(); ++i) {
            const char c = path[i] == '/' ? '\\' : path[i];
            if (std::tolower(static_cast<unsigned char>(c)) != prefix[i]) return false;
        }
        return true;
    };
    if (startsWith("\\\\?\\unc\\")) return "\\\\" + path.substr(8);
    if (startsWith("\\\\?\\") || startsWith("\\??\\")) return path.substr(4);
#endif
    return path;
}

#ifdef _WIN32
namespace {
// The last part of a path, after its folders.
std::string lastPart(const std::string& path) {
    const auto slash = path.find_last_of("\\/");
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    // "C:NUL" names the device too.
    if (name.size() >= 2 && name[1] == ':' && std::isalpha(static_cast<unsigned char>(name[0])))
        name.erase(0, 2);
    return name;
}
}  // namespace
#endif

bool isWindowsDevice([[maybe_unused]] const std::string& path) {
#ifdef _WIN32
    const std::string name = lastPart(plainPath(path));
    const std::string device = windowsDeviceOf(name);
    return isBareWindowsDeviceName(name) && (device == "NUL" || device == "CON");
#else
    return false;
#endif
}

Kind kindOf(const std::string& given) {
    const std::string path = plainPath(given);
#ifdef _WIN32
    if (isWindowsDevice(path)) return Kind::Direct;
    if (!windowsDeviceOf(lastPart(path)).empty()) return Kind::Reserved;
    const QFileInfo info(QString::fromStdString(path));
    if (!info.exists()) return Kind::Missing;
    if (info.isDir()) return Kind::Directory;
    return info.isFile() ? Kind::Regular : Kind::Direct;
#else
    struct stat st {};
    if (::stat(nativePath(path).constData(), &st) != 0) return Kind::Missing;
    if (S_ISREG(st.st_mode)) return Kind::Regular;
    if (S_ISDIR(st.st_mode)) return Kind::Directory;
    if (S_ISBLK(st.st_mode)) return Kind::Disk;
    return Kind::Direct;
#endif
}

std::string refusal(Kind kind) {
    switch (kind) {
        case Kind::Directory:
            return directoryReason();
        case Kind::Disk:
            return words(
                QX84R_TEXT("qx84r::OutputPath", "it is a disk (a block device), not a file"));
        case Kind::Reserved:
            return say(QX84R_TEXT("qx84r::OutputPath",
                                  "Windows keeps this name for a device (%1, in any case, also "
                                  "with an extension), so no file of that name can be made; "
                                  "choose another name"),
                       {windowsDeviceNames()});
        default:
            return {};
    }
}

std::string save(const std::string& given, std::string_view data, bool readableByAll) {
    const std::string path = plainPath(given);
    try {
        const Kind kind = kindOf(path);
        if (std::string why = refusal(kind); !why.empty()) return why;
        // Told as such, not as the sharing violation of the replace.
        if (kind == Kind::Regular)
            if (std::string why = inUseBy(path); !why.empty()) return why;
        if (kind != Kind::Direct)
            return replaceAtomically(QString::fromStdString(path), data, readableByAll);
        DirectOutput out;
        if (std::string why = out.open(path); !why.empty()) return why;
        if (std::string why = out.write(data); !why.empty()) return why;
        return out.close();
    } catch (const std::exception& e) {
        return e.what();
    }
}

bool tellsNothing(const QString& why) {
    // A file without an error gives the text of none, translated as Qt's are.
    return why == QLatin1String("Unknown error") || why == QFile().errorString();
}

}  // namespace OutputPath

DirectOutput::DirectOutput() = default;

DirectOutput::~DirectOutput() {
    close();
}

#ifdef _WIN32

std::string DirectOutput::open(const std::string& path) {
    close();
    auto file = std::make_unique<QFile>();
    if (OutputPath::isWindowsDevice(path)) {
        // Opened by the device's own name: Qt would make the path absolute
        // (\\?\C:\...\NUL), which names a file, not the device.
        const bool console =
            windowsDeviceOf(OutputPath::lastPart(OutputPath::plainPath(path))) == "CON";
        HANDLE h = CreateFileW(console ? L"CONOUT$" : L"NUL", GENERIC_WRITE,
                               FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h == INVALID_HANDLE_VALUE)
            return console ? words(QX84R_TEXT("qx84r::OutputPath",
                                              "the program has no console to write CON to"))
                           : std::system_category().message(static_cast<int>(GetLastError()));
        const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(h), 0);
        if (fd < 0 || !file->open(fd, QIODevice::WriteOnly | QIODevice::Unbuffered,
                                  QFileDevice::AutoCloseHandle)) {
            if (fd >= 0)
                ::_close(fd);
            else
                CloseHandle(h);
            return describe(*file,
                            QX84R_TEXT("qx84r::OutputPath", "it could not be opened for writing"));
        }
        file_ = std::move(file);
        return {};
    }
    file->setFileName(QString::fromStdString(OutputPath::plainPath(path)));
    if (!file->open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return describe(*file,
                        QX84R_TEXT("qx84r::OutputPath", "it could not be opened for writing"));
    file_ = std::move(file);
    return {};
}

bool DirectOutput::isOpen() const {
    return file_ != nullptr;
}

std::string DirectOutput::write(std::string_view data) {
    if (!file_) return words(QX84R_TEXT("qx84r::OutputPath", "it is not open"));
    while (!data.empty()) {
        const qint64 n = file_->write(data.data(), static_cast<qint64>(data.size()));
        if (n <= 0)
            return describe(*file_,
                            QX84R_TEXT("qx84r::OutputPath", "the data could not be written"));
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return {};
}

std::string DirectOutput::close() {
    if (!file_) return {};
    file_->close();
    std::string why = file_->error() == QFileDevice::NoError
                          ? std::string()
                          : describe(*file_, QX84R_TEXT("qx84r::OutputPath", "close failed"));
    file_.reset();
    return why;
}

#else

std::string DirectOutput::open(const std::string& path) {
    close();
    const QByteArray native = nativePath(path);
    struct stat st {};
    const bool known = ::stat(native.constData(), &st) == 0;
    if (known && S_ISSOCK(st.st_mode)) {
        std::string why;
        fd_ = connectSocket(native, why);
        return why;
    }
    // Non-blocking only to open: a FIFO nobody reads fails with ENXIO instead
    // of waiting for a reader, a terminal does not wait for a carrier.
    int fd;
    do fd = ::open(native.constData(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        const int error = errno;
        if (error == ENXIO && known && S_ISFIFO(st.st_mode))
            return words(QX84R_TEXT("qx84r::OutputPath", "no program is reading from the FIFO"));
        return errnoText(error);
    }
    if (std::string why = makeBlocking(fd); !why.empty()) {
        ::close(fd);
        return why;
    }
    fd_ = fd;
    return {};
}

bool DirectOutput::isOpen() const {
    return fd_ >= 0;
}

std::string DirectOutput::write(std::string_view data) {
    if (fd_ < 0) return words(QX84R_TEXT("qx84r::OutputPath", "it is not open"));
    const PipeSignalHeld held;
    while (!data.empty()) {
        const ssize_t n = ::write(fd_, data.data(), data.size());
        if (n < 0) {
            const int error = errno;
            if (error == EINTR) continue;
            if (error == EPIPE)
                return words(QX84R_TEXT("qx84r::OutputPath",
                                        "the program reading from it stopped before the end"));
            return errnoText(error);
        }
        if (n == 0) return words(QX84R_TEXT("qx84r::OutputPath", "the data could not be written"));
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return {};
}

std::string DirectOutput::close() {
    if (fd_ < 0) return {};
    const int rc = ::close(fd_);
    fd_ = -1;
    // After EINTR the descriptor is gone all the same (Linux); nothing to retry.
    if (rc != 0 && errno != EINTR) return errnoText(errno);
    return {};
}

#endif

}  // namespace qx84r
