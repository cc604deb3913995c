// The inventory's text given a golden key by an edit of its text: every
// other byte stays and the new line takes the file's line ending (approve's
// test in tests/cli reads the result back as an inventory).
#include <gtest/gtest.h>

#include <string>

#include "fleet/InventoryEdit.h"

using qx84r::fleet::withGoldenKey;

TEST(InventoryEdit, AddsTheGoldenKeyBelowTheHeaderKeepingEverythingElse) {
    struct Case {
        const char* what;
        std::string text;
        int line;
        std::string expected;
    };
    const Case cases[] = {
        {"comments and order kept", "# hall\n[controllers.a]  # first\nport = \"x\"\n\n# b\n", 2,
         "# hall\n[controllers.a]  # first\ngolden = \"golden/a.txt\"\nport = \"x\"\n\n# b\n"},
        {"CR LF", "[controllers.a]\r\nport = \"x\"\r\n", 1,
         "[controllers.a]\r\ngolden = \"golden/a.txt\"\r\nport = \"x\"\r\n"},
        {"the header is the last line, without an end", "# x\r\n[controllers.a]", 2,
         "# x\r\n[controllers.a]\r\ngolden = \"golden/a.txt\"\r\n"},
        {"an indented header of a quoted name", "  [controllers.\"a.b\"]\nport = \"x\"\n", 1,
         "  [controllers.\"a.b\"]\ngolden = \"golden/a.txt\"\nport = \"x\"\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto edited = withGoldenKey(c.text, c.line, "golden/a.txt");
        ASSERT_TRUE(edited.has_value());
        EXPECT_EQ(*edited, c.expected);
    }
}

TEST(InventoryEdit, RefusesALineThatIsNoTableHeader) {
    const std::string inline_ = "[controllers]\na = { port = \"x\" }\n";
    EXPECT_FALSE(withGoldenKey(inline_, 2, "golden/a.txt"));
    EXPECT_FALSE(withGoldenKey("[[controllers.a]]\nport = \"x\"\n", 1, "g"));
    EXPECT_FALSE(withGoldenKey("[controllers.a]\n", 5, "g"));  // past the end
    EXPECT_FALSE(withGoldenKey("[controllers.a]\n", 0, "g"));
}
