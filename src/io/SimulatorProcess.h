// Starts qx84r-sim on a pseudo-terminal for --simulate and for tests, and
// stops it again. Lives on the thread that created it.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

class QProcess;

namespace qx84r {

class SimulatorProcess {
public:
    SimulatorProcess();
    ~SimulatorProcess();  // stops the simulator
    SimulatorProcess(const SimulatorProcess&) = delete;
    SimulatorProcess& operator=(const SimulatorProcess&) = delete;

    // Starts `program` (by default qx84r-sim beside the running executable)
    // with `arguments` and waits for the terminal path it prints first.
    // Throws std::runtime_error with a clear message when it cannot.
    void start(const std::vector<std::string>& arguments = {}, const std::string& program = {});
    void stop();

    // How long start() waits for the terminal path (5 s unless set).
    void setStartTimeout(std::chrono::milliseconds timeout) { startTimeout_ = timeout; }

    // The pseudo-terminal to open, e.g. /dev/pts/7.
    const std::string& portName() const { return portName_; }

    // The simulator beside the running executable (applicationDirPath).
    static std::string defaultProgram();

private:
    std::unique_ptr<QProcess> process_;
    std::string portName_;
    std::chrono::milliseconds startTimeout_{5000};
};

}  // namespace qx84r
