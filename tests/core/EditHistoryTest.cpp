// The history of the operator's edits: which keys make one step, and the
// order in which steps are undone and redone.
#include <gtest/gtest.h>

#include "table/EditHistory.h"

using namespace qx84r;
using F = ParameterField;

namespace {
// One changed cell, from "00" to the label itself, so steps are easy to tell apart. The two empty
// units mean that the step changes no unit.
GridEdit step(const std::string& what, F f = F::Rate, int ch = 0) {
    return {what, {{f, ch, "00", what}}, {}, {}};
}
std::string undone(EditHistory& h) {
    const auto e = h.undo();
    return e ? e->what : "(none)";
}
std::string redone(EditHistory& h) {
    const auto e = h.redo();
    return e ? e->what : "(none)";
}
}  // namespace

TEST(EditHistory, KeysInOneCellAreOneStepUntilItIsLeft) {
    EditHistory h;
    h.typed(F::Rate, 3, "0F", "1");
    h.typed(F::Rate, 3, "1", "1E");
    // Ends the step by hand, as the next key goes to the same cell. The move to Jog below needs no
    // such call: another cell starts a new step by itself.
    h.endTyping();
    h.typed(F::Rate, 3, "1E", "2");  // the same cell again, after leaving it
    h.typed(F::Jog, 3, "05", "6");   // another cell
    auto jog = h.undo();
    ASSERT_TRUE(jog);
    EXPECT_EQ(jog->what, "the edit of CH3 Jog");
    auto again = h.undo();
    ASSERT_TRUE(again);
    ASSERT_EQ(again->cells.size(), 1u);
    EXPECT_EQ(again->cells[0].before, "1E");
    auto first = h.undo();
    ASSERT_TRUE(first);
    // The joined step keeps the text before the first key and after the last; the "1" in between
    // is gone.
    EXPECT_EQ(first->cells[0].before, "0F");
    EXPECT_EQ(first->cells[0].after, "1E");
    EXPECT_FALSE(h.canUndo());
}

TEST(EditHistory, TypingBackToTheStartLeavesNoStep) {
    EditHistory h;
    h.record(step("paste"));
    h.typed(F::Rate, 0, "0F", "1");
    h.typed(F::Rate, 0, "1", "0F");  // as Escape puts it back
    h.typed(F::Rate, 0, "0F", "0F");
    EXPECT_EQ(undone(h), "paste");
    EXPECT_FALSE(h.canUndo());
}

TEST(EditHistory, UndoAndRedoRetraceTheStepsAndANewStepForgetsTheUndone) {
    EditHistory h;
    h.record(step("a"));
    h.record(step("b"));
    h.record(GridEdit{"nothing changed", {}, {}, {}});  // not kept
    h.record(step("c"));
    EXPECT_EQ(undone(h), "c");
    EXPECT_EQ(undone(h), "b");
    EXPECT_EQ(redone(h), "b");
    EXPECT_EQ(undone(h), "b");
    // At this point b and c are both undone, and one typed key forgets the two of them.
    h.typed(F::Lmsw, 1, "00", "1");  // new work
    EXPECT_FALSE(h.canRedo());
    EXPECT_EQ(redone(h), "(none)");
    EXPECT_EQ(undone(h), "the edit of CH1 LMSW");
    EXPECT_EQ(undone(h), "a");
    EXPECT_EQ(undone(h), "(none)");
}

TEST(EditHistory, ARedoneTypingIsNotExtendedByLaterKeys) {
    EditHistory h;
    h.typed(F::Rate, 0, "00", "1");
    h.undo();
    h.redo();
    h.typed(F::Rate, 0, "1", "12");  // a new step, not part of the redone one
    // Had the redone step been extended, it would run from "00" to "12" and this would be "00".
    EXPECT_EQ(h.undo()->cells[0].before, "1");
    EXPECT_EQ(h.undo()->cells[0].after, "1");
}

TEST(EditHistory, AUnitChangeAloneIsAStep) {
    EditHistory h;
    // No cells, but the units differ, so the step is kept, unlike an empty one without units.
    h.record(GridEdit{"the Load of a.txt", {}, SpeedUnit::Code, SpeedUnit::Pps});
    const auto e = h.undo();
    ASSERT_TRUE(e);
    EXPECT_EQ(e->unitBefore, SpeedUnit::Code);
}

TEST(EditHistory, KeepsTheNewestStepsWithinItsLimit) {
    EditHistory h;
    for (size_t i = 0; i < EditHistory::kLimit + 5; ++i) h.record(step(std::to_string(i)));
    size_t count = 0;
    std::string last;
    while (h.canUndo()) {
        last = undone(h);
        ++count;
    }
    EXPECT_EQ(count, EditHistory::kLimit);
    // Steps count from 0, so the five too many, 0 to 4, are dropped from the old end.
    EXPECT_EQ(last, "5");
}
