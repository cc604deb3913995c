/*
 * Runs one ser2net child process per harness, forwarding a loopback TCP port to a serial device.
 * The constructor picks a free port and calls start(), which writes the configuration, forks and
 * polls /proc/net/tcp until the port listens; a port lost meanwhile means another round with a new
 * one. After that the test connects through url(), waitForDeviceClosed() looks at the child's open
 * files, and kill() ends and reaps it, at the latest from the destructor. pid_ carries the state:
 * above zero while there is a child to stop, -1 once it is reaped.
 */
#include "Ser2netHarness.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "WholeFile.h"
#include "link/Deadline.h"

namespace qx84r::test {

namespace {

std::string contents(const std::string& path) {
    return readWholeFile(path).value_or(std::string());
}

}  // namespace

std::string Ser2netHarness::unavailableReason() {
    if (::access(kPath, X_OK) != 0)
        return std::string(kPath) + " is not installed (Debian package ser2net; ./dev installs it)";
    return {};
}

std::uint16_t Ser2netHarness::freePort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) throw std::runtime_error(std::string("socket: ") + std::strerror(errno));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel choose a free port at bind(); getsockname() then tells which one it
    // was.
    address.sin_port = 0;
    socklen_t length = sizeof address;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        // Saved first, because close() may overwrite errno before the message is built.
        const int error = errno;
        ::close(fd);
        throw std::runtime_error(std::string("could not find a free port: ") +
                                 std::strerror(error));
    }
    ::close(fd);
    return ntohs(address.sin_port);
}

Ser2netHarness::Ser2netHarness(const std::string& device, Accepter accepter,
                               const std::string& lineSettings)
    : device_(device), accepter_(accepter) {
    // The port is free when picked but not held: something else may bind it
    // before ser2net does. ser2net then says so and listens nowhere; start
    // it again on another port.
    constexpr int kAttempts = 10;
    std::string taken;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        port_ = freePort();
        // start() returns text just for a port that was taken; its other failures throw and end
        // the loop at once.
        taken = start(device, lineSettings);
        if (taken.empty()) return;
    }
    throw std::runtime_error("ser2net found each of " + std::to_string(kAttempts) +
                             " free ports taken before it could listen: " + taken);
}

std::string Ser2netHarness::start(const std::string& device, const std::string& lineSettings) {
    const std::string config = dir_.file("ser2net.yaml");
    {
        // The stream's scope ends before the fork, so the buffered text is written out before the
        // child reads it.
        std::ofstream out(config, std::ios::trunc);
        out << "connection: &qx84r\n"
            << "  accepter: " << (accepter_ == Accepter::Rfc2217 ? "telnet(rfc2217)," : "")
            << "tcp,127.0.0.1," << port_ << "\n"
            << "  connector: serialdev," << device << "," << lineSettings << ",local\n";
        if (!out) throw std::runtime_error("could not write " + config);
    }
    const std::string log = dir_.file("ser2net.log");
    const std::string pidFile = dir_.file("ser2net.pid");
    pid_ = ::fork();
    if (pid_ < 0) throw std::runtime_error(std::string("fork: ") + std::strerror(errno));
    // The child sends both outputs to the log, where the parent looks for messages. If execl fails
    // it leaves by _exit, which skips the exit handlers and stream buffers inherited from the test
    // program; the parent then finds an ended child and throws.
    if (pid_ == 0) {
        const int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd >= 0) {
            ::dup2(fd, STDOUT_FILENO);
            ::dup2(fd, STDERR_FILENO);
        }
        // -u: no UUCP lock file, which a killed ser2net would leave behind.
        ::execl(kPath, kPath, "-n", "-d", "-u", "-P", pidFile.c_str(), "-c", config.c_str(),
                static_cast<char*>(nullptr));
        ::_exit(127);
    }
    const Deadline deadline = Deadline::in(std::chrono::seconds(10));
    while (!listening()) {
        // "Unable to startup network port ...: Address already in use"
        const std::string said = contents(log);
        if (said.find("Address already in use") != std::string::npos) {
            kill();
            return said;
        }
        int status = 0;
        // With WNOHANG the result is 0 while the child runs. Its pid means it has ended and is
        // reaped here, so pid_ is cleared: the kernel may give that number to another process,
        // which kill() must not hit.
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            throw std::runtime_error("ser2net ended at start: " + contents(log));
        }
        if (deadline.expired()) {
            // The exception leaves the constructor, so the destructor will not run: the child has
            // to be stopped here.
            kill();
            throw std::runtime_error("ser2net did not listen on port " + std::to_string(port_) +
                                     " within 10 s: " + contents(log));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return {};
}

Ser2netHarness::~Ser2netHarness() {
    kill();
}

std::string Ser2netHarness::url() const {
    return std::string(accepter_ == Accepter::Rfc2217 ? "rfc2217" : "socket") +
           "://127.0.0.1:" + std::to_string(port_);
}

void Ser2netHarness::kill() {
    // Makes a second call harmless, and keeps -1 from ::kill(), where it stands for every process
    // the caller may signal.
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    int status = 0;
    // Waits until the killed child is reaped, so no zombie stays; the loop repeats only when a
    // signal interrupts the wait.
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
}

bool Ser2netHarness::waitForDeviceClosed(std::chrono::milliseconds timeout) const {
    std::error_code error;
    // The links in /proc/PID/fd show resolved paths, so device_ is resolved before comparing. A
    // device path that is gone, or a ser2net already stopped, gives false at once.
    const std::filesystem::path device = std::filesystem::canonical(device_, error);
    if (error || pid_ <= 0) return false;
    const std::filesystem::path fds = "/proc/" + std::to_string(pid_) + "/fd";
    const auto holds = [&] {
        std::error_code e;
        for (const auto& fd : std::filesystem::directory_iterator(fds, e)) {
            // A file may close between the listing and this read; the error then yields an empty
            // path, which does not match the device.
            std::error_code linkError;
            if (std::filesystem::read_symlink(fd.path(), linkError) == device) return true;
        }
        // A ser2net that has ended holds nothing; one whose files cannot be
        // listed may still hold the device.
        return e && e != std::errc::no_such_file_or_directory;
    };
    const Deadline deadline = Deadline::in(timeout);
    while (holds()) {
        if (deadline.expired()) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// Asks the kernel rather than connecting, which would make ser2net open the
// device: a listening socket on 127.0.0.1:port in /proc/net/tcp.
bool Ser2netHarness::listening() const {
    std::ifstream table("/proc/net/tcp");
    char wanted[32];
    std::snprintf(wanted, sizeof wanted, "0100007F:%04X", port_);
    std::string line;
    std::getline(table, line);  // the header
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, state;
        fields >> slot >> local >> remote >> state;
        // 0A is the listening state; a mere connection on the same local port has another state
        // and does not count.
        if (local == wanted && state == "0A") return true;
    }
    return false;
}

}  // namespace qx84r::test
