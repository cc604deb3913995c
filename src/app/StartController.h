// The inventory as the window takes it at start: its controllers for the
// port box, and the port of the one asked for with --controller.
#pragma once

#include <QString>
#include <vector>

#include "app/AppController.h"

namespace qx84r {

struct StartController {
    std::vector<PortChoice> controllers;  // in the order of the inventory
    std::vector<GoldenFile> goldenFiles;  // of those that have one
    QString port;                         // the port of `name`, when it is there
    // Why the inventory or the controller could not be had, or empty. A
    // missing inventory at the default place is no problem unless a
    // controller was asked for.
    QString problem;
    QString reason;  // the problem in a few words, for the connection panel
};

// The inventory at `inventoryFile` (empty: $QX84R_INVENTORY, else the
// default place), and the controller `name` in it (empty: none asked for).
StartController startController(const QString& inventoryFile, const QString& name);

}  // namespace qx84r
