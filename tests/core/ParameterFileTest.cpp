/*
 * Writes a channel table as parameter-file text and reads it back, to pin the exact layout of that
 * text and the messages for input that is refused. The path is mostly the same: fullTable builds a
 * table, encode turns it into a header, the cells and CR LF, and a test alters that text before
 * decode gets it. Decode either returns a table that must equal the first one or throws
 * ParameterFile::Error, whose message the tests search for a fragment. The writer is tested from
 * the other side, with unfit cells put into the table before encode. Each test builds its own
 * tables, so the order of the tests does not matter.
 */
#include <gtest/gtest.h>

#include "files/ParameterFile.h"
#include "table/CellProblem.h"
#include "table/Text.h"

using namespace qx84r;
using F = ParameterField;

namespace {
// A table as a complete read leaves it: every cell at its nominal width,
// and every cell different so that a shifted field would show.
ChannelTable fullTable(SpeedUnit unit) {
    ChannelTable t;
    t.setSpeedUnit(unit);
    for (F f : kAllFields) {
        for (int ch = 0; ch < kChannelCount; ++ch) {
            const int width = nominalWidth(f, unit);
            // The number carries the field in its hundreds and the channel below them, so field
            // index 2 and channel 3 give 203.
            std::string text = std::to_string(fieldIndex(f) * 100 + ch);
            // A signed cell is a sign and seven digits, with the sign alternating by channel so
            // that both occur. 203 in channel 3 gets 7 - 3 = 4 zeros and becomes -0000203.
            if (isSigned24(f))
                text = (ch % 2 ? "-" : "+") + std::string(7 - text.size(), '0') + text;
            // The min keeps the unsigned subtraction from wrapping round when the number is longer
            // than the cell; the padding is then empty.
            text = std::string(static_cast<size_t>(width) - std::min<size_t>(text.size(), width),
                               '0') +
                   text;
            // The last characters are kept, not the first, so the channel number survives in a
            // narrow cell: 503 cut to two characters is 03.
            t.setCell(f, ch, text.substr(text.size() - static_cast<size_t>(width)));
        }
    }
    return t;
}
}  // namespace

TEST(ParameterFile, RoundTripsBothUnitsAtTheExactLength) {
    // The lengths count the header and the cells but not the CR LF. The two differ by 192, which
    // is 12 more characters for each of the 16 channels in PPS.
    for (auto [unit, head, length] :
         {std::tuple{SpeedUnit::Code, "COD", 691u}, std::tuple{SpeedUnit::Pps, "PPM", 883u}}) {
        const ChannelTable t = fullTable(unit);
        const std::string text = ParameterFile::encode(t);
        // This has to stop the test on a wrong length, because substr throws when its start lies
        // past the end of the text.
        ASSERT_EQ(text.size(), length + 2);
        EXPECT_EQ(text.substr(0, 3), head);
        EXPECT_EQ(text.substr(length), "\r\n");
        // The first cell follows the three header characters directly, with no separator, and
        // takes indexes 3 to 10.
        EXPECT_EQ(text.substr(3, 8), t.cell(F::Position, 0));
        // The backlash of channel 15 is characters length-4 .. length (1-based).
        EXPECT_EQ(text.substr(length - 5, 5), t.cell(F::Backlash, 15));
        EXPECT_EQ(ParameterFile::decode(text), t);
    }
}

