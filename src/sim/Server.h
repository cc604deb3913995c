// The simulated controller served on a Channel: a pseudo-terminal or a TCP
// port (sim/Channel.h).
//
// The server prints what a client opens as the first line of stdout, then
// answers the controller's command set on the channel until it is asked to
// end (a signal, the end of stdin when it is a pipe), or until
// Options::exitAfterIdle passes without input. Replies are held back as long
// as the 9600 bit/s line would take to carry the command and the reply,
// unless pacing is off; the faults of Options are played on the way out, and
// every received line goes to the log when one is asked for. On TCP the
// controller's values stay from one client to the next; a new client starts
// with a fresh line and no replies owed.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdio>
#include <deque>
#include <memory>
#include <string>
#include <utility>

#include "sim/Channel.h"
#include "sim/ControllerModel.h"
#include "sim/SimOptions.h"

namespace qx84r::sim {

class Server {
public:
    using Clock = std::chrono::steady_clock;

    Server(Options options, ControllerModel model, std::unique_ptr<Channel> channel)
        : options_(std::move(options)),
          model_(std::move(model)),
          channel_(std::move(channel)),
          start_(Clock::now()) {}
    ~Server();

    // Throws StartError when the --log file cannot be opened.
    int run();

private:
    struct Piece {
        Clock::time_point due;
        std::string bytes;
    };

    void openLog();
    void onInput(const char* data, std::size_t size, Clock::time_point now);
    void onLine(const std::string& line, Clock::time_point firstByte, Clock::time_point now);
    void schedule(std::string reply, Clock::time_point due);
    void flushDue(Clock::time_point now);
    void startOver();  // a new client: no line under way, no replies owed
    void logLine(const std::string& line, Clock::time_point at);

    Options options_;
    ControllerModel model_;
    std::unique_ptr<Channel> channel_;
    Clock::time_point start_;
    std::FILE* log_ = nullptr;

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

// A note on stderr ("qx84r-sim: TEXT"). When stderr is a pipe that nobody
// reads (a launcher that only wanted the first line of stdout), notes are
// dropped instead of blocking the controller once the pipe is full.
void note(const std::string& text);

}  // namespace qx84r::sim
