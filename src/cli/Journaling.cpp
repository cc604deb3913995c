#include "Journaling.h"

#include <cstdio>

#include "Failure.h"
#include "io/JournalFile.h"

namespace qx84r::cli {

void addToJournal(bool enabled, const std::string& port, const EndedWrite& write) {
    if (!enabled) return;
    const std::string error = JournalFile::addWrite(write, kProgram, port);
    if (!error.empty()) {
        std::fflush(stdout);
        std::fprintf(stderr, "%s: %s\n", kProgram, error.c_str());
    }
}

}  // namespace qx84r::cli
