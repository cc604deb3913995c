// qx84r-sim's command line: what it asks of the simulator, and its usage
// text.
#pragma once

#include <chrono>
#include <optional>
#include <stdexcept>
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
    bool help = false;  // --help: main prints usageText() and ends with 0
};

// A command line the simulator cannot follow. main tells it on stderr with a
// pointer to --help and ends with 2.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// What the simulator is to start from cannot be had: the --load file, the
// --log file. main tells it on stderr and ends with 2.
class StartError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Reads the command line. Throws UsageError for a bad option.
Options parseOptions(int argc, char** argv);

// The text --help prints.
const char* usageText();

}  // namespace qx84r::sim
