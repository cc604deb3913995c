// What the window knows after a whole read of `held`: every cell read, in
// the table's unit. Header-only plain C++, for the baseline's tests and the
// sheet's.
#pragma once

#include "table/Baseline.h"
#include "table/CellOrder.h"
#include "table/ChannelTable.h"

namespace qx84r::test {

inline Baseline learnt(const ChannelTable& held) {
    Baseline b;
    for (int i = 0; i < kCellCount; ++i) {
        const CellAt cell = cellAt(i);
        b.learn(cell, held.cell(cell.field, cell.channel), held.speedUnit(), held.speedUnit());
    }
    return b;
}

}  // namespace qx84r::test
