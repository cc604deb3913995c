// The grid as text for the clipboard: tab-separated cells, one channel per
// line, as spreadsheets copy and paste them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "table/CellOrder.h"
#include "table/ChannelTable.h"

namespace qx84r {

// The caption above the row captions.
inline constexpr std::string_view kChannelHeading = "CH NO";

// The whole table: a line of headings ("CH NO" and the column headers), then
// one line per channel, its caption first, each line ended by CR LF. Cells
// go out as they stand.
std::string tableAsTabText(const ChannelTable& table);

// Rows of cells from tab- and line-separated text: lines end at LF (a CR
// before it is dropped), cells at TAB, and a text ending in a line end has
// no empty last row; a TAB at the end of a line ends its row without adding
// an empty cell. Rows may differ in length.
std::vector<std::vector<std::string>> parseTabText(std::string_view text);

// Why `rows` cannot be pasted as a block whose top left cell is `at`: "Nothing
// was pasted: a block of 3 rows by 1 column does not fit from CHE Rate, where
// the grid has room for 2 rows by 5 columns"; empty when it fits.
std::string blockDoesNotFit(const std::vector<std::vector<std::string>>& rows, CellAt at);

// The cells of tableAsTabText() without their headings: when the first row
// is the line of headings it goes, and then, when every row starts with its
// channel's caption, so does that column. Anything else stays as it is.
void dropHeadings(std::vector<std::vector<std::string>>& rows);

}  // namespace qx84r
