#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include "cli/Descriptors.h"

namespace qx84r::cli {

void raiseOpenFileLimit() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == limit.rlim_max) return;
    rlimit raised = limit;
    raised.rlim_cur = limit.rlim_max;
    if (::setrlimit(RLIMIT_NOFILE, &raised) == 0) return;
#ifdef OPEN_MAX
    // macOS refuses an unlimited soft limit; OPEN_MAX is what it takes.
    if (limit.rlim_max == RLIM_INFINITY && limit.rlim_cur < OPEN_MAX) {
        raised.rlim_cur = OPEN_MAX;
        (void)::setrlimit(RLIMIT_NOFILE, &raised);
    }
#endif
}

namespace {

std::size_t openDescriptors(std::size_t limit) {
    // The system's list of this process's descriptors, less the one reading it.
    for (const char* folder : {"/proc/self/fd", "/dev/fd"}) {
        if (DIR* dir = ::opendir(folder)) {
            std::size_t n = 0;
            while (const dirent* entry = ::readdir(dir))
                if (entry->d_name[0] != '.') ++n;
            ::closedir(dir);
            if (n > 0) return n - 1;
        }
    }
    std::size_t n = 0;  // else ask each (the limit is small here)
    for (std::size_t fd = 0; fd < limit; ++fd)
        if (::fcntl(int(fd), F_GETFD) != -1) ++n;
    return n;
}

}  // namespace

std::optional<DescriptorRoom> descriptorRoom(std::size_t reads) {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return std::nullopt;
    const std::size_t soft = std::size_t(limit.rlim_cur);
    // However many are open: far more than any run opens besides its reads.
    if (soft > 4096 && soft / 2 > reads * kDescriptorsPerRead + kDescriptorReserve)
        return std::nullopt;
    return DescriptorRoom{soft, openDescriptors(soft)};
}

}  // namespace qx84r::cli
