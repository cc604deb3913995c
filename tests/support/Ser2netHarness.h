// Runs a real ser2net in the foreground for a test: one connection from a
// TCP port on 127.0.0.1 to a serial device (the simulator's pseudo-terminal),
// from a YAML configuration in a temporary directory. Plain C++ and POSIX.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <string>

#include "TempDir.h"

namespace qx84r::test {

class Ser2netHarness {
public:
    enum class Accepter {
        Raw,      // accepter: tcp,...               (socket://)
        Rfc2217,  // accepter: telnet(rfc2217),tcp,... (rfc2217://)
    };

    // Where ser2net is installed on Debian.
    static constexpr const char* kPath = "/usr/sbin/ser2net";
    // Empty when ser2net can run here, else why not (for GTEST_SKIP).
    static std::string unavailableReason();

    // Writes the configuration, starts ser2net -n -d -u -c CONFIG and waits
    // (at most 10 s) until the port listens; on another free port when the
    // one picked was taken meanwhile. `lineSettings` is the
    // connector's own setting of the device, "9600n81". Throws
    // std::runtime_error with ser2net's output when it does not come up.
    Ser2netHarness(const std::string& device, Accepter accepter,
                   const std::string& lineSettings = "9600n81");
    ~Ser2netHarness();  // stops ser2net
    Ser2netHarness(const Ser2netHarness&) = delete;
    Ser2netHarness& operator=(const Ser2netHarness&) = delete;

    std::uint16_t port() const { return port_; }
    // "socket://127.0.0.1:PORT" or "rfc2217://127.0.0.1:PORT".
    std::string url() const;

    // Ends ser2net at once (SIGKILL): every connection drops.
    void kill();

    // ser2net opens the device for each connection and closes it once the
    // connection has ended and what it sent is passed on (or dropped): after
    // that nothing more of it can reach the device. Waits until ser2net holds
    // the device no more (its open files in /proc); false when `timeout`
    // passed first.
    bool waitForDeviceClosed(std::chrono::milliseconds timeout) const;

    // A TCP port on 127.0.0.1 that nothing listens on right now.
    static std::uint16_t freePort();

private:
    // Starts ser2net on port_ and waits until it listens. What ser2net said
    // when the port was taken before it could bind it (ser2net stopped),
    // else empty.
    std::string start(const std::string& device, const std::string& lineSettings);
    bool listening() const;

    TempDir dir_{"qx84r-ser2net"};
    std::string device_;
    Accepter accepter_;
    std::uint16_t port_ = 0;
    pid_t pid_ = -1;
};

}  // namespace qx84r::test
