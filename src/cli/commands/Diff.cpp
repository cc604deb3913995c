// qx84rctl diff: the cells that differ between two parameter files.
#include "cli/Output.h"
#include "cli/TableFiles.h"
#include "cli/commands/Commands.h"
#include "report/JsonReport.h"
#include "table/TableDiff.h"

namespace qx84r::cli {

// Both files are loaded as arguments, so diffTables starts only once both tables exist and nothing
// is printed before that.
int runDiff(const Request& request, const RunContext& /*context*/) {
    return diffTables(request.files.at(0), loadTable(request.files.at(0)), request.files.at(1),
                      loadTable(request.files.at(1)), request.json);
}

// Shared with history, which passes two stored versions and their labels in place of files.
int diffTables(const std::string& nameA, const ChannelTable& a, const std::string& nameB,
               const ChannelTable& b, bool json) {
    if (json) {
        writeStdout(report::diffDocument(nameA, a, nameB, b));
        // A differing speed unit is enough for kCellsDiffer, even when no cell differs.
        return a.speedUnit() == b.speedUnit() && differingCells(a, b).empty() ? kSuccess
                                                                              : kCellsDiffer;
    }
    std::vector<std::string> lines;
    // The unit line goes into the same list as the cells, so a unit change alone also leaves it
    // non-empty and gives kCellsDiffer below.
    if (a.speedUnit() != b.speedUnit())
        lines.push_back("Speed unit: " + std::string(unitName(a.speedUnit())) + " -> " +
                        std::string(unitName(b.speedUnit())));
    const auto cells = differenceLines(a, b);
    lines.insert(lines.end(), cells.begin(), cells.end());
    printLines(lines);
    return lines.empty() ? kSuccess : kCellsDiffer;
}

}  // namespace qx84r::cli
