/*
 * Sends text and lines to C's stdout, turns output that did not arrive into a Failure, and words
 * table differences and counts for printing. Both ways of printing end in finishStdout(), because
 * a buffered write may fail only when it is flushed.
 */
#include "cli/Output.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

#include "cli/Failure.h"
#include "table/TableDiff.h"

namespace qx84r::cli {

// The reason is told when this flush is what failed; errno says nothing
// reliable about an earlier write.
void finishStdout() {
    const bool flushed = std::fflush(stdout) == 0;
    const std::string why = flushed ? std::string() : std::string(": ") + std::strerror(errno);
    // The stream's error flag stays set, so a write that failed earlier is caught here even when
    // this flush succeeds.
    if (!flushed || std::ferror(stdout))
        throwFailure(kDeviceFailure, "could not write to standard output" + why);
}

void writeStdout(const std::string& text) {
#ifdef _WIN32
    // In text mode Windows would write each \n as \r\n. The stream stays binary for later prints
    // too.
    _setmode(_fileno(stdout), _O_BINARY);
#endif
    std::fwrite(text.data(), 1, text.size(), stdout);
    finishStdout();
}

void printLines(const std::vector<std::string>& lines) {
    for (const std::string& line : lines) std::printf("%s\n", line.c_str());
    finishStdout();
}

std::string printLinesDuringTransfer(const std::vector<std::string>& lines) {
    try {
        printLines(lines);
    } catch (const Failure& f) {
        return f.what();
    }
    return {};
}

std::vector<std::string> differenceLines(const ChannelTable& a, const ChannelTable& b) {
    std::vector<std::string> out;
    for (const CellDifference& d : differingCells(a, b))
        out.push_back(cellLabel(d.field, d.channel) + ": " + d.left + " -> " + d.right);
    return out;
}

std::string countOf(std::size_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace qx84r::cli
