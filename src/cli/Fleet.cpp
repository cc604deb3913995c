/*
 * Settles which controllers an inventory run talks to and looks after its metrics file. The
 * inventory is loaded and checked whole, the names given narrow it, and each entry becomes the
 * target a backup reads; a fault on that path ends as a Failure with kBadInput. For metrics, the
 * earlier samples have to be read before the file is written, since writing replaces it. The text
 * that comes back from the write then decides, together with the run's own code, how the run ends.
 */
#include "Fleet.h"

#include <QFile>
#include <cstdio>
#include <set>

#include "Failure.h"
#include "io/InventoryPath.h"
#include "io/OutputPath.h"
#include "io/PortUrl.h"
#include "io/QtText.h"
#include "protocol/Link.h"

namespace qx84r::cli {

namespace {

// No metrics file of ours comes near this; a larger one is not read back.
constexpr qint64 kMaxMetricsRead = 4 * 1024 * 1024;

std::string at(const fleet::Inventory& inventory, int line, const std::string& name,
               const char* key) {
    return inventory.path + ":" + std::to_string(line) + ": controllers." + name + "." + key + ": ";
}

}  // namespace

fleet::Inventory loadRunInventory(const std::string& given) {
    const InventoryPath::Choice choice = InventoryPath::choose(given);
    // Only the default place gets this hint; a missing file that was named explicitly goes on to
    // loadInventory().
    if (choice.origin == "default" && !InventoryPath::exists(choice.path))
        throwFailure(kBadInput, "no inventory: " + choice.path +
                                    " does not exist; give --inventory FILE or set "
                                    "QX84R_INVENTORY");
    fleet::Inventory inventory;
    try {
        inventory = fleet::loadInventory(choice.path);
    } catch (const fleet::InventoryError& e) {
        throwFailure(kBadInput, std::string(e.what()) + "; nothing was sent");
    }
    if (inventory.controllers.empty())
        throwFailure(kBadInput, inventory.path +
                                    ": no controllers; add a [controllers.NAME] table with "
                                    "port = ... for each");
    // Local port names are skipped. For a URL parsePortUrl() is called only for the LinkError it
    // throws, so a malformed one is told with its line instead of failing later at opening.
    for (const fleet::InventoryEntry& e : inventory.controllers) {
        if (!isPortUrl(e.port)) continue;
        try {
            parsePortUrl(e.port);
        } catch (const LinkError& error) {
            throwFailure(kBadInput, at(inventory, e.portLine, e.name, "port") + error.what() +
                                        "; nothing was sent");
        }
    }
    // The targets keep the order of inventory.controllers, so the two indexes samePortTwice()
    // returns also find the entries here. All controllers are compared, so a shared port stops the
    // run even when only one of the two is named.
    std::vector<BackupTarget> all;
    for (const fleet::InventoryEntry& e : inventory.controllers) all.push_back(targetOf(e));
    if (const auto twice = samePortTwice(all)) {
        const fleet::InventoryEntry& first = inventory.controllers[twice->first];
        const fleet::InventoryEntry& again = inventory.controllers[twice->second];
        throwFailure(kBadInput, at(inventory, again.portLine, again.name, "port") + "\"" +
                                    again.port + "\" is the port of " + first.name + " (line " +
                                    std::to_string(first.portLine) +
                                    "); give each controller's port once; nothing was sent");
    }
    return inventory;
}

std::vector<fleet::InventoryEntry> chooseControllers(const fleet::Inventory& inventory,
                                                     const std::vector<std::string>& names) {
    // No names means all controllers. Otherwise the result follows the order of the names given,
    // not that of the file.
    if (names.empty()) return inventory.controllers;
    std::vector<fleet::InventoryEntry> chosen;
    std::set<std::string> seen;
    for (const std::string& name : names) {
        const fleet::InventoryEntry* entry = inventory.find(name);
        if (entry == nullptr)
            throwFailure(kBadInput, "no controller \"" + name + "\" in " + inventory.path +
                                        "; it has " + inventory.names());
        // insert() reports false in its second member when the name is already in the set.
        if (!seen.insert(name).second)
            throwFailure(kBadInput, "the name \"" + name + "\" is given twice");
        chosen.push_back(*entry);
    }
    return chosen;
}

BackupTarget targetOf(const fleet::InventoryEntry& entry) {
    return {entry.name, entry.port, entry.unit, entry.timeout};
}

// The kind is tested first, so a pipe or device given as the metrics path is not even opened.
// Without a readable regular file the map is empty, as on a first run.
std::map<std::string, double> previousSamples(const std::string& path, const std::string& metric) {
    QFile file(toQString(path));
    // Only a regular file holds an earlier run's values.
    if (OutputPath::kindOf(path) != OutputPath::Kind::Regular || !file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray text = file.read(kMaxMetricsRead);
    return fleet::samplesByController(
        std::string_view(text.constData(), static_cast<std::size_t>(text.size())), metric);
}

std::string writeMetrics(const std::string& path, const std::vector<fleet::Gauge>& gauges) {
    // save() returns an empty reason on success, and that emptiness is passed on as "no problem".
    const std::string why = OutputPath::save(path, fleet::exposition(gauges));
    return why.empty() ? std::string() : "could not write the metrics to " + path + ": " + why;
}

// Codes 0 and 3 become 1 by throwing, so the message is printed where the Failure is caught.
// kDrift shares the value 3, so a check that found drift and could not write its metrics also ends
// with 1. Any other code is kept, and the problem is printed here in the same form; stdout is
// flushed first so the results come out before it.
int withMetricsProblem(int code, const std::string& problem) {
    if (problem.empty()) return code;
    if (code == kSuccess || code == kCellsDiffer) throwFailure(kDeviceFailure, problem);
    std::fflush(stdout);
    std::fprintf(stderr, "%s: %s\n", kProgram, problem.c_str());
    return code;
}

}  // namespace qx84r::cli
