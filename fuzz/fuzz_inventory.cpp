// Any text as an inventory: it is read or refused with an InventoryError
// that names the file, never anything else; what is read holds plain,
// distinct names, a port for each, timeouts within their bounds, fields
// ignored once each, and a checked table for every golden file it names.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <string_view>

#include "fleet/Inventory.h"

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
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::string path = folder + "/controllers.toml";
    fleet::Inventory inventory;
    try {
        inventory = fleet::parseInventory(text, path);
    } catch (const fleet::InventoryError& e) {
        if (std::string_view(e.what()).rfind(path, 0) != 0) std::abort();
        return 0;
    }
    std::set<std::string> names;
    for (const fleet::InventoryEntry& entry : inventory.controllers) {
        if (!fleet::isPlainName(entry.name) || !names.insert(entry.name).second) std::abort();
        if (entry.port.empty() || entry.line <= 0 || entry.portLine <= 0) std::abort();
        if (entry.timeout && (entry.timeout->count() < fleet::kMinTimeoutMs ||
                              entry.timeout->count() > fleet::kMaxTimeoutMs))
            std::abort();
        if (entry.golden.empty() == entry.goldenTable.has_value()) std::abort();
        std::set<qx84r::ParameterField> fields(entry.ignore.begin(), entry.ignore.end());
        if (fields.size() != entry.ignore.size()) std::abort();
        if (inventory.find(entry.name) != &entry) std::abort();
    }
    return 0;
}
