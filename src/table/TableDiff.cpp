/*
 * Turns each cell index into a field and channel and leaves equality to sameCellValue() unless the
 * units already settle it.
 */
#include "table/TableDiff.h"

#include "table/CellOrder.h"
#include "table/CellRule.h"

namespace qx84r {

std::vector<CellDifference> differingCells(const ChannelTable& left, const ChannelTable& right) {
    const bool sameUnit = left.speedUnit() == right.speedUnit();
    std::vector<CellDifference> out;
    for (int i = 0; i < kCellCount; ++i) {
        const auto [field, channel] = cellAt(i);
        const std::string& a = left.cell(field, channel);
        const std::string& b = right.cell(field, channel);
        // One unit serves both texts because the short circuit keeps speed cells of unequal units
        // away from the comparison.
        const bool same =
            (sameUnit || !isSpeed(field)) && sameCellValue(field, left.speedUnit(), a, b);
        if (!same) out.push_back({field, channel, a, b});
    }
    return out;
}

}  // namespace qx84r
