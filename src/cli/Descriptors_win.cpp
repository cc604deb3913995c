/*
 * Neither function does anything here: no limit is raised, and the room comes back as no figure at
 * all, whatever the number of reads.
 */
#include "cli/Descriptors.h"

namespace qx84r::cli {

void raiseOpenFileLimit() {}

std::optional<DescriptorRoom> descriptorRoom(std::size_t /*reads*/) {
    return std::nullopt;
}

}  // namespace qx84r::cli
