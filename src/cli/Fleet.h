// What check and backup --inventory share: the inventory of the run, loaded
// and checked before anything is sent, the controllers chosen from it, and
// the metrics file for monitoring.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "cli/BackupEngine.h"
#include "fleet/Inventory.h"
#include "fleet/Metrics.h"

namespace qx84r::cli {

// The inventory at --inventory FILE (`given`), $QX84R_INVENTORY or the
// default place, held to the rule the window keeps too
// (fleet/InventoryRule.h). Throws a Failure (exit 2) naming the file, the
// line and the key.
fleet::Inventory loadRunInventory(const std::string& given);

// The controllers named (all, in the order of the file, when none is), of
// those the ones that carry every tag of `tags` (--tag). Throws a Failure
// (exit 2) for a name the inventory does not have or one given twice, a tag
// no controller has or one given twice, a named controller without a tag
// given, and a choice that leaves no controller.
std::vector<fleet::InventoryEntry> chooseControllers(const fleet::Inventory& inventory,
                                                     const std::vector<std::string>& names,
                                                     const std::vector<std::string>& tags = {});

// The controller as backupAll() reads it: its port, unit and timeout.
BackupTarget targetOf(const fleet::InventoryEntry& entry);

// The series check and backup share, empty: one HELP text per name in one
// place (the node exporter refuses a name whose files give two).
fleet::Gauge upGauge();
fleet::Gauge readSecondsGauge();

// What a run of check or backup tells the metrics file.
struct RunMetrics {
    const char* command = "";          // "check" or "backup": the command label
    std::vector<fleet::Gauge> gauges;  // the controllers the run finished
    // The controllers the file is to hold, in order: a controller that has
    // no sample of its own in a family keeps the one the file held before
    // (one the run did not read, or did not finish).
    std::vector<std::string> controllers;
    // Also keep every other controller the file held before (NAME=PORT
    // runs, which know no inventory to tell which are gone).
    bool keepEveryEarlier = false;
    bool succeeded = false;                 // qx84r_run_success
    std::optional<bool> historyRecorded{};  // qx84r_run_history_recorded, with --history
    // With --push: qx84r_run_push_success, and the Unix time of this run's
    // good push (nullopt keeps the time FILE held).
    std::optional<bool> pushed{};
    std::optional<double> pushedAt{};
};

// Replaces the metrics file whole (io/OutputPath: a temporary file beside it,
// then a rename), readable by all whatever the umask (the node exporter runs
// as another user), or prints the text for "-". Returns "" or "could not
// write the metrics to PATH: REASON".
std::string writeMetrics(const std::string& path, RunMetrics run);

// Tells `problem` (a metrics file that was not written) when there is one,
// and returns the exit status the run ends with: `code`, or 1 in place of 0
// and 3.
int withMetricsProblem(int code, const std::string& problem);

}  // namespace qx84r::cli
