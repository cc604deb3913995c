// qx84rctl inventory check [FILE]: the inventory read and checked as check
// and backup check it, without a port opened: for a commit hook or the CI
// of a site's configuration.
#include "cli/Failure.h"
#include "cli/Fleet.h"
#include "cli/Output.h"
#include "cli/commands/Commands.h"
#include "report/Json.h"

namespace qx84r::cli {

int runInventory(const Request& request, const RunContext& /*context*/) {
    const fleet::Inventory inventory = loadRunInventory(request.inventory);
    std::size_t golden = 0;
    for (const fleet::InventoryEntry& e : inventory.controllers)
        if (e.goldenTable) ++golden;
    if (request.json) {
        report::Json list = report::Json::array();
        for (const fleet::InventoryEntry& e : inventory.controllers)
            list.push_back(
                {{"name", e.name},
                 {"port", e.port},
                 {"golden", e.golden.empty() ? report::Json(nullptr) : report::Json(e.golden)}});
        writeStdout(report::documentText(
            report::Json{{"inventory", inventory.path}, {"ok", true}, {"controllers", list}}));
        return kSuccess;
    }
    printLines({inventory.path + ": ok, " +
                countOf(inventory.controllers.size(), "controller", "controllers") + ", " +
                std::to_string(golden) + " with a golden file"});
    return kSuccess;
}

}  // namespace qx84r::cli
