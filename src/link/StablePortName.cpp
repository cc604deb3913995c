/*
 * Works backwards from the device: it is resolved to its real path, and a symlink in the folder is
 * a candidate when it resolves to that same path.
 */
#include "link/StablePortName.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <vector>

namespace qx84r {

std::string stablePortName(const std::string& device, const std::string& folder) {
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::path target = fs::canonical(device, error);
    if (error) return {};
    std::vector<std::string> links;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        // Kept apart from `error`, so that a dangling link is skipped and does not end the loop.
        std::error_code linkError;
        if (!it->is_symlink(linkError) || linkError) continue;
        const fs::path leadsTo = fs::canonical(it->path(), linkError);
        if (!linkError && leadsTo == target) links.push_back(it->path().string());
    }
    if (links.empty()) return {};
    return *std::min_element(links.begin(), links.end());
}

}  // namespace qx84r
