/*
 * Rewrites one status line in place on stderr and remembers how wide it got, so that it can be
 * blanked.
 */
#include "cli/Progress.h"

#include <algorithm>
#include <cstdio>

#ifdef _WIN32
#include <io.h>
#define isatty _isatty
#define fileno _fileno
#else
#include <unistd.h>
#endif

namespace qx84r::cli {

Progress::Progress(std::string label, std::string unit, bool allowed)
    : label_(std::move(label)),
      unit_(std::move(unit)),
      enabled_(allowed && isatty(fileno(stderr)) != 0) {}

Progress::~Progress() {
    clear();
}

void Progress::operator()(int done, int total) {
    if (!enabled_) return;
    const int n =
        std::fprintf(stderr, "\r%s: %d/%d %s", label_.c_str(), done, total, unit_.c_str());
    // Keeps the largest width, so a shorter later line leaves no remains for clear() to miss. A
    // negative result of a failed fprintf is ignored.
    width_ = std::max(width_, n);
    std::fflush(stderr);
}

void Progress::clear() {
    if (width_ == 0) return;
    std::fprintf(stderr, "\r%*s\r", width_, "");
    std::fflush(stderr);
    width_ = 0;
}

}  // namespace qx84r::cli
