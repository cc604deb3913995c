// Text helpers every message uses: escaping what came off the line and
// writing a duration.
#include <gtest/gtest.h>

#include "table/Text.h"

using namespace qx84r;
using std::chrono::milliseconds;

TEST(Text, DurationsReadTheSameWhereverTheyAreWritten) {
    // Zero is written in seconds, and milliseconds run up to 999. Only exact seconds lose the
    // decimal: 2003 ms gives "2.0 s", 5000 ms gives "5 s".
    const std::pair<milliseconds, const char*> cases[] = {
        {milliseconds(0), "0 s"},    {milliseconds(300), "300 ms"},   {milliseconds(999), "999 ms"},
        {milliseconds(1000), "1 s"}, {milliseconds(1500), "1.5 s"},   {milliseconds(2003), "2.0 s"},
        {milliseconds(5000), "5 s"}, {milliseconds(13600), "13.6 s"},
    };
    for (const auto& [duration, text] : cases)
        EXPECT_EQ(formatDuration(duration), text) << duration.count() << " ms";
}

TEST(Text, PrintableShowsEveryByteOutsidePrintableAsciiEscaped) {
    EXPECT_EQ(printable("R12\r\n"), "R12\\r\\n");
    // The length is passed because construction from a plain literal would stop at the NUL.
    EXPECT_EQ(printable(std::string("a\0b\tc\x7F\xC3", 7)), "a\\x00b\\tc\\x7F\\xC3");
    // An empty result means that no bad character was found.
    EXPECT_EQ(findBadCharacter("AB"), "");
    EXPECT_EQ(findBadCharacter("A\nB"), "holds a control character (0x0A)");
    EXPECT_EQ(findBadCharacter("\xE9"), "holds a non-ASCII byte (0xE9)");
}