// The file is one line: a line end inside it is refused as damaged, with
// its place (counted from the header, a byte-order mark left out), not
// dropped so that the file loads; the last line end may be any one.
TEST(ParameterFile, ALineEndInsideTheLineIsRefusedWithItsPlace) {
    const ChannelTable t = fullTable(SpeedUnit::Code);
    const std::string text = ParameterFile::encode(t);
    // The line without its CR LF is 691 characters, so each row can put its own line ends where it
    // wants them.
    const std::string line = text.substr(0, text.size() - 2);
    struct Case {
        const char* name;
        std::string bytes;
        std::string message;  // empty: loads as the table
    };
    // In the rows with two line ends, only the last is taken off. The one before it then stands
    // right after the 691 characters, hence character 692.
    const Case cases[] = {
        {"CR LF after 100 characters", line.substr(0, 100) + "\r\n" + line.substr(100) + "\r\n",
         "a line end (CR LF) at character 101 of the line"},
        {"a lone CR right after the header", "COD\r" + line.substr(3),
         "a line end (CR) at character 4"},
        {"a lone CR after a byte-order mark",
         "\xEF\xBB\xBF" + line.substr(0, 5) + "\r" + line.substr(5),
         "a line end (CR) at character 6"},
        {"CR CR LF at the end", line + "\r\r\n", "a line end (CR) at character 692"},
        {"two CRs at the end", line + "\r\r", "a line end (CR) at character 692"},
        {"CR LF CR LF at the end", line + "\r\n\r\n", "a line end (CR LF) at character 692"},
        {"one CR LF at the end", text, ""},
        {"no line end", line, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.message.empty()) {
            EXPECT_EQ(ParameterFile::decode(c.bytes), t);
            continue;
        }
        // The expected exception is caught here so that the loop goes on to the next row; another
        // exception type would leave the loop and fail the test.
        try {
            ParameterFile::decode(c.bytes);
            ADD_FAILURE() << "loaded";
        } catch (const ParameterFile::Error& e) {
            EXPECT_NE(std::string(e.what()).find("the file is damaged: " + c.message),
                      std::string::npos)
                << e.what();
        }
    }
}

// Files that went through another system's editor or line-end conversion:
// the same table whatever single line end they have, with or without a
// byte-order mark before the header.
TEST(ParameterFile, AcceptsAnyOneLineEndAndAByteOrderMark) {
    const std::string bom = "\xEF\xBB\xBF";
    for (SpeedUnit unit : {SpeedUnit::Code, SpeedUnit::Pps}) {
        const ChannelTable t = fullTable(unit);
        const std::string encoded = ParameterFile::encode(t);
        const std::string line = encoded.substr(0, encoded.size() - 2);
        for (const std::string& start : {std::string(), bom}) {
            // With two units, two starts and four ends this makes 16 texts, and the last end is
            // empty for a file without a line end.
            for (const char* end : {"\r\n", "\n", "\r", ""}) {
                // The trace gives the mark by its size, 0 or 3, and the line end in escaped form,
                // so that a failure message stays readable.
                SCOPED_TRACE(testing::Message() << unitName(unit) << ", mark " << start.size()
                                                << ", end \"" << printable(end) << "\"");
                EXPECT_EQ(ParameterFile::decode(start + line + end), t);
            }
        }
    }
}

