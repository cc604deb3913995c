/*
 * Finds the cells in which a controller's table departs from its golden file and words the result
 * of a check as one line. driftFrom() puts the golden table on the left and the read one on the
 * right, and checkLine() relies on those sides when it prints the value read followed by the
 * golden one. The line has a padded name, a status column and a detail that depends on the status.
 */
#include "fleet/Check.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace qx84r::fleet {

std::string_view statusName(CheckStatus status) {
    switch (status) {
        case CheckStatus::Ok:
            return "ok";
        case CheckStatus::Drift:
            return "drift";
        case CheckStatus::Failed:
            return "failed";
        case CheckStatus::NoGolden:
            return "no-golden";
    }
    // Reached only with a value that is none of the enumerators; it counts as a failure.
    return "failed";
}

std::vector<CellDifference> driftFrom(const ChannelTable& golden, const ChannelTable& read,
                                      const std::vector<ParameterField>& ignore) {
    std::vector<CellDifference> cells = differingCells(golden, read);
    // Ignored columns are taken out after the comparison, and the cells that remain keep their
    // order.
    std::erase_if(cells, [&](const CellDifference& d) {
        return std::find(ignore.begin(), ignore.end(), d.field) != ignore.end();
    });
    return cells;
}

std::string checkLine(const CheckResult& result, std::size_t nameWidth) {
    std::string line = result.name;
    // A name longer than nameWidth is not cut; it pushes the rest of its line to the right.
    if (line.size() < nameWidth) line.append(nameWidth - line.size(), ' ');
    line += "  ";
    // Pads the word to seven characters and adds two spaces: "ok" is followed by seven spaces,
    // "drift" by four. The comparison keeps the unsigned subtraction from wrapping for a longer
    // word.
    auto status = [&line](std::string_view word) {
        line += word;
        line.append(word.size() < 7 ? 7 - word.size() : 0, ' ');
        line += "  ";
    };
    switch (result.status) {
        case CheckStatus::Ok: {
            char time[32];
            std::snprintf(time, sizeof time, "%.1f s", result.seconds);
            status("ok");
            return line + time;
        }
        case CheckStatus::Drift: {
            status("drift");
            const std::size_t n = result.cells.size();
            line += std::to_string(n) + (n == 1 ? " cell: " : " cells: ");
            // With five drifted cells the first three are named and " and 2 more" follows; with
            // exactly three nothing is added.
            for (std::size_t i = 0; i < n && i < kCellsNamed; ++i) {
                const CellDifference& d = result.cells[i];
                if (i > 0) line += ", ";
                line += cellLabel(d.field, d.channel) + " " + d.right + " (golden " + d.left + ")";
            }
            if (n > kCellsNamed) line += " and " + std::to_string(n - kCellsNamed) + " more";
            return line;
        }
        case CheckStatus::Failed:
            status("failed");
            return line + result.error;
        // The text itself takes the place of the status column, so it is not padded.
        case CheckStatus::NoGolden:
            return line + "no golden file";
    }
    return line;
}

}  // namespace qx84r::fleet
