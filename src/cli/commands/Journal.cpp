// qx84rctl journal: the journal of writes, oldest first, as a table or as
// its JSON lines, each entry printed as it is read.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <stdexcept>

#include "cli/Failure.h"
#include "cli/JournalView.h"
#include "cli/Output.h"
#include "cli/commands/Commands.h"
#include "io/JournalFile.h"

namespace qx84r::cli {

int runJournal(const Request& request, const RunContext& /*context*/) {
    const JournalFilter& filter = request.filter;
    const bool json = request.json;
    // Without the first batch of the table complete after this much of the
    // journal, the table goes out with what it has.
    constexpr std::uint64_t kBatchBytes = 4 * 1024 * 1024;
    auto warn = [](const std::string& warning) {
        std::fflush(stdout);
        std::fprintf(stderr, "%s: %s\n", kProgram, warning.c_str());
        std::fflush(stderr);  // between the entries, where it belongs
    };
    std::optional<JournalReader> reader;
    try {
        reader.emplace(JournalFile::path(), filter, warn);
    } catch (const JournalError& e) {
        throwFailure(kDeviceFailure, e.what());
    }
    if (reader->missing()) {
        std::fprintf(stderr, "%s: no journal yet (%s)\n", kProgram, reader->path().c_str());
        return kSuccess;
    }
    // Each entry goes out as it is read (finishStdout() flushes it and fails
    // on output that went nowhere): the first shows at once, and `| head`
    // ends the command once it has what it wants.
    JournalTable table([](const std::string& line) {
        std::fputs(line.c_str(), stdout);
        std::fputc('\n', stdout);
    });
    bool outputGone = false;
    // Between blocks of the file, also while no entry matches: a pipe that
    // nobody reads any more ends the command.
    auto between = [&] {
        if (!json && table.entries() > 0 && reader->bytesRead() >= kBatchBytes) {
            table.release();
            finishStdout();
        }
        outputGone = standardOutputGone();
        return !outputGone;
    };
    std::size_t shown = 0;
    try {
        while (const std::optional<JournalLine> entry = reader->next(between)) {
            ++shown;
            if (json) {
                std::fwrite(entry->line.constData(), 1, static_cast<size_t>(entry->line.size()),
                            stdout);
                std::fputc('\n', stdout);
            } else {
                table.add(entry->object);
            }
            finishStdout();
        }
    } catch (const JournalError& e) {
        throwFailure(kDeviceFailure, e.what());
    }
    if (outputGone)
        throwFailure(kDeviceFailure,
                     std::string("could not write to standard output: ") + std::strerror(EPIPE));
    if (const std::int64_t untold = reader->untoldDamaged(); untold > 0)
        warn("journal " + reader->path() + ": " + std::to_string(untold) + " more damaged line" +
             (untold == 1 ? " was" : "s were") + " skipped");
    if (json) return kSuccess;
    if (shown == 0) {
        std::fprintf(stderr, "%s: no entries%s\n", kProgram,
                     filter.since || filter.port ? " match" : " in the journal");
        return kSuccess;
    }
    table.release();
    finishStdout();
    return kSuccess;
}

}  // namespace qx84r::cli
