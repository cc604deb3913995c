// Two tables compared cell by cell the way the controller sees them: what
// `diff` lists, what a verifying read finds, and what a write of only the
// changed cells would send.
#pragma once

#include <string>
#include <vector>

#include "table/ChannelTable.h"

namespace qx84r {

// One cell whose value is not the same in the two tables compared.
struct CellDifference {
    ParameterField field;
    int channel;
    std::string left;   // the cell's text in the left table, as it stands there
    std::string right;  // the cell's text in the right table, as it stands there

    bool operator==(const CellDifference&) const = default;
};

// Every cell whose value differs between `left` and `right`, in the order of
// a pass over the table (table/CellOrder.h: column by column, channel 0 to 15
// within a column); empty when the tables hold the same values.
//
// Cells compare as sameCellValue() (table/CellRule.h) does: 24-bit values by
// value ("16" and "+0000016" are alike), hex bytes case-blind ("3a" and "3A"),
// anything else, and any text that breaks the cell rule, by its exact text.
// When the speed units of the tables differ, every speed cell differs even
// where the texts are equal, since the same text means another speed; the
// units themselves are the caller's to compare (ChannelTable::speedUnit()).
std::vector<CellDifference> differingCells(const ChannelTable& left, const ChannelTable& right);

}  // namespace qx84r
