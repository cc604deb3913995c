// Where the simulated controller's bytes come from and go to: a
// pseudo-terminal (PtyChannel, POSIX only) or a TCP port that serves one
// client at a time (TcpChannel, every platform). Each also watches for the
// request to end: SIGTERM, SIGINT or SIGHUP (Ctrl+C or Ctrl+Break on
// Windows), and the end of stdin when stdin is a pipe, which is how a
// launcher that only holds the pipe ends the simulator.
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

namespace qx84r::sim {

// A failure of the terminal, the socket or the system's wait; what() says
// which and why. Server::run tells it and ends with 1.
class ChannelError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class Channel {
public:
    using Clock = std::chrono::steady_clock;

    // What wait() found.
    struct Events {
        bool input = false;    // read() has bytes, or finds the peer gone
        bool output = false;   // write() can take more again
        bool newPeer = false;  // a client has connected: a fresh line and no replies owed
        bool stop = false;     // asked to end (a signal, the end of stdin)
    };

    virtual ~Channel() = default;

    // Makes the channel and returns what a client opens: the terminal's
    // path ("/dev/pts/7") or the URL of the port ("socket://127.0.0.1:5000").
    // Throws ChannelError saying why it could not.
    virtual std::string open() = 0;
    // Waits until one of Events happens or `wake` has come (never, when not
    // set). `wantOutput`: the last write() could not take everything.
    // Throws ChannelError on a failure of the system's wait.
    virtual Events wait(std::optional<Clock::time_point> wake, bool wantOutput) = 0;
    // Takes what has arrived, at most `size` bytes; 0 when nothing has (a
    // TCP client that left is dropped, and the next one awaited). Throws
    // ChannelError when the channel fails.
    virtual std::size_t read(char* buffer, std::size_t size) = 0;
    // Hands on bytes; returns how many were taken (0 while the far end is
    // full). Bytes for a client that has gone are dropped. Throws
    // ChannelError when the channel fails.
    virtual std::size_t write(const char* data, std::size_t size) = 0;
    // Closes the line for good (--hangup-after).
    virtual void hangUp() = 0;
};

// The pseudo-terminal; POSIX only.
std::unique_ptr<Channel> makePtyChannel();
// A TCP port on `host` ("127.0.0.1", "localhost", "::1") and `port` (0:
// any free one).
std::unique_ptr<Channel> makeTcpChannel(const std::string& host, int port);

}  // namespace qx84r::sim
