// Starts qx84r-sim for --simulate and for tests, and stops it again: on a
// pseudo-terminal, or on Windows, which has none, on a TCP port of the
// loopback address (--listen 127.0.0.1:0), whose URL is then the port name.
// Lives on the thread that created it.
#pragma once

#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

class QProcess;

namespace qx84r {

// The simulator could not be started; what() says why.
class SimulatorError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class SimulatorProcess {
public:
    SimulatorProcess();
    ~SimulatorProcess();  // stops the simulator
    SimulatorProcess(const SimulatorProcess&) = delete;
    SimulatorProcess& operator=(const SimulatorProcess&) = delete;

    // Starts `program` (by default qx84r-sim beside the running executable)
    // with `arguments` and waits for the port it prints first.
    // Throws SimulatorError with a clear message when it cannot.
    void start(const std::vector<std::string>& arguments = {}, const std::string& program = {});
    void stop();

    // How long start() waits for the port's name (5 s unless set).
    void setStartTimeout(std::chrono::milliseconds timeout) { startTimeout_ = timeout; }

    // The port to open: a pseudo-terminal (/dev/pts/7) or, on Windows, a URL
    // (socket://127.0.0.1:50123).
    const std::string& portName() const { return portName_; }

    // The simulator beside the running executable (applicationDirPath).
    static std::string defaultProgram();

private:
    std::unique_ptr<QProcess> process_;
    std::string portName_;
    std::chrono::milliseconds startTimeout_{5000};
};

}  // namespace qx84r
