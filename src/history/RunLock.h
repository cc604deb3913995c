// A hold on a history for one backup run: an exclusive lock on a file that
// the operating system lets go when the process ends, however it ends (no
// stale lock after a crash or kill -9). flock() on POSIX, a file opened
// without sharing on Windows.
#pragma once

#include <string>

namespace qx84r::history {

class RunLock {
public:
    enum class Result { Held, Busy, Failed };

    RunLock() = default;
    RunLock(RunLock&& other) noexcept;
    RunLock& operator=(RunLock&& other) noexcept;
    RunLock(const RunLock&) = delete;
    RunLock& operator=(const RunLock&) = delete;
    ~RunLock();

    // Takes the lock on `path` (made when missing) without waiting: Held,
    // Busy when another holder has it, or Failed with the reason in `error`.
    Result take(const std::string& path, std::string& error);

private:
    void release();
#ifdef _WIN32
    void* handle_ = nullptr;
#else
    int fd_ = -1;
#endif
};

}  // namespace qx84r::history
