#include "cli/Journaling.h"

#include <cstdio>

#include "Version.h"
#include "cli/Failure.h"
#include "io/JournalFile.h"
#include "transfer/Journal.h"

namespace qx84r::cli {

void addToJournal(bool enabled, const std::string& port, const EndedWrite& write) {
    if (!enabled || write.sent <= 0) return;
    JournalEntry entry = journalEntry(write);
    entry.user = JournalFile::currentUser();
    entry.host = JournalFile::currentHost();
    entry.program = kProgram;
    entry.version = kVersion;
    entry.port = port;
    const std::string error = JournalFile::append(JournalFile::path(), journalLine(entry));
    if (!error.empty()) {
        std::fflush(stdout);
        std::fprintf(stderr, "%s: %s; the write itself is not affected by this\n", kProgram,
                     error.c_str());
    }
}

}  // namespace qx84r::cli
