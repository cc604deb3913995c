/*
 * Keeps finished steps on one stack and undone steps on another, moving a step between them on
 * undo and redo. A flag marks the newest step as typing that further keys may extend, and each
 * route that puts another step on top clears it first.
 */
#include "table/EditHistory.h"

#include "table/Phrase.h"

namespace qx84r {

void EditHistory::push(GridEdit edit) {
    undone_.clear();
    done_.push_back(std::move(edit));
    while (done_.size() > kLimit) done_.pop_front();
}

void EditHistory::record(GridEdit edit) {
    typing_ = false;
    if (edit.empty()) return;
    push(std::move(edit));
}

void EditHistory::typed(ParameterField field, int channel, const std::string& before,
                        const std::string& after) {
    if (typing_ && !done_.empty()) {
        // An open step came from typed(), so it has exactly one cell. Keys taking "1" to "12" and
        // then "123" leave one step from "1" to "123".
        EditedCell& open = done_.back().cells.front();
        if (open.field == field && open.channel == channel) {
            if (open.before == after) {
                // Back where the typing began: nothing to undo.
                done_.pop_back();
                typing_ = false;
            } else {
                open.after = after;
            }
            return;
        }
    }
    typing_ = false;
    if (before == after) return;
    push({say(QX84R_TEXT("qx84r::EditHistory", "the edit of %1"), {cellLabel(field, channel)}),
          {{field, channel, before, after}},
          {},
          {}});
    typing_ = true;
}

namespace {
// The last step of `from`, moved onto `to`.
template <typename From, typename To>
std::optional<GridEdit> moveLast(From& from, To& to) {
    if (from.empty()) return std::nullopt;
    GridEdit edit = std::move(from.back());
    from.pop_back();
    // Copied, not moved, as the caller needs the step too. No trimming is needed: push() empties
    // the undone steps, so both stacks together stay within kLimit.
    to.push_back(edit);
    return edit;
}
}  // namespace

std::optional<GridEdit> EditHistory::undo() {
    typing_ = false;
    return moveLast(done_, undone_);
}

std::optional<GridEdit> EditHistory::redo() {
    typing_ = false;
    return moveLast(undone_, done_);
}

}  // namespace qx84r
