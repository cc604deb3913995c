/*
 * Converts the grid to tab-separated text and prepares such text for pasting back.
 * tableAsTabText() writes a heading row and a caption before each channel's cells; parseTabText()
 * splits text into rows, dropHeadings() strips those additions, and blockDoesNotFit() measures
 * what is left. Headings should be dropped before measuring, as a full copied table is one row and
 * one column larger than the grid.
 */
#include "table/GridText.h"

#include <algorithm>

#include "table/Phrase.h"

namespace qx84r {

namespace {
std::vector<std::string> headingRow() {
    std::vector<std::string> row{std::string(kChannelHeading)};
    for (ParameterField f : kAllFields) row.emplace_back(columnHeader(f));
    return row;
}
}  // namespace

std::string tableAsTabText(const ChannelTable& table) {
    std::string text;
    auto addRow = [&text](const std::vector<std::string>& cells) {
        for (size_t i = 0; i < cells.size(); ++i) {
            if (i > 0) text += '\t';
            text += cells[i];
        }
        text += "\r\n";
    };
    addRow(headingRow());
    for (int ch = 0; ch < kChannelCount; ++ch) {
        std::vector<std::string> row{rowCaption(ch)};
        for (ParameterField f : kAllFields) row.push_back(table.cell(f, ch));
        addRow(row);
    }
    return text;
}

std::vector<std::vector<std::string>> parseTabText(std::string_view text) {
    std::vector<std::vector<std::string>> rows;
    // The loop ends when nothing follows the last newline, so a closing line break adds no row,
    // while an empty line in the middle gives a row with one empty cell.
    while (!text.empty()) {
        const size_t end = text.find('\n');
        // With no newline left, end is npos and substr() takes the whole remainder as the last
        // line.
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        // A tab at the end of a line ends the row (spreadsheets leave one
        // there); it does not add an empty cell that would blank the next one.
        if (!line.empty() && line.back() == '\t') line.remove_suffix(1);
        std::vector<std::string> row;
        for (;;) {
            const size_t tab = line.find('\t');
            // The cell is stored before looking for the end, so the text after the last tab is
            // kept too: "A", tab, tab, "B" gives "A", an empty cell and "B".
            row.emplace_back(line.substr(0, tab));
            if (tab == std::string_view::npos) break;
            line.remove_prefix(tab + 1);
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

std::string blockDoesNotFit(const std::vector<std::vector<std::string>>& rows, CellAt at) {
    size_t width = 0;
    // Rows may differ in length, so the widest one decides.
    for (const auto& row : rows) width = std::max(width, row.size());
    // at must be a valid cell, or the subtraction could go negative and turn into a huge size.
    // From channel 14 in Rate, column 6, there is room for 2 rows and 5 columns.
    const auto roomDown = static_cast<size_t>(kChannelCount - at.channel);
    const size_t roomRight = kAllFields.size() - static_cast<size_t>(fieldIndex(at.field));
    if (rows.size() <= roomDown && width <= roomRight) return {};
    auto block = [](size_t rowCount, size_t columnCount) {
        const std::string down = rowCount == 1 ? words(QX84R_TEXT("qx84r::GridText", "1 row"))
                                               : say(QX84R_TEXT("qx84r::GridText", "%1 rows"),
                                                     {std::to_string(rowCount)});
        const std::string across =
            columnCount == 1
                ? words(QX84R_TEXT("qx84r::GridText", "1 column"))
                : say(QX84R_TEXT("qx84r::GridText", "%1 columns"), {std::to_string(columnCount)});
        return say(QX84R_TEXT("qx84r::GridText", "%1 by %2"), {down, across});
    };
    return say(
        QX84R_TEXT("qx84r::GridText",
                   "Nothing was pasted: a block of %1 does not fit from %2, where the grid "
                   "has room for %3"),
        {block(rows.size(), width), cellLabel(at.field, at.channel), block(roomDown, roomRight)});
}

void dropHeadings(std::vector<std::vector<std::string>>& rows) {
    // The whole first row must match, so a block that merely begins with one familiar heading is
    // left alone.
    if (rows.empty() || rows.front() != headingRow()) return;
    rows.erase(rows.begin());
    // Keeps the channel passed to rowCaption() below within its range, as it throws beyond 15.
    if (rows.empty() || rows.size() > static_cast<size_t>(kChannelCount)) return;
    // All captions are checked before any is removed, so one mismatch leaves the first column
    // whole in every row; the heading row is gone by then either way. Captions must run from CH0
    // without gaps.
    for (size_t ch = 0; ch < rows.size(); ++ch)
        if (rows[ch].empty() || rows[ch].front() != rowCaption(static_cast<int>(ch))) return;
    for (std::vector<std::string>& row : rows) row.erase(row.begin());
}

}  // namespace qx84r
