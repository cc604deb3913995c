/*
 * Takes, moves and gives up an exclusive hold on a lock file, through a handle on Windows and a
 * descriptor on POSIX. Either way the object owns at most one open file, and closing it ends the
 * hold. The file itself stays on disk after release, so its presence says nothing about whether it
 * is held.
 */
#include "history/RunLock.h"

#include <utility>

#ifdef _WIN32
#include <windows.h>

#include <system_error>

#include "files/FileText.h"
#else
#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstring>
#endif

namespace qx84r::history {

#ifdef _WIN32

RunLock::RunLock(RunLock&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}

RunLock& RunLock::operator=(RunLock&& other) noexcept {
    if (this != &other) {
        release();
        handle_ = std::exchange(other.handle_, nullptr);
    }
    return *this;
}

RunLock::Result RunLock::take(const std::string& path, std::string& error) {
    release();
    const std::wstring wide = pathFromUtf8(path).wstring();
    // No sharing: a second open fails with a sharing violation until this
    // handle is closed, which Windows does at the latest when the process ends.
    HANDLE h = ::CreateFileW(wide.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    // Failure is INVALID_HANDLE_VALUE, not null, so it must not reach handle_, where null alone
    // means nothing is held.
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD code = ::GetLastError();
        if (code == ERROR_SHARING_VIOLATION || code == ERROR_LOCK_VIOLATION) return Result::Busy;
        error = "could not make the lock file " + path + ": " +
                std::system_category().message(static_cast<int>(code));
        return Result::Failed;
    }
    handle_ = h;
    return Result::Held;
}

void RunLock::release() {
    if (handle_ != nullptr) ::CloseHandle(static_cast<HANDLE>(handle_));
    handle_ = nullptr;
}

#else

RunLock::RunLock(RunLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

RunLock& RunLock::operator=(RunLock&& other) noexcept {
    if (this != &other) {
        release();
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

RunLock::Result RunLock::take(const std::string& path, std::string& error) {
    // Let go first, so that taking the same path again does not meet this object's own lock as
    // Busy; after Busy or Failed nothing is held.
    release();
    // Close-on-exec matters because a flock belongs to the open file: a program started from here
    // would otherwise inherit it and could keep the lock alive.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        error = "could not make the lock file " + path + ": " + std::strerror(errno);
        return Result::Failed;
    }
    int rc;
    do {
        rc = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        // Saved before close, which may overwrite errno.
        const int code = errno;
        ::close(fd);
        if (code == EWOULDBLOCK) return Result::Busy;
        error = "could not lock " + path + ": " + std::strerror(code);
        return Result::Failed;
    }
    fd_ = fd;
    return Result::Held;
}

void RunLock::release() {
    if (fd_ >= 0) ::close(fd_);  // closing the last descriptor lets the lock go
    fd_ = -1;
}

#endif

RunLock::~RunLock() {
    release();
}

}  // namespace qx84r::history
