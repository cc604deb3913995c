// What the operator did to the grid, step by step, so that each step can be
// undone and redone: typing in a cell (from the first key to leaving the
// cell), a paste, Data Clear, Load, a Data Read. Nothing here touches the
// controller; undoing a step only puts texts back into the grid.
#pragma once

#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "table/ChannelTable.h"

namespace qx84r {

struct EditedCell {
    ParameterField field;
    int channel;
    std::string before;
    std::string after;
};

struct GridEdit {
    // Says what the step was, for "Undid ..." and "Redid ...": "the paste of
    // 6 cells", "Data Clear".
    std::string what;
    // Only the cells whose text changed.
    std::vector<EditedCell> cells;
    // The speed unit before and after, when the step changed it (Load).
    std::optional<SpeedUnit> unitBefore;
    std::optional<SpeedUnit> unitAfter;

    bool empty() const { return cells.empty() && unitBefore == unitAfter; }
};

class EditHistory {
public:
    // The oldest steps are forgotten beyond this many.
    static constexpr std::size_t kLimit = 200;

    // A finished step; one without any change is not kept. Ends the typing
    // in progress and forgets what was undone.
    void record(GridEdit edit);

    // A key typed into a cell changed its text from `before` to `after`.
    // Keys typed into the same cell, with nothing else in between, make one
    // step; a cell typed back to the text it had when the typing began
    // leaves no step.
    void typed(ParameterField field, int channel, const std::string& before,
               const std::string& after);
    // The typing in progress is finished (its cell lost the focus).
    void endTyping() { typing_ = false; }

    bool canUndo() const { return !done_.empty(); }
    bool canRedo() const { return !undone_.empty(); }
    // The step to take back (put every cell's `before`, and unitBefore);
    // nullopt when there is none.
    std::optional<GridEdit> undo();
    // The step to do again (every cell's `after`, and unitAfter).
    std::optional<GridEdit> redo();

private:
    void push(GridEdit edit);

    std::deque<GridEdit> done_;
    std::vector<GridEdit> undone_;
    bool typing_ = false;  // done_.back() is a typing that has not ended
};

}  // namespace qx84r
