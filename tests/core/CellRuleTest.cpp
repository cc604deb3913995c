// The one cell rule shared by writes, saves and the file reader, and the
// canonical form in which accepted cells travel and are stored.
#include <gtest/gtest.h>

#include "SampleTable.h"
#include "files/ParameterFile.h"
#include "table/CellOrder.h"
#include "table/CellRule.h"
#include "table/Text.h"

using namespace qx84r;
using F = ParameterField;
using qx84r::test::uniformTable;

namespace {
constexpr SpeedUnit kCode = SpeedUnit::Code;
constexpr SpeedUnit kPps = SpeedUnit::Pps;

}  // namespace

TEST(CellRule, AcceptsWhatAReadProducesAndNothingElse) {
    struct Case {
        F field;
        SpeedUnit unit;
        std::string text;
        std::string problem;  // empty: accepted
    };
    const Case cases[] = {
        // 24-bit values: any whole number in range, in any form.
        {F::Position, kCode, "+0001234", ""},
        {F::Position, kCode, "-8388608", ""},
        {F::ForwardDgls, kPps, "8388607", ""},
        {F::BackwardDgls, kCode, "16", ""},
        {F::Position, kCode, "+8388608", "+8388608 is outside -8388608..+8388607"},
        {F::Position, kCode, "12.5", "\"12.5\" is not a whole number"},
        {F::Position, kCode, " ", "\" \" is not a whole number"},
        {F::Position, kCode, "", "is empty, expected a whole number"},
        // One-byte cells: exactly two hex digits, either case.
        {F::Rate, kCode, "3C", ""},
        {F::Rate, kPps, "3c", ""},
        {F::Hspd, kCode, "fF", ""},
        {F::Jog, kCode, "ZZ", "\"ZZ\" is not two hex digits"},
        {F::Lmsw, kCode, "G1", "\"G1\" is not two hex digits"},
        {F::ByteF, kCode, " 1", "\" 1\" is not two hex digits"},
        {F::Rate, kCode, "ZZZZZZZZZZZZ",
         "\"ZZZZZZZZZZZZ\" is 12 characters, expected two hex digits"},
        {F::Jog, kCode, "", "is empty, expected two hex digits"},
        {F::Jog, kCode, " ", "\" \" is 1 character, expected two hex digits"},
        {F::Lspd, kCode, "064756", "\"064756\" is 6 characters, expected two hex digits for Code"},
        // Speeds in PPS and the backlash: their width of printable characters,
        // whatever a controller answers in them.
        {F::Hspd, kPps, "001000", ""},
        {F::Mspd, kPps, " 12 ;x", ""},
        {F::Backlash, kCode, "+0012", ""},
        {F::Backlash, kPps, "00010", ""},
        {F::Mspd, kPps, "x", "\"x\" is 1 character, expected 6 for PPS"},
        {F::Hspd, kPps, "3C", "\"3C\" is 2 characters, expected 6 for PPS"},
        {F::Backlash, kCode, "12 34;S500", "\"12 34;S500\" is 10 characters, expected 5"},
        {F::Backlash, kCode, "", "is empty, expected 5 characters"},
        // Characters that can never stand in a cell, in any column.
        {F::Backlash, kCode, "00\t10", "holds a control character (0x09)"},
        {F::Rate, kCode, "\n1", "holds a control character (0x0A)"},
        {F::Hspd, kPps,
         "00\xC3\xA9"
         "00",
         "holds a non-ASCII byte (0xC3)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(cellLabel(c.field, 0) + " " + std::string(unitName(c.unit)) + " \"" +
                     printable(c.text) + "\"");
        EXPECT_EQ(cellRuleProblem(c.field, c.unit, c.text), c.problem);
    }
}

TEST(CellRule, AWrongWidthIsToldInOneForm) {
    // The same words for the cell rule and for the unit check before a write.
    EXPECT_EQ(widthMismatch(2, 6, "PPS"), "2 characters, expected 6 for PPS");
    EXPECT_EQ(widthMismatch(1, 2, "Code"), "1 character, expected 2 for Code");
    EXPECT_EQ(widthMismatch(0, 6, "PPS"), "0 characters, expected 6 for PPS");
    EXPECT_EQ(widthMismatch(10, 5), "10 characters, expected 5");
    EXPECT_EQ(widthMismatch(12, "two hex digits"), "12 characters, expected two hex digits");
    EXPECT_EQ(widthMismatch(6, "two hex digits", "Code"),
              "6 characters, expected two hex digits for Code");
}

