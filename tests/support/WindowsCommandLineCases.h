// The hard cases of a Windows command line: words whose spaces, tabs,
// quotes and backslashes (before a quote, before the end, or alone) the
// quoting must carry over exactly as CommandLineToArgvW and the C runtime
// read them back. Each with the word as it stands on the line after a
// program name. Plain C++, for the Linux and the Windows tests alike.
#pragma once

#include <string>
#include <vector>

namespace qx84r::test {

struct CommandLineCase {
    const char* what;
    std::string word;
    std::string onTheLine;
};

inline const std::vector<CommandLineCase>& windowsCommandLineCases() {
    static const std::vector<CommandLineCase> cases = {
        {"a plain word", "fill", "fill"},
        {"an empty word", "", R"("")"},
        {"a space", "a b", R"("a b")"},
        {"a tab", "a\tb", "\"a\tb\""},
        {"a quote", R"(say "hi")", R"("say \"hi\"")"},
        {"a quote alone", R"(")", R"("\"")"},
        {"two quotes", R"("")", R"("\"\"")"},
        {"backslashes alone stay as they are", R"(C:\work\a\\b)", R"(C:\work\a\\b)"},
        {"a UNC path", R"(\\server\share\h.git)", R"(\\server\share\h.git)"},
        {"a backslash before a quote", R"(a\"b)", R"("a\\\"b")"},
        {"two backslashes before a quote", R"(a\\"b)", R"("a\\\\\"b")"},
        {"a backslash at the end of a quoted word", R"(C:\Program Files\)",
         R"("C:\Program Files\\")"},
        {"two backslashes at the end of a quoted word", R"(a b\\)", R"("a b\\\\")"},
        {"a backslash at the end of a plain word", R"(C:\work\)", R"(C:\work\)"},
        {"backslashes inside a quoted word", R"(C:\Program Files\Git\cmd)",
         R"("C:\Program Files\Git\cmd")"},
        {"a line end", "a\nb", "\"a\nb\""},
        {"text beyond ASCII", "\xE6\x97\xA5\xE6\x9C\xAC \xC3\xBC",
         "\"\xE6\x97\xA5\xE6\x9C\xAC \xC3\xBC\""},
        {"a word that looks quoted", R"("a b")", R"("\"a b\"")"},
    };
    return cases;
}

}  // namespace qx84r::test
