/*
 * Turns positions in a pass into cells and back, puts lists of cells into that order, and words
 * how far a pass got. cellAt() and cellIndex() in the header share one layout, the column index
 * times 16 plus the channel, and the pass list and sorting here rest on it.
 */
#include "table/CellOrder.h"

#include <algorithm>
#include <stdexcept>

#include "table/Phrase.h"

namespace qx84r {

CellAt cellAt(int index) {
    // Position 37 is column 37 / 16 = 2, channel 37 % 16 = 5.
    if (index < 0 || index >= kCellCount) throw std::out_of_range("cell index out of range");
    return {kAllFields[static_cast<std::size_t>(index / kChannelCount)], index % kChannelCount};
}

std::vector<CellAt> fullWriteCells() {
    std::vector<CellAt> cells;
    cells.reserve(kCellCount);
    for (int i = 0; i < kCellCount; ++i) cells.push_back(cellAt(i));
    return cells;
}

std::vector<CellAt> inPassOrder(std::vector<CellAt> cells) {
    const auto before = [](CellAt a, CellAt b) { return cellIndex(a) < cellIndex(b); };
    const auto same = [](CellAt a, CellAt b) { return cellIndex(a) == cellIndex(b); };
    // std::unique drops only neighbouring duplicates, so the sort has to come first.
    std::sort(cells.begin(), cells.end(), before);
    cells.erase(std::unique(cells.begin(), cells.end(), same), cells.end());
    return cells;
}

std::string describeFirstCells(int count) {
    if (count <= 0) return {};
    if (count >= kCellCount) return words(QX84R_TEXT("qx84r::CellOrder", "every cell"));
    const int wholeColumns = count / kChannelCount;
    const int channels = count % kChannelCount;

    auto label = [](int column) {
        return std::string(fieldLabel(kAllFields[static_cast<std::size_t>(column)]));
    };
    std::string columns;
    // Count 52 gives 52 / 16 = 3 whole columns, told as a range from first to third, and 52 % 16 =
    // 4 channels of the next column, CH0–CH3.
    if (wholeColumns >= 3)
        columns =
            say(QX84R_TEXT("qx84r::CellOrder", "%1 to %2"), {label(0), label(wholeColumns - 1)});
    else if (wholeColumns == 2)
        columns = listing({label(0), label(1)});
    else if (wholeColumns == 1)
        columns = label(0);
    std::string out;
    if (wholeColumns > 0)
        out = say(QX84R_TEXT("qx84r::CellOrder", "%1 of every channel"), {columns});
    if (channels > 0) {
        // In range, since a full count has already returned.
        const ParameterField field = kAllFields[static_cast<std::size_t>(wholeColumns)];
        const std::string part = say(
            QX84R_TEXT("qx84r::CellOrder", "%1 of %2"),
            {fieldLabel(field),
             channels == 1 ? rowCaption(0) : rowCaption(0) + "\u2013" + rowCaption(channels - 1)});
        out = out.empty() ? part : listing({out, part});
    }
    return out;
}

}  // namespace qx84r
