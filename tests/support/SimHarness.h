// Runs qx84r-sim on a pseudo-terminal for a test, with its log of received
// lines in a temporary directory. Plain C++ and POSIX: usable from GoogleTest
// and Qt Test binaries alike.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "TempDir.h"

namespace qx84r::test {

class SimHarness {
public:
    // Starts qx84r-sim with --log <temporary file> and extraArgs, and waits
    // (at most 10 s) for the terminal path it prints. Throws
    // std::runtime_error when the simulator cannot be started.
    explicit SimHarness(std::vector<std::string> extraArgs = {"--no-pacing"});
    ~SimHarness();  // stops the simulator and removes the log
    SimHarness(const SimHarness&) = delete;
    SimHarness& operator=(const SimHarness&) = delete;

    // The pseudo-terminal to open, e.g. /dev/pts/7.
    const std::string& port() const { return port_; }

    // The lines the simulator received, in order, without their CR LF and
    // time; bytes outside 0x20..0x7E appear as \xNN.
    std::vector<std::string> receivedLines() const;
    // The same with the seconds since the simulator started.
    std::vector<std::pair<double, std::string>> receivedTimed() const;

    // Waits until at least n lines were received; false when `timeout` passed first.
    bool waitForLines(size_t n, std::chrono::milliseconds timeout) const;

    // Everything the terminal was sent before now, once all of it has
    // arrived: writes a line of the test's own (kMark) to the terminal and
    // waits until the simulator has received it; the lines before it. For a
    // terminal that no program holds any more (one that ended): nullopt
    // when it cannot be opened or the mark is not in within `timeout`.
    static constexpr const char* kMark = "QX84R-TEST-MARK";
    std::optional<std::vector<std::string>> receivedBeforeMark(
        std::chrono::milliseconds timeout) const;

    // Waits for the simulator to end on its own (--hangup-after,
    // --exit-after-idle); true once it has, false when `timeout` passed first.
    bool waitForExit(std::chrono::milliseconds timeout);
    bool running();

    const std::string& logPath() const { return logPath_; }
    pid_t pid() const { return pid_; }

    // $QX84R_BIN_DIR/qx84r-sim when the variable is set (ctest sets it),
    // else the simulator of the build that compiled this harness.
    static std::string simulatorPath();

private:
    void reap(bool block);
    void shutDown();
    static void stopAllAtExit();

    std::optional<TempDir> dir_;  // holds the log; gone once the simulator is stopped
    std::string logPath_;
    std::string port_;
    pid_t pid_ = -1;
    int stdinFd_ = -1;
    bool exited_ = false;
};

}  // namespace qx84r::test
