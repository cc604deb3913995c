#include "cli/Journaling.h"

#include <cstdio>

#include "Version.h"
#include "cli/Failure.h"
#include "io/JournalFile.h"
#include "transfer/Journal.h"

namespace qx84r::cli {

std::string appendToJournal(JournalEntry entry) {
    entry.user = JournalFile::currentUser();
    entry.host = JournalFile::currentHost();
    entry.program = kProgram;
    entry.version = kVersion;
    return JournalFile::append(JournalFile::path(), journalLine(entry));
}

void addToJournal(bool enabled, const std::string& port, const EndedWrite& write,
                  const JournalOrigin& origin) {
    if (!enabled || write.sent <= 0) return;
    JournalEntry entry = journalEntry(write);
    entry.port = port;
    entry.command = origin.command;
    entry.file = origin.file;
    entry.commit = origin.commit;
    const std::string error = appendToJournal(std::move(entry));
    if (!error.empty()) {
        std::fflush(stdout);
        std::fprintf(stderr, "%s: %s; the write itself is not affected by this\n", kProgram,
                     error.c_str());
    }
}

}  // namespace qx84r::cli