TEST(CellRule, AcceptedCellsTravelInCanonicalFormAndCompareByValue) {
    EXPECT_EQ(canonicalCell(F::Position, kCode, "16"), "+0000016");
    EXPECT_EQ(canonicalCell(F::Position, kCode, "-0"), "+0000000");
    EXPECT_EQ(canonicalCell(F::ForwardDgls, kCode, "-8388608"), "-8388608");
    EXPECT_EQ(canonicalCell(F::Rate, kCode, "3a"), "3A");
    EXPECT_EQ(canonicalCell(F::Hspd, kCode, "ff"), "FF");
    EXPECT_EQ(canonicalCell(F::Hspd, kPps, "00ab00"), "00ab00") << "PPS text is not hex";
    EXPECT_EQ(canonicalCell(F::Backlash, kCode, "0a0b0"), "0a0b0");

    EXPECT_TRUE(sameCellValue(F::Rate, kCode, "3a", "3A"));
    EXPECT_TRUE(sameCellValue(F::Position, kCode, "+0000016", "16"));
    EXPECT_FALSE(sameCellValue(F::Position, kCode, "+0000016", "-0000016"));
    EXPECT_FALSE(sameCellValue(F::Backlash, kCode, "0000a", "0000A"));
    EXPECT_FALSE(sameCellValue(F::Rate, kCode, "ZZ", "zz")) << "invalid texts compare as text";
}

TEST(CellRule, SaveAndLoadFollowTheSameRuleAsTheWrite) {
    // Whatever a write accepts, a save accepts and the file loads back as the
    // canonical form of.
    ChannelTable typed = uniformTable(kCode);
    typed.setCell(F::Position, 3, "16");
    typed.setCell(F::Rate, 4, "3a");
    const std::string text = ParameterFile::encode(typed);
    ASSERT_EQ(text.size(), 693u);
    const ChannelTable back = ParameterFile::decode(text);
    EXPECT_EQ(back.cell(F::Position, 3), "+0000016");
    EXPECT_EQ(back.cell(F::Rate, 4), "3A");

    // A file edited by hand with lower-case hex loads, stored in upper case.
    std::string lower = ParameterFile::encode(uniformTable(kCode));
    lower.replace(3 + 3 * 16 * 8 + 3 * 16 * 2, 2, "ab");  // CH0 Rate
    EXPECT_EQ(ParameterFile::decode(lower).cell(F::Rate, 0), "AB");

    // Cells the controller cannot take are refused by the reader, named.
    std::string zz = ParameterFile::encode(uniformTable(kCode));
    zz.replace(3 + 3 * 16 * 8 + 3 * 16 * 2 + 2 * 5, 2, "ZZ");  // CH5 Rate
    try {
        ParameterFile::decode(zz);
        ADD_FAILURE() << "ZZ was loaded";
    } catch (const ParameterFile::Error& e) {
        EXPECT_NE(std::string(e.what()).find("CH5 Rate: \"ZZ\" is not two hex digits"),
                  std::string::npos)
            << e.what();
        ASSERT_EQ(e.cells().size(), 1u);
    }
}

TEST(CellOrder, APartOfAPassIsToldInWords) {
    const struct {
        int count;
        const char* said;
    } cases[] = {
        {0, ""},
        {1, "Position of CH0"},
        {6, "Position of CH0\u2013CH5"},
        {16, "Position of every channel"},
        {33, "Position and Forward DGLS of every channel and Backward DGSL of CH0"},
        {48, "Position to Backward DGSL of every channel"},
        {175, "Position to ByteF of every channel and Backlash of CH0\u2013CHE"},
        {176, "every cell"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.count);
        EXPECT_EQ(describeFirstCells(c.count), c.said);
    }
    EXPECT_EQ(cellAt(0).field, F::Position);
    EXPECT_EQ(cellAt(17).channel, 1);
    EXPECT_EQ(cellAt(17).field, F::ForwardDgls);
    EXPECT_EQ(cellAt(175).field, F::Backlash);
}
