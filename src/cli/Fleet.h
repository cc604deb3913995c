// What check and backup --inventory share: the inventory of the run, loaded
// and checked before anything is sent, the controllers chosen from it, and
// the metrics file for monitoring.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "BackupEngine.h"
#include "fleet/Inventory.h"
#include "fleet/Metrics.h"

namespace qx84r::cli {

// The inventory at --inventory FILE (`given`), $QX84R_INVENTORY or the
// default place, read and checked: also every port (a malformed URL, two
// controllers on one port). Throws a Failure (exit 2) naming the file, the
// line and the key.
fleet::Inventory loadRunInventory(const std::string& given);

// The controllers named (all, in the order of the file, when none is).
// Throws a Failure (exit 2) for a name the inventory does not have or one
// given twice.
std::vector<fleet::InventoryEntry> chooseControllers(const fleet::Inventory& inventory,
                                                     const std::vector<std::string>& names);

// The controller as backupAll() reads it: its port, unit and timeout.
BackupTarget targetOf(const fleet::InventoryEntry& entry);

// The values of `metric` in the metrics file as it is now (nothing when
// there is none or it cannot be read).
std::map<std::string, double> previousSamples(const std::string& path, const std::string& metric);

// Replaces the metrics file whole (io/OutputPath: a temporary file beside it,
// then a rename). Returns "" or "could not write the metrics to PATH: REASON".
std::string writeMetrics(const std::string& path, const std::vector<fleet::Gauge>& gauges);

// Tells `problem` (a metrics file that was not written) when there is one,
// and returns the exit status the run ends with: `code`, or 1 in place of 0
// and 3.
int withMetricsProblem(int code, const std::string& problem);

}  // namespace qx84r::cli
