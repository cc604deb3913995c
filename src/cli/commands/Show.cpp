// qx84rctl show: a parameter file as an aligned table.
#include <algorithm>
#include <cstdio>

#include "cli/Output.h"
#include "cli/TableFiles.h"
#include "cli/commands/Commands.h"
#include "report/JsonReport.h"

namespace qx84r::cli {

// The JSON form carries the file's name; the table form does not, so history can use showTable for
// a stored version.
int runShow(const Request& request, const RunContext& /*context*/) {
    const ChannelTable table = loadTable(request.files.at(0));
    if (request.json) {
        writeStdout(report::showDocument(request.files.at(0), table));
        return kSuccess;
    }
    return showTable(table);
}

int showTable(const ChannelTable& table) {
    // Column 0: row captions; then the eleven columns in table order.
    std::vector<std::vector<std::string>> rows;
    // The empty first heading stands above the row captions and keeps the header as long as the
    // other rows.
    std::vector<std::string> head{""};
    for (ParameterField f : kAllFields) head.emplace_back(fieldLabel(f));
    rows.push_back(head);
    for (int ch = 0; ch < kChannelCount; ++ch) {
        std::vector<std::string> row{rowCaption(ch)};
        for (ParameterField f : kAllFields) row.push_back(table.cell(f, ch));
        rows.push_back(row);
    }
    // Each row has one caption plus one cell per field, so the header's length fits them all and
    // width[i] stays in range.
    std::vector<size_t> width(rows.front().size(), 0);
    for (const auto& row : rows)
        for (size_t i = 0; i < row.size(); ++i) width[i] = std::max(width[i], row[i].size());

    std::printf("Speed unit: %s\n", std::string(unitName(table.speedUnit())).c_str());
    for (const auto& row : rows) {
        std::string line;
        for (size_t i = 0; i < row.size(); ++i) {
            if (i) line += "  ";
            line += row[i];
            // In a column of width 5, "12" gets three spaces, and two more come before the next
            // cell.
            line.append(width[i] - row[i].size(), ' ');
        }
        // For a line of spaces only, npos + 1 wraps to 0 and the whole line is erased.
        line.erase(line.find_last_not_of(' ') + 1);
        std::printf("%s\n", line.c_str());
    }
    // The printf results are not looked at; this call flushes and reports output that failed.
    finishStdout();
    return kSuccess;
}

}  // namespace qx84r::cli
