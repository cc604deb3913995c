#include "history/GitProgram.h"

#include "table/Text.h"

namespace qx84r::history {

std::string gitTimedOutText(std::chrono::milliseconds bound) {
    return "git did not answer within " + formatDuration(bound);
}

std::string windowsCommandLine(const std::vector<std::string>& words) {
    std::string line;
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::string& word = words[i];
        if (i > 0) line += ' ';
        // argv[0] ends at the next quote: no backslash escapes there.
        if (i == 0) {
            line += '"' + word + '"';
            continue;
        }
        if (!word.empty() && word.find_first_of(" \t\n\v\"") == std::string::npos) {
            line += word;
            continue;
        }
        line += '"';
        std::size_t backslashes = 0;
        for (const char c : word) {
            if (c == '\\') {
                ++backslashes;
                continue;
            }
            // Backslashes are plain unless a quote follows them: then each
            // stands doubled, and the quote escaped.
            line.append(c == '"' ? 2 * backslashes + 1 : backslashes, '\\');
            line += c;
            backslashes = 0;
        }
        // Before the closing quote, doubled.
        line.append(2 * backslashes, '\\');
        line += '"';
    }
    return line;
}

}  // namespace qx84r::history
