// The simulated controller on a pseudo-terminal (POSIX only).
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>

#include "protocol/ControllerProtocol.h"
#include "sim/Channel.h"
#include "sim/PosixWait.h"

namespace qx84r::sim {
namespace {

// Reads errno, so it must be called before anything else can change it.
ChannelError failure(const std::string& doing) {
    return ChannelError(doing + ": " + std::strerror(errno));
}

// Owns both ends of the pseudo-terminal: the simulator reads and writes the master, while clients
// open the slave by the path that open() returns.
class PtyChannel : public Channel {
public:
    ~PtyChannel() override { hangUp(); }

    std::string open() override {
        posix::prepareWait();
        // O_NOCTTY keeps the new terminal from becoming the controlling terminal of this process.
        master_ = posix_openpt(O_RDWR | O_NOCTTY);
        if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0)
            throw failure("could not create a pseudo-terminal");
        ::fcntl(master_, F_SETFD, FD_CLOEXEC);
        ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
        const char* name = ptsname(master_);
        if (name == nullptr) throw failure("could not name the pseudo-terminal");
        // Holding the far end open ourselves keeps the terminal alive while a
        // client closes and reopens it; raw mode passes CR and LF unchanged.
        slave_ = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
        termios tio{};
        if (slave_ < 0 || ::tcgetattr(slave_, &tio) != 0)
            throw failure(std::string("could not open ") + name);
        ::cfmakeraw(&tio);
        // CLOCAL ignores modem status lines, which nothing drives here, and CREAD enables
        // receiving.
        tio.c_cflag |= CLOCAL | CREAD;
        // The speed calls take the constant B9600, not a number, so a change of the protocol's
        // rate stops the build here until they are changed too.
        static_assert(ControllerProtocol::kBitsPerSecond == 9600);  // B9600
        ::cfsetispeed(&tio, B9600);
        ::cfsetospeed(&tio, B9600);
        if (::tcsetattr(slave_, TCSANOW, &tio) != 0)
            throw failure(std::string("could not set raw mode on ") + name);
        // Copied into the returned string, since ptsname may reuse its buffer on a later call.
        return name;
    }

    // Asks for POLLOUT only when output is stuck. A terminal with room is writable all the time,
    // and the wait would return at once, over and over.
    Events wait(std::optional<Clock::time_point> wake, bool wantOutput) override {
        std::vector<pollfd> fds{
            {master_, static_cast<short>(POLLIN | (wantOutput ? POLLOUT : 0)), 0}};
        Events events;
        events.stop = posix::waitFor(fds, wake);
        events.input = (fds[0].revents & POLLIN) != 0;
        events.output = (fds[0].revents & POLLOUT) != 0;
        return events;
    }

    // Returns 0 when there is nothing to read for now, including after a client has closed the
    // terminal; it does not mean the end of the channel.
    std::size_t read(char* buffer, std::size_t size) override {
        const ssize_t n = ::read(master_, buffer, size);
        if (n > 0) return static_cast<std::size_t>(n);
        // EIO: no client has the terminal open just now.
        if (n < 0 && errno != EAGAIN && errno != EINTR && errno != EIO)
            throw failure("could not read the terminal");
        return 0;
    }

    // May take only part of the data, or none when the terminal's buffer is full. The caller keeps
    // the rest and tries again once wait() reports output.
    std::size_t write(const char* data, std::size_t size) override {
        for (;;) {
            const ssize_t n = ::write(master_, data, size);
            if (n >= 0) return static_cast<std::size_t>(n);
            if (errno == EINTR) continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) return 0;
            throw failure("could not write to the terminal");
        }
    }

    // Setting both descriptors to -1 makes a second call harmless; the destructor calls this again
    // after an explicit hang-up.
    void hangUp() override {
        if (master_ >= 0) ::close(master_);
        if (slave_ >= 0) ::close(slave_);
        master_ = slave_ = -1;
    }

private:
    int master_ = -1;
    int slave_ = -1;
};

}  // namespace

std::unique_ptr<Channel> makePtyChannel() {
    return std::make_unique<PtyChannel>();
}

}  // namespace qx84r::sim
