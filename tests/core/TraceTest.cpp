// The wire trace's line form: time, direction, escapes and notes, and
// received bytes cut into lines at CR LF.
#include <gtest/gtest.h>

#include "protocol/Trace.h"
#include "table/Text.h"

using namespace qx84r;
using std::chrono::microseconds;
using D = TraceLine::Direction;
using N = TraceLine::Note;

// Times are cut to whole milliseconds, not rounded: 12,357,999 microseconds show as 12.357 and 999
// as 0.000. A time just below zero shows as 0.000 without a sign.
TEST(Trace, LinesShowSecondsDirectionTextAndNote) {
    struct Case {
        TraceLine line;
        const char* shown;
    };
    // The space after the direction mark stays even when the text is empty. An empty line
    // therefore ends in a space, and one with a note has two spaces before the bracket.
    const Case cases[] = {
        {{microseconds(12'345'000), D::Sent, "S400", N::None}, "12.345 > S400"},
        {{microseconds(12'357'999), D::Received, "=12", N::None}, "12.357 < =12"},
        {{microseconds(0), D::Sent, "S1R", N::None}, "0.000 > S1R"},
        {{microseconds(999), D::Sent, "S1R", N::None}, "0.000 > S1R"},
        {{microseconds(1000), D::Sent, "S1R", N::None}, "0.001 > S1R"},
        {{microseconds(3'600'005'000), D::Received, "B0?", N::None}, "3600.005 < B0?"},
        {{microseconds(-5), D::Sent, "S1R", N::None}, "0.000 > S1R"},
        {{microseconds(2'000'000), D::Received, "=1", N::Incomplete}, "2.000 < =1 (incomplete)"},
        {{microseconds(2'000'000), D::Received, "", N::Incomplete}, "2.000 <  (incomplete)"},
        {{microseconds(7'010'000), D::Received, "JUNK", N::Discarded}, "7.010 < JUNK (discarded)"},
        {{microseconds(1'000), D::Received, "", N::None}, "0.001 < "},
    };
    for (const Case& c : cases) EXPECT_EQ(formatTraceLine(c.line), c.shown) << c.shown;
}

TEST(Trace, ControlNonAsciiAndBackslashBytesAreEscaped) {
    // Strings with an explicit length are built that way so that a NUL counts as a byte; from a
    // plain literal the text would end at it. CR and LF come out as hex, which keeps a trace entry
    // on one line.
    const std::pair<std::string, const char*> cases[] = {
        {"S4A9", "S4A9"},
        {" ~!\"#", " ~!\"#"},
        {std::string("=1\r", 3), "=1\\x0D"},
        {std::string("\n\t\x1B", 3), "\\x0A\\x09\\x1B"},
        {std::string("a\0b", 3), "a\\x00b"},
        {"\x7F\x80\xFF", "\\x7F\\x80\\xFF"},
        {"\xC3\xA9", "\\xC3\\xA9"},  // UTF-8 is bytes here, not a character
        {"C:\\x41", "C:\\x5Cx41"},   // a backslash never reads as an escape
    };
    for (const auto& [bytes, shown] : cases) {
        EXPECT_EQ(escapeBytes(bytes), shown);
        // The same bytes go through the whole line form at time 0, so the prefix is fixed and any
        // difference lies in the escaping.
        EXPECT_EQ(formatTraceLine({microseconds(0), D::Received, bytes, N::None}),
                  std::string("0.000 < ") + shown);
    }
}

TEST(Trace, ReceivedBytesAreCutAtCrLfAndTheRestKeepsItsOwnNote) {
    struct Case {
        const char* name;
        std::string bytes;
        std::vector<std::pair<std::string, N>> lines;
    };
    // A CR LF at the very end leaves no remainder and so adds no empty entry, but a CR LF with
    // nothing before it is an empty line of its own.
    const Case cases[] = {
        {"one reply", "=12\r\n", {{"=12", N::None}}},
        {"reply and junk after it", "=12\r\nJUNK", {{"=12", N::None}, {"JUNK", N::Discarded}}},
        {"two whole lines", "=12\r\n=99\r\n", {{"=12", N::None}, {"=99", N::None}}},
        {"no CR LF at all", "=1", {{"=1", N::Discarded}}},
        {"a lone CR or LF stays in the line", "=1\r2\n3\r\n", {{"=1\r2\n3", N::None}}},
        {"an empty line", "\r\n", {{"", N::None}}},
        {"nothing", "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The first note goes to lines that ended in CR LF and the second to the bytes left over.
        // Two different notes are passed so that a mix-up would show.
        const auto lines = receivedTraceLines(microseconds(42'000), c.bytes, N::None, N::Discarded);
        // A wrong count must end the test here, since the loop below indexes the expected lines by
        // the same position.
        ASSERT_EQ(lines.size(), c.lines.size());
        for (std::size_t i = 0; i < lines.size(); ++i) {
            EXPECT_EQ(lines[i].text, c.lines[i].first);
            EXPECT_EQ(lines[i].note, c.lines[i].second);
            EXPECT_EQ(lines[i].direction, D::Received);
            // Lines cut from one piece of input all carry the time that was passed in.
            EXPECT_EQ(lines[i].sinceOpen, microseconds(42'000));
        }
    }
}

TEST(Trace, AFanOutHandsEveryLineToEachSinkInOrder) {
    struct Recorder : TraceSink {
        std::vector<std::string> seen;
        // The line is formatted at once and kept as text, because the reference may be to a
        // temporary that is gone after the call.
        void record(const TraceLine& line) override { seen.push_back(formatTraceLine(line)); }
    };
    auto a = std::make_shared<Recorder>();
    auto b = std::make_shared<Recorder>();
    // The null sink stands in the middle to show that it is skipped and that the sink behind it
    // still gets its lines.
    TraceFanOut both({a, nullptr, b});
    both.record({microseconds(1000), D::Sent, "S400", N::None});
    both.record({microseconds(2000), D::Received, "=12", N::None});
    const std::vector<std::string> want{"0.001 > S400", "0.002 < =12"};
    // The order is checked within each sink; which sink gets a line first is not.
    EXPECT_EQ(a->seen, want);
    EXPECT_EQ(b->seen, want);
}
