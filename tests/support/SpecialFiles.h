// Targets that are not regular files, for the tests of saving to them: a FIFO
// with a reader that collects what arrives, a listening socket, a null
// device of the test's own. Header-only, plain C++ and POSIX; usable from
// GoogleTest and Qt Test binaries alike.
#pragma once

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>

namespace qx84r::test {

// The file type bits of what `path` names (S_IFIFO, S_IFCHR, S_IFLNK...),
// after symbolic links unless `followLinks` is false; 0 when nothing is there.
inline mode_t fileType(const std::string& path, bool followLinks = true) {
    struct stat st {};
    const int rc = followLinks ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st);
    return rc == 0 ? (st.st_mode & S_IFMT) : 0;
}

// Collects on a thread what arrives through a descriptor until the writer
// closes its end, each piece as it comes.
class Collector {
public:
    Collector() = default;
    ~Collector() { stop(); }
    Collector(const Collector&) = delete;
    Collector& operator=(const Collector&) = delete;

    // Everything once the writer has closed its end; nullopt when it has not
    // within `bound`.
    std::optional<std::string> all(std::chrono::milliseconds bound = std::chrono::seconds(20)) {
        std::unique_lock lock(mutex_);
        if (!changed_.wait_for(lock, bound, [this] { return ended_; })) return std::nullopt;
        return data_;
    }

    // What has arrived once it holds at least `bytes` (or the writer has
    // closed), or what there is after `bound`.
    std::string atLeast(std::size_t bytes,
                        std::chrono::milliseconds bound = std::chrono::seconds(20)) {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, bound, [&] { return ended_ || data_.size() >= bytes; });
        return data_;
    }

    // Stops reading and closes the reading end: a writer now finds nobody.
    void stop() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

protected:
    // Reads `fd` (non-blocking) on a thread from now on; takes it over.
    void collect(int fd) {
        fd_ = fd;
        thread_ = std::thread([this] {
            char buffer[4096];
            while (!stop_) {
                pollfd p{fd_, POLLIN, 0};
                if (::poll(&p, 1, 20) <= 0) continue;  // also a writer not there yet
                const ssize_t n = ::read(fd_, buffer, sizeof buffer);
                if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
                std::lock_guard lock(mutex_);
                if (n > 0) {
                    data_.append(buffer, static_cast<std::size_t>(n));
                } else {
                    ended_ = true;
                }
                changed_.notify_all();
                if (ended_) return;
            }
        });
    }

private:
    int fd_ = -1;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::condition_variable changed_;
    std::string data_;
    bool ended_ = false;
};

// A FIFO at `path` (made when it is not there yet) with a reader already on
// it, so that a writer that does not wait for one finds it.
class FifoReader : public Collector {
public:
    explicit FifoReader(const std::string& path) {
        if (fileType(path) != S_IFIFO && ::mkfifo(path.c_str(), 0600) != 0)
            throw std::runtime_error("could not make the FIFO " + path + ": " +
                                     std::strerror(errno));
        // Opened without waiting for a writer; poll() tells no hang-up until
        // a writer has come and gone.
        const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            throw std::runtime_error("could not open the FIFO " + path + ": " +
                                     std::strerror(errno));
        collect(fd);
    }
};

// A Unix stream socket listening at `path`; it takes one connection and
// collects what the peer sends until it closes.
class SocketReader : public Collector {
public:
    explicit SocketReader(const std::string& path) {
        listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        if (listener_ < 0 || path.size() >= sizeof address.sun_path)
            throw std::runtime_error("no socket for " + path);
        std::memcpy(address.sun_path, path.c_str(), path.size());
        if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(listener_, 4) != 0)
            throw std::runtime_error("could not listen at " + path + ": " + std::strerror(errno));
        acceptor_ = std::thread([this] {
            pollfd p{listener_, POLLIN, 0};
            while (!done_ && ::poll(&p, 1, 20) <= 0) {
            }
            if (done_) return;
            const int peer = ::accept4(listener_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (peer >= 0) collect(peer);
        });
    }
    ~SocketReader() {
        done_ = true;
        if (acceptor_.joinable()) acceptor_.join();
        stop();
        ::close(listener_);
    }

private:
    int listener_ = -1;
    std::atomic<bool> done_{false};
    std::thread acceptor_;
};

// A character device at `path` that takes and drops what is written, as
// /dev/null does (the same device), so that a test that goes wrong replaces
// its own node rather than the system's. False when it cannot be made (not
// root, or devices are not allowed here).
inline bool makeNullDevice(const std::string& path) {
    if (::mknod(path.c_str(), S_IFCHR | 0666, ::makedev(1, 3)) != 0) return false;
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) {
        ::unlink(path.c_str());
        return false;
    }
    ::close(fd);
    return true;
}

}  // namespace qx84r::test
