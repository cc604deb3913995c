// qx84rctl diff: the cells that differ between two parameter files.
#include "cli/Output.h"
#include "cli/TableFiles.h"
#include "cli/commands/Commands.h"
#include "report/JsonReport.h"
#include "table/TableDiff.h"

namespace qx84r::cli {

int runDiff(const Request& request, const RunContext& /*context*/) {
    const ChannelTable a = loadTable(request.files.at(0));
    const ChannelTable b = loadTable(request.files.at(1));
    if (request.json) {
        writeStdout(report::diffDocument(request.files.at(0), a, request.files.at(1), b));
        // The unit counts as a difference of its own, so two files with equal cells but different
        // units still end with kCellsDiffer, as in the text form below.
        return a.speedUnit() == b.speedUnit() && differingCells(a, b).empty() ? kSuccess
                                                                              : kCellsDiffer;
    }
    std::vector<std::string> lines;
    if (a.speedUnit() != b.speedUnit())
        lines.push_back("Speed unit: " + std::string(unitName(a.speedUnit())) + " -> " +
                        std::string(unitName(b.speedUnit())));
    const auto cells = differenceLines(a, b);
    lines.insert(lines.end(), cells.begin(), cells.end());
    printLines(lines);
    // Unit line and cell lines share one list, so it is empty only when neither differs, and the
    // exit code needs no second comparison.
    return lines.empty() ? kSuccess : kCellsDiffer;
}

}  // namespace qx84r::cli
