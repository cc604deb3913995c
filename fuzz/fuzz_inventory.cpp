// Any text as an inventory, held to the whole rule the programs keep: it is
// read or refused with an InventoryError that names the file, never
// anything else; what is read holds plain, distinct names, a port for each
// (a URL well-formed, none given twice), timeouts within their bounds,
// fields ignored once each, and a checked table for every golden file it
// names. Two ports are one here when they are the same text.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fleet/Inventory.h"
#include "fleet/InventoryRule.h"
#include "link/PortUrl.h"
#include "protocol/Link.h"

namespace fleet = qx84r::fleet;

namespace {

std::string folder;

}  // namespace

// A folder with one golden file the inputs can name ("g.txt"), whatever its
// unit; the seeds do.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    char name[] = "/tmp/qx84r-fuzz-inventory-XXXXXX";
    if (!mkdtemp(name)) std::abort();
    folder = name;
    std::filesystem::copy_file(QX84R_FUZZ_GOLDEN, folder + "/g.txt");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = folder + "/controllers.toml";
    {
        std::ofstream file(path, std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(data), std::streamsize(size));
    }
    const auto sameText = [](const std::vector<std::string>& ports)
        -> std::optional<std::pair<std::size_t, std::size_t>> {
        for (std::size_t later = 1; later < ports.size(); ++later)
            for (std::size_t first = 0; first < later; ++first)
                if (ports[first] == ports[later]) return std::pair{first, later};
        return std::nullopt;
    };
    fleet::Inventory inventory;
    try {
        inventory = fleet::loadCheckedInventory(path, sameText);
    } catch (const fleet::InventoryError& e) {
        if (std::string_view(e.what()).rfind(path, 0) != 0) std::abort();
        return 0;
    }
    std::set<std::string> names, ports;
    for (const fleet::InventoryEntry& entry : inventory.controllers) {
        if (!fleet::isPlainName(entry.name) || !names.insert(entry.name).second) std::abort();
        if (entry.port.empty() || entry.line <= 0 || entry.portLine <= 0) std::abort();
        if (!ports.insert(entry.port).second) std::abort();
        if (qx84r::isPortUrl(entry.port)) qx84r::parsePortUrl(entry.port);  // must not throw
        if (entry.timeout && (entry.timeout->count() < qx84r::kMinReplyTimeoutMs ||
                              entry.timeout->count() > qx84r::kMaxReplyTimeoutMs))
            std::abort();
        if (entry.golden.empty() == entry.goldenTable.has_value()) std::abort();
        std::set<qx84r::ParameterField> fields(entry.ignore.begin(), entry.ignore.end());
        if (fields.size() != entry.ignore.size()) std::abort();
        if (inventory.find(entry.name) != &entry) std::abort();
    }
    return 0;
}
