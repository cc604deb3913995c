// The simulated controller on a TCP port, on POSIX sockets. One client at a
// time: further ones wait in the listen queue until it leaves.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

#include "sim/Channel.h"
#include "sim/PosixWait.h"
#include "sim/TcpUrl.h"

namespace qx84r::sim {
namespace {

// Two descriptors hold the state, with -1 for closed: listener_ is set by open and closed by
// hangUp, client_ is set by accept and closed by dropClient. While client_ is set, wait leaves the
// listener alone, which is what keeps it to one client.
class TcpChannel : public Channel {
public:
    TcpChannel(std::string host, int port) : host_(std::move(host)), port_(port) {}
    ~TcpChannel() override { hangUp(); }

    std::string open() override {
        posix::prepareWait();
        addrinfo hints{};
        hints.ai_family = AF_UNSPEC;
        hints.ai_socktype = SOCK_STREAM;
        hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
        addrinfo* found = nullptr;
        const std::string service = std::to_string(port_);
        if (const int rc = ::getaddrinfo(host_.c_str(), service.c_str(), &hints, &found); rc != 0)
            throw ChannelError("could not find the address " + host_ + ": " + ::gai_strerror(rc));
        std::string why = "no address";
        // Stops at the first address that listens, so a name with both an IPv6 and an IPv4 address
        // is served on one of them. why keeps the last failure for the message.
        for (addrinfo* a = found; a && listener_ < 0; a = a->ai_next) {
            const int s = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
            if (s < 0) {
                why = std::strerror(errno);
                continue;
            }
            // Lets a restarted simulator bind its port again while connections of the previous run
            // are still in TIME_WAIT.
            const int on = 1;
            ::setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
            if (::bind(s, a->ai_addr, a->ai_addrlen) != 0 || ::listen(s, 4) != 0) {
                // Read before close, which may change errno.
                why = std::strerror(errno);
                ::close(s);
                continue;
            }
            listener_ = s;
        }
        ::freeaddrinfo(found);
        if (listener_ < 0)
            throw ChannelError("could not listen on " + host_ + ":" + service + ": " + why);
        // With port 0 the system picks the port, so the URL is made from the bound address and not
        // from port_.
        sockaddr_storage bound{};
        socklen_t length = sizeof bound;
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&bound), &length);
        return socketUrl(reinterpret_cast<const sockaddr*>(&bound), length);
    }

    Events wait(std::optional<Clock::time_point> wake, bool wantOutput) override {
        std::vector<pollfd> fds;
        // POLLOUT is asked for only while output is pending: a socket with room is writable at
        // once, and the wait would never sleep.
        if (client_ >= 0)
            fds.push_back({client_, static_cast<short>(POLLIN | (wantOutput ? POLLOUT : 0)), 0});
        else
            fds.push_back({listener_, POLLIN, 0});
        Events events;
        events.stop = posix::waitFor(fds, wake);
        if (events.stop) return events;
        if (client_ < 0) {
            if (fds[0].revents & POLLIN) events.newPeer = accept();
            return events;
        }
        // A hangup or an error counts as input, so that the following read meets it in recv and
        // drops the client.
        events.input = (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0;
        events.output = (fds[0].revents & POLLOUT) != 0;
        return events;
    }

    std::size_t read(char* buffer, std::size_t size) override {
        if (client_ < 0) return 0;
        const ssize_t n = ::recv(client_, buffer, size, 0);
        if (n > 0) return static_cast<std::size_t>(n);
        // Nothing to read at the moment: the client stays. The result is 0 here as well as after a
        // lost connection.
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return 0;
        dropClient();  // it closed the connection, or the connection broke
        return 0;
    }

    // Returns how many bytes were taken, possibly fewer than size. 0 means the send buffer is
    // full; without a client the whole size is reported, so the data is discarded instead of
    // staying pending.
    std::size_t write(const char* data, std::size_t size) override {
        if (client_ < 0) return size;  // nobody to take it
        for (;;) {
            // MSG_NOSIGNAL turns a write to a closed connection into an EPIPE error; SIGPIPE would
            // by default end the process.
            const ssize_t n = ::send(client_, data, size, MSG_NOSIGNAL);
            if (n >= 0) return static_cast<std::size_t>(n);
            if (errno == EINTR) continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) return 0;
            dropClient();
            return size;
        }
    }

    void hangUp() override {
        dropClient();
        if (listener_ >= 0) ::close(listener_);
        listener_ = -1;
    }

private:
    bool accept() {
        // read and write rely on SOCK_NONBLOCK to get EAGAIN instead of blocking.
        const int s = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (s < 0) return false;  // gone again before it was taken
        // Without TCP_NODELAY small writes could be held back and merged, which would undo replies
        // sent in pieces.
        const int on = 1;
        ::setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        client_ = s;
        return true;
    }
    void dropClient() {
        if (client_ >= 0) ::close(client_);
        client_ = -1;
    }

    std::string host_;
    int port_;
    int listener_ = -1;
    int client_ = -1;
};

}  // namespace

// Opens nothing yet: the sockets are made, and ChannelError thrown, in open.
std::unique_ptr<Channel> makeTcpChannel(const std::string& host, int port) {
    return std::make_unique<TcpChannel>(host, port);
}

}  // namespace qx84r::sim