TEST(ParameterFile, RefusesWhatWouldNotLoadBack) {
    const std::string cod = ParameterFile::encode(fullTable(SpeedUnit::Code));
    // The mark needs a literal of its own, since a hex escape takes in the hex digits after it:
    // written directly before "cod", the last byte would swallow the c.
    const std::string bom = "\xEF\xBB\xBF";
    // These three copies have one byte overwritten rather than inserted. The length stays right,
    // so the refusal has to come from the look at the characters. Index 10 is the last character
    // of the first cell.
    std::string lfInside = cod;
    lfInside[10] = '\n';
    std::string nul = cod;
    nul[20] = '\0';
    std::string high = cod;
    high[30] = '\xE9';
    struct Case {
        const char* name;
        std::string text;
        const char* message;  // a part of the message
    };
    // The lengths follow from the pieces: 3 header characters and 176 spaces make 179, and a mark
    // put after the header makes 691 + 3 = 694. The mark in the last row replaces three characters
    // instead, so the length passes and its first byte is found at index 686, character 687.
    const Case cases[] = {
        {"empty", "", "empty"},
        {"only a line end", "\r\n", "empty"},
        {"header only", "COD\r\n", "expected 691 characters for a COD file, found 3"},
        {"lower-case header", "cod" + cod.substr(3), "unknown header \"cod\""},
        {"unknown header", "XYZ" + cod.substr(3), "expected \"COD\" or \"PPM\""},
        {"saved after Data Clear", "COD" + std::string(176, ' ') + "\r\n",
         "expected 691 characters for a COD file, found 179"},
        {"COD length with PPM header", "PPM" + cod.substr(3),
         "expected 883 characters for a PPM file, found 691"},
        {"truncated", cod.substr(0, 500), "found 500"},
        {"too long", cod.substr(0, 691) + "X\r\n", "found 692"},
        {"lone LF inside a cell", lfInside, "CH0 Position: holds a control character (0x0A)"},
        {"NUL", nul, "control character (0x00)"},
        {"non-ASCII byte", high, "non-ASCII byte (0xE9)"},
        {"over 64 KiB", std::string(70000, 'A'), "bytes long"},
        // One line end is taken at the end of the file, not two.
        {"two LFs at the end", cod.substr(0, 691) + "\n\n", "found 693"},
        {"an LF after the CR LF", cod + "\n", "a line end (CR LF) at character 692"},
        {"an LF before the CR LF", cod.substr(0, 691) + "\n\r\n", "found 692"},
        {"only a line end, LF", "\n", "empty"},
        // A byte-order mark is skipped at the very start only.
        {"only a byte-order mark", bom + "\r\n", "empty"},
        {"byte-order mark, then a wrong header", bom + "cod" + cod.substr(3),
         "unknown header \"cod\""},
        {"two byte-order marks", bom + bom + cod, "unknown header \"???\""},
        {"byte-order mark after the header", "COD" + bom + cod.substr(3), "found 694"},
        {"byte-order mark in place of a cell", cod.substr(0, 686) + bom + cod.substr(689),
         "CHF Backlash: holds a non-ASCII byte (0xEF) at character 687 of the line"},
    };
    for (const Case& c : cases) {
        try {
            ParameterFile::decode(c.text);
            ADD_FAILURE() << c.name << ": accepted";
        } catch (const ParameterFile::Error& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos)
                << c.name << ": " << e.what();
        }
    }
}

TEST(ParameterFile, WriterRefusesCellsThatWouldShiftTheFields) {
    ChannelTable t = fullTable(SpeedUnit::Pps);
    t.setCell(F::Hspd, 3, "3C");
    // Five characters is the right width for this cell, so only the tab can get it refused, while
    // the HSPD cell above fails by its width.
    t.setCell(F::Backlash, 15, "00\t10");
    try {
        ParameterFile::encode(t);
        FAIL() << "accepted";
    } catch (const ParameterFile::Error& e) {
        const std::string m = e.what();
        EXPECT_NE(m.find("CH3 HSPD: \"3C\" is 2 characters, expected 6 for PPS"), std::string::npos)
            << m;
        EXPECT_NE(m.find("CHF Backlash: holds a control character (0x09)"), std::string::npos) << m;
        // Both bad cells must arrive in one exception, so encode may not stop at the first. The
        // check also guards the indexing below.
        ASSERT_EQ(e.cells().size(), 2u);
        EXPECT_EQ(e.cells()[0].field, F::Hspd);
        EXPECT_EQ(e.cells()[0].channel, 3);
    }

    ChannelTable cleared;
    cleared.clear();
    try {
        ParameterFile::encode(cleared);
        FAIL() << "a cleared table was saved";
    } catch (const ParameterFile::Error& e) {
        // The message names only the first 4 of the 176 cells and counts the other 172, but the
        // list in the exception must stay complete.
        EXPECT_EQ(e.cells().size(), 176u);
        EXPECT_NE(std::string(e.what()).find("(and 172 more)"), std::string::npos) << e.what();
    }
}
