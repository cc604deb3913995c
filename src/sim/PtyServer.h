// The simulated controller served on a pseudo-terminal (POSIX only).
//
// The server prints the terminal path as the first line of stdout, then
// answers the controller's command set on it until it receives SIGTERM,
// SIGINT or SIGHUP, until stdin reaches end of file when it is a pipe, or
// until Options::exitAfterIdle passes without input. Replies are held back as
// long as the 9600 bit/s line would take to carry the command and the reply,
// unless pacing is off; the faults of Options are played on the way out, and
// every received line goes to the log when one is asked for.
#pragma once

#include <chrono>
#include <cstddef>
#include <deque>
#include <string>
#include <utility>

#include "sim/ControllerModel.h"
#include "sim/SimOptions.h"

namespace qx84r::sim {

class Server {
public:
    using Clock = std::chrono::steady_clock;

    Server(Options options, ControllerModel model)
        : options_(std::move(options)), model_(std::move(model)), start_(Clock::now()) {}

    int run();

private:
    struct Piece {
        Clock::time_point due;
        std::string bytes;
    };

    void openTerminal();
    void openLog();
    void onInput(const char* data, std::size_t size, Clock::time_point now);
    void onLine(const std::string& line, Clock::time_point firstByte, Clock::time_point now);
    void schedule(std::string reply, Clock::time_point due);
    bool flushDue(Clock::time_point now);  // false when the terminal is gone
    void logLine(const std::string& line, Clock::time_point at);
    void note(const std::string& text);

    Options options_;
    ControllerModel model_;
    Clock::time_point start_;
    int master_ = -1;
    int slave_ = -1;
    int log_ = -1;
    bool watchStdin_ = false;

    std::string line_;
    Clock::time_point lineStart_{};
    Clock::time_point lastInput_{};
    Clock::time_point rxFree_{};  // when the modelled receive line is idle again
    Clock::time_point txFree_{};  // when the modelled send line is idle again
    std::deque<Piece> out_;
    std::size_t outOffset_ = 0;  // bytes of out_.front() already written
    bool blocked_ = false;       // the last write could not take everything
    long linesReceived_ = 0;
    long replies_ = 0;
    bool hangUp_ = false;
};

}  // namespace qx84r::sim
