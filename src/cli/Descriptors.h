// The limit of open files, and how many controllers a backup or check can
// read at once within it. Each read at once holds its port (or socket), the
// port's lock file and its thread's event wake-up: three descriptors,
// counted on a running backup. Platform code: Descriptors_posix.cpp,
// Descriptors_win.cpp (Windows has no such limit that a read reaches).
#pragma once

#include <cstddef>
#include <optional>

namespace qx84r::cli {

inline constexpr std::size_t kDescriptorsPerRead = 3;
// Kept free for what the run opens besides its reads: files saved, the
// history, the journal, the metrics, name look-ups.
inline constexpr std::size_t kDescriptorReserve = 32;

// Raises this process's soft limit of open files to its hard limit. Quietly
// leaves it where the system refuses.
void raiseOpenFileLimit();

struct DescriptorRoom {
    std::size_t limit = 0;  // the soft limit
    std::size_t inUse = 0;  // open now
};

// The limit and the descriptors open now; nullopt where there is no limit
// to keep to, or the limit is so high that `reads` reads fit whatever is open.
std::optional<DescriptorRoom> descriptorRoom(std::size_t reads);

// How many of `wanted` reads at once fit in `room`, with the reserve kept.
inline std::size_t readsThatFit(const DescriptorRoom& room, std::size_t wanted) {
    const std::size_t taken = room.inUse + kDescriptorReserve;
    if (room.limit <= taken) return 0;
    const std::size_t fit = (room.limit - taken) / kDescriptorsPerRead;
    return fit < wanted ? fit : wanted;
}

}  // namespace qx84r::cli
