// qx84r-sim's command line: what it asks of the simulator, and its usage
// text.
#pragma once

#include <chrono>
#include <optional>
#include <string>

namespace qx84r::sim {

// What the simulator was asked to do; every field is described by --help.
struct Options {
    // --listen HOST:PORT: TCP instead of a pseudo-terminal.
    std::optional<std::string> listenHost;
    int listenPort = 0;
    std::string loadFile;
    std::string logFile;
    bool pacing = true;
    bool splitBytes = false;
    bool splitCrLf = false;
    bool crOnly = false;  // end replies with CR alone, without LF
    std::string trailing;
    std::optional<long> silentAfter;
    std::optional<long> garbleAfter;
    std::optional<long> hangupAfter;
    std::string ignoreWrites;
    std::chrono::milliseconds replyDelay{0};
    std::optional<std::chrono::nanoseconds> exitAfterIdle;
};

// Reads the command line. --help prints the usage text and exits with 0; a
// bad option is reported on stderr with a pointer to --help, and exits with 2.
Options parseOptions(int argc, char** argv);

}  // namespace qx84r::sim
