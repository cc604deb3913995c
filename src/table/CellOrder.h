// The order of every pass over the table (column by column, channel 0 to 15
// within each column), and how a part of such a pass is told to the operator.
#pragma once

#include <string>
#include <vector>

#include "table/ChannelTable.h"

namespace qx84r {

inline constexpr int kCellCount = kFieldCount * kChannelCount;

struct CellAt {
    ParameterField field;
    int channel;
};

// The cell at `index` (0..kCellCount-1) of a pass.
CellAt cellAt(int index);
// Where `cell` comes in a pass: the inverse of cellAt().
constexpr int cellIndex(CellAt cell) {
    return fieldIndex(cell.field) * kChannelCount + cell.channel;
}

// A 24-bit cell is three bytes on the wire, any other cell one, and a read or
// a write moves one byte per command: three commands for a 24-bit cell, one
// for any other.
constexpr int commandsPerCell(ParameterField field) {
    return isSigned24(field) ? 3 : 1;
}

// The commands of a write of every cell.
constexpr int kFullWriteCommands = [] {
    int commands = 0;
    for (ParameterField field : kAllFields) commands += commandsPerCell(field) * kChannelCount;
    return commands;
}();

// The replies a read of every cell waits for: one per byte, as many as the
// commands of a full write.
constexpr int kFullReadReplies = kFullWriteCommands;

// All 176 cells in the order of a pass, which is the order a full write
// sends them.
std::vector<CellAt> fullWriteCells();
// `cells` in the order of a pass, each once.
std::vector<CellAt> inPassOrder(std::vector<CellAt> cells);

// The first `count` cells of a pass, as words: "Position of CH0–CH5",
// "Position and Forward DGLS of every channel and Backward DGSL of CH0–CH3",
// "every cell"; empty when count is 0.
std::string describeFirstCells(int count);

}  // namespace qx84r
