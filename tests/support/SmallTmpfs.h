// A small tmpfs mounted on a fresh temporary folder for one test, to see how
// saves behave on a full disk. Unmounted and removed when the object goes,
// also when the test fails half-way. Header-only, plain C++ and Linux: usable
// from GoogleTest and Qt Test binaries alike.
//
// Mounting needs root. When the mount cannot be made, mounted() is false and
// whyNot() says why, for the test to skip itself with:
//
//     SmallTmpfs fs(64 * 1024);
//     if (!fs.mounted()) GTEST_SKIP() << fs.whyNot();    // or QSKIP(...)
#pragma once

#include <errno.h>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "TempDir.h"

namespace qx84r::test {

class SmallTmpfs {
public:
    // `bytes` is rounded up to whole pages by the kernel.
    explicit SmallTmpfs(unsigned long bytes) {
        if (::geteuid() != 0) {
            why_ = "mounting a small tmpfs needs root (running as uid " +
                   std::to_string(::geteuid()) + ")";
            return;
        }
        try {
            mountPoint_.emplace("qx84r-tmpfs");
        } catch (const std::runtime_error& e) {
            why_ = std::string("no mount point: ") + e.what();
            return;
        }
        path_ = mountPoint_->path();
        const std::string options = "size=" + std::to_string(bytes) + ",mode=0755";
        if (::mount("tmpfs", path_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV | MS_NOEXEC,
                    options.c_str()) != 0) {
            why_ = "could not mount a tmpfs (" + options + ") on " + path_ + ": " +
                   std::strerror(errno);
            mountPoint_.reset();
            path_.clear();
            return;
        }
        mounted_ = true;
    }

    // Unmounts; the mount point then goes with mountPoint_.
    ~SmallTmpfs() {
        if (mounted_ && ::umount2(path_.c_str(), 0) != 0)
            ::umount2(path_.c_str(), MNT_DETACH);  // still in use: let it go once released
    }

    SmallTmpfs(const SmallTmpfs&) = delete;
    SmallTmpfs& operator=(const SmallTmpfs&) = delete;

    bool mounted() const { return mounted_; }
    const std::string& whyNot() const { return why_; }
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

    // Bytes an unprivileged write may still take.
    unsigned long long freeBytes() const {
        struct statvfs s {};
        if (::statvfs(path_.c_str(), &s) != 0) return 0;
        return static_cast<unsigned long long>(s.f_bavail) * s.f_frsize;
    }

    // Takes every free byte with the file `name`; true once the file system
    // has no space left. The file stays until the mount goes.
    bool fill(const std::string& name = "filler") const {
        const int fd = ::open(file(name).c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        if (fd < 0) return false;
        const std::vector<char> block(4096, 'f');
        bool full = false;
        for (;;) {
            const ssize_t n = ::write(fd, block.data(), block.size());
            if (n > 0) continue;
            if (n < 0 && errno == EINTR) continue;
            full = n < 0 && errno == ENOSPC;
            break;
        }
        ::close(fd);
        return full && freeBytes() == 0;
    }

private:
    std::optional<TempDir> mountPoint_;
    std::string path_;
    std::string why_;
    bool mounted_ = false;
};

}  // namespace qx84r::test
