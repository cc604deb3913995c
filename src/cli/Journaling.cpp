/*
 * Hands ended writes and prepared entries to JournalFile under the name kProgram.
 */
#include "cli/Journaling.h"

#include <cstdio>

#include "cli/Failure.h"
#include "io/JournalFile.h"

namespace qx84r::cli {

std::string appendToJournal(JournalEntry entry) {
    return JournalFile::addStamped(std::move(entry), kProgram);
}

void addToJournal(bool enabled, const std::string& port, const EndedWrite& write,
                  const JournalOrigin& origin) {
    if (!enabled) return;
    const std::string error = JournalFile::addWrite(write, kProgram, port, origin);
    if (!error.empty()) {
        // Buffered output goes out first, so the message lands after it where both streams share a
        // terminal.
        std::fflush(stdout);
        std::fprintf(stderr, "%s: %s\n", kProgram, error.c_str());
    }
}

}  // namespace qx84r::cli
