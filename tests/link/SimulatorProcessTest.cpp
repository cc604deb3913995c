// Launching qx84r-sim for --simulate.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>

#include "SimHarness.h"
#include "TempDir.h"
#include "io/SerialLink.h"
#include "io/SimulatorProcess.h"

using namespace qx84r;
using namespace std::chrono_literals;

namespace {

std::string simulator() {
    return qx84r::test::SimHarness::simulatorPath();
}

// A script in a temporary directory standing in for a broken simulator.
class FakeProgram {
public:
    // The temporary stream is destroyed at the end of its statement, so the script is written out
    // and closed before chmod makes it executable; Linux refuses to run a file that is still open
    // for writing.
    explicit FakeProgram(const std::string& body) : path_(dir_.file("fake-sim")) {
        std::ofstream(path_) << "#!/bin/sh\n" << body << "\n";
        ::chmod(path_.c_str(), 0755);
    }
    const std::string& path() const { return path_; }

private:
    // Must stay declared before path_: members are initialised in declaration order, and path_ is
    // built from dir_.
    qx84r::test::TempDir dir_;
    std::string path_;
};

}  // namespace

// Stopping ends the simulator: a client still connected sees it hang up.
TEST(SimulatorProcess, StartsTheSimulatorAndStopsIt) {
    SimulatorProcess process;
    process.start({"--no-pacing"}, simulator());
    const std::string port = process.portName();
    // rfind with position 0 tests only for a prefix: it gives 0 on a match and npos otherwise.
    ASSERT_EQ(port.rfind("/dev/", 0), 0u) << port;

    SerialLink link;
    link.open(port);
    link.sendLine("B5?");
    // Seven characters are a sign, four digits and CR LF, as in "-0042\r\n".
    EXPECT_EQ(link.awaitReply("B5?").size(), 7u);

    process.stop();
    EXPECT_EQ(process.portName(), "");
    // The hang-up may surface while sending or while waiting, so both calls share the try and
    // either may throw.
    try {
        link.sendLine("B5?");
        link.awaitReply("B5?");
        ADD_FAILURE() << "the simulator still answers";
    } catch (const LinkError& e) {
        EXPECT_EQ(e.kind(), LinkError::Kind::HangUp) << e.what();
    }
    process.stop();  // stopping twice is harmless
}

TEST(SimulatorProcess, StartingAgainReplacesTheRunningSimulator) {
    SimulatorProcess process;
    process.start({"--no-pacing"}, simulator());
    SerialLink first;
    first.open(process.portName());

    process.start({"--no-pacing"}, simulator());
    EXPECT_THROW(
        {
            first.sendLine("S400");
            first.awaitReply("S400");
        },
        LinkError);

    // The name is asked for again, because the new simulator may have a different terminal.
    SerialLink second;
    second.open(process.portName());
    second.sendLine("S400");
    // Five characters are "=", two hex digits and CR LF, as in "=A5\r\n".
    EXPECT_EQ(second.awaitReply("S400").size(), 5u);
}

TEST(SimulatorProcess, SaysClearlyWhyTheSimulatorDidNotStart) {
    FakeProgram silentExit("exit 3");
    FakeProgram complains("echo 'no pty for you' >&2; exit 1");
    // exec puts sleep in the shell's place, so ending the started process leaves no orphaned sleep
    // behind.
    FakeProgram mute("exec sleep 30");
    // A bare echo prints just a newline, and the sleep keeps the process alive, so the empty line
    // is what fails here and not an early exit.
    FakeProgram emptyLine("echo; exec sleep 30");

    struct Case {
        std::string program;
        std::vector<std::string> args;
        std::vector<std::string> expected;
    };
    // Every string in expected must occur somewhere in the one error message.
    const Case cases[] = {
        {"/nonexistent/qx84r-sim",
         {},
         {"/nonexistent/qx84r-sim was not found", "qx84r-sim target"}},
        {"/tmp", {}, {"/tmp is not an executable program"}},
        {silentExit.path(), {}, {"ended before naming its terminal", "exit code 3"}},
        {complains.path(), {}, {"ended before naming its terminal", "no pty for you"}},
        {mute.path(), {}, {"did not name its terminal within 300 ms"}},
        {emptyLine.path(), {}, {"printed an empty first line"}},
        {simulator(), {"--load", "/nonexistent/p.txt"}, {"could not open /nonexistent/p.txt"}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.program);
        SimulatorProcess process;
        // The mute case's expected text quotes this bound, so change both together.
        process.setStartTimeout(300ms);
        try {
            process.start(k.args, k.program);
            ADD_FAILURE() << "started";
        } catch (const std::runtime_error& e) {
            for (const std::string& part : k.expected)
                EXPECT_NE(std::string(e.what()).find(part), std::string::npos) << e.what();
        }
        EXPECT_EQ(process.portName(), "");
    }
}

TEST(SimulatorProcess, LooksForTheSimulatorBesideTheProgram) {
    const std::string program = SimulatorProcess::defaultProgram();
    char self[4096] = {};
    // readlink adds no terminating null; the zeroed buffer and the byte held back supply it.
    ASSERT_GT(::readlink("/proc/self/exe", self, sizeof self - 1), 0);
    // Keeps the characters before the last slash: for "/build/tests/run" rfind gives 12, leaving
    // "/build/tests".
    const std::string dir(self, std::string(self).rfind('/'));
    EXPECT_EQ(program, dir + "/qx84r-sim");
}
