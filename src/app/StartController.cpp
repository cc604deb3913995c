/*
 * Settles what the window starts with: picks the inventory's path, loads and checks the file, and
 * copies its entries into a StartController. A failure handled here fills problem with a full
 * sentence and reason with a few words, then returns at once with whatever was gathered so far. A
 * default inventory that is absent while no controller was asked for sets the reason alone.
 */
#include "app/StartController.h"

#include <QCoreApplication>
#include <QFileInfo>

#include "fleet/Inventory.h"
#include "fleet/InventoryRule.h"
#include "io/InventoryPath.h"
#include "io/PortIdentity.h"
#include "io/QtText.h"

namespace qx84r {

namespace {
// The context of these sentences in the translations.
struct StartText {
    Q_DECLARE_TR_FUNCTIONS(qx84r::StartController)
};
}  // namespace

StartController startController(const QString& inventoryFile, const QString& name) {
    StartController start;
    const InventoryPath::Choice choice = InventoryPath::choose(toStdString(inventoryFile));
    const QString advice =
        name.isEmpty() ? QString() : StartText::tr(". Choose a port and press Connect");
    // A path from anywhere but the default place skips this test and goes on to the load below.
    if (choice.origin == "default" && !InventoryPath::exists(choice.path)) {
        if (!name.isEmpty()) {
            // The sentence qx84rctl says, as a status line begins it.
            QString missing = toQString(InventoryPath::missingDefault(choice.path));
            if (!missing.isEmpty()) missing[0] = missing[0].toUpper();
            start.problem = missing + advice;
        }
        start.reason = StartText::tr("no inventory");
        return start;
    }
    fleet::Inventory inventory;
    try {
        // The rule qx84rctl keeps: also a bad URL, a port given twice, none at all.
        inventory = fleet::loadCheckedInventory(choice.path, portNamedTwice);
    } catch (const fleet::InventoryError& e) {
        // "could not read the inventory PATH: ..." says it already.
        QString what = toQString(e.what());
        if (e.kind() == fleet::InventoryError::Kind::Unread)
            what[0] = what[0].toUpper();
        else
            what = StartText::tr("The inventory was not read: %1").arg(what);
        start.problem = what + advice;
        start.reason = StartText::tr("the inventory was not read");
        return start;
    }
    for (const fleet::InventoryEntry& e : inventory.controllers) {
        start.controllers.push_back({toQString(e.port), {}, toQString(e.name)});
        // goldenFiles can be shorter than controllers, so the two share no indexes; an entry
        // carries its own name and port.
        if (!e.golden.empty())
            start.goldenFiles.push_back({toQString(e.name), toQString(e.port),
                                         QFileInfo(toQString(e.golden)).absoluteFilePath(),
                                         e.ignore});
    }
    if (name.isEmpty()) return start;
    if (const fleet::InventoryEntry* e = inventory.find(toStdString(name))) {
        start.port = toQString(e->port);
        return start;
    }
    // The controllers are already listed, so the port box can be filled although the name was not
    // found. One arg() call fills all four places, so a "%1" inside a name or path is not taken
    // for a placeholder.
    start.problem = StartText::tr("No controller \"%1\" in %2; it has %3%4")
                        .arg(name, toQString(inventory.path), toQString(inventory.names()), advice);
    start.reason = StartText::tr("no controller %1 in the inventory").arg(name);
    return start;
}

}  // namespace qx84r
