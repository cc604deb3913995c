// SerialLink's Windows back end (the Win32 port) against qx84r-sim, run under
// Wine by tools/windows/run-tests.sh: it points a COM port at the
// simulator's pseudo-terminal and runs each suite here against a simulator
// started the way the suite needs:
//   WinSerialLink          qx84r-sim --no-pacing
//   WinSerialLinkInPieces  qx84r-sim --split-bytes --reply-delay 300
//   WinSerialLinkTrailing  qx84r-sim --no-pacing --trailing JUNK
// Environment: QX84R_TEST_PORT the port (COM1), QX84R_TEST_SIM_ARGS the
// simulator's options (checked against the suite's), QX84R_TEST_SIM_LOG its
// log of received lines as a Windows path. Port names and the order of
// ports need no simulator (WinSerialPortNames).
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "LinkChecks.h"
#include "SerialLinkCases.h"
#include "io/SerialLink.h"
#include "io/WinSerialPort.h"
#include "protocol/Trace.h"

using namespace qx84r;
using namespace std::chrono_literals;
using namespace qx84r::test::serial_cases;
using Clock = std::chrono::steady_clock;
using qx84r::test::kindOf;
using qx84r::test::TraceRecorder;

namespace {

constexpr auto kHang = 10s;  // only catches hangs

std::string env(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

// Wine lets a COM port be opened twice; Windows itself does not.
bool underWine() {
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

// A reply as the trace shows it: "< " and the text without its CR LF.
std::string tracedReply(const std::string& reply) {
    return "< " + reply.substr(0, reply.find("\r\n"));
}

// The simulator's log: "<seconds> <line>" for every line it received.
class SimLog {
public:
    explicit SimLog(std::string path) : path_(std::move(path)) {}
    std::vector<std::string> lines() const {
        std::vector<std::string> out;
        std::ifstream in(path_, std::ios::binary);
        std::string entry;
        while (std::getline(in, entry)) {
            const size_t space = entry.find(' ');
            if (space != std::string::npos) out.push_back(entry.substr(space + 1));
        }
        return out;
    }
    // The lines received after the first `skip`, once there are `n` of them
    // (fewer when kHang passed first).
    std::vector<std::string> linesAfter(size_t skip, size_t n) const {
        const auto deadline = Clock::now() + kHang;
        for (;;) {
            std::vector<std::string> all = lines();
            if (all.size() >= skip + n || Clock::now() >= deadline) {
                all.erase(all.begin(), all.begin() + std::min(skip, all.size()));
                return all;
            }
            std::this_thread::sleep_for(10ms);
        }
    }

private:
    std::string path_;
};

// A suite runs against the simulator the harness started for it: the
// fixture checks that it got the one it expects and opens the port.
class SimulatorSuite : public ::testing::Test {
protected:
    explicit SimulatorSuite(std::string simArgs) : simArgs_(std::move(simArgs)) {}

    void SetUp() override {
        port_ = env("QX84R_TEST_PORT");
        if (port_.empty())
            GTEST_SKIP() << "QX84R_TEST_PORT is not set (tools/windows/run-tests.sh)";
        ASSERT_EQ(env("QX84R_TEST_SIM_ARGS"), simArgs_)
            << "this suite needs qx84r-sim started with " << simArgs_;
        link_.setTrace(trace_);
        link_.open(port_);
    }

    std::string port_;
    std::string simArgs_;
    SerialLink link_;
    std::shared_ptr<TraceRecorder> trace_ = std::make_shared<TraceRecorder>();
    SimLog log_{env("QX84R_TEST_SIM_LOG")};
};

class WinSerialLink : public SimulatorSuite {
protected:
    WinSerialLink() : SimulatorSuite("--no-pacing") {}
};

class WinSerialLinkInPieces : public SimulatorSuite {
protected:
    WinSerialLinkInPieces() : SimulatorSuite("--split-bytes --reply-delay 300") {}
};

class WinSerialLinkTrailing : public SimulatorSuite {
protected:
    WinSerialLinkTrailing() : SimulatorSuite("--no-pacing --trailing JUNK") {}
};

}  // namespace

// Every line reaches the controller as exactly its text and CR LF, once:
// the last read's exact reply shows that nothing more followed.
TEST_F(WinSerialLink, SendsEachLineAsExactlyItsBytesAndCrLf) {
    ASSERT_FALSE(env("QX84R_TEST_SIM_LOG").empty());
    const size_t before = log_.lines().size();
    for (const std::string& line : kSentLines) link_.sendLine(line);
    EXPECT_EQ(link_.awaitReply("B0?"), expectedReply("B0?"));
    EXPECT_EQ(log_.linesAfter(before, kSentLinesLogged.size()), kSentLinesLogged);
}

// Reads of every address of a channel, and writes read back.
TEST_F(WinSerialLink, ReadsEveryAddressAndReadsBackWrites) {
    for (int address = 0; address < 16; ++address) {
        const std::string command = ControllerProtocol::readByteCommand(10, address);
        EXPECT_EQ(ask(link_, command), expectedReply(command)) << command;
    }
    for (const RoundTrip& t : roundTrips()) {
        SCOPED_TRACE(t.write);
        link_.sendLine(t.write);
        // No discardInput: a reply to the write would spoil the read's.
        EXPECT_EQ(ask(link_, t.read), t.reply);
    }
}

TEST_F(WinSerialLink, NothingComesBackForResetWritesAndUnknownLines) {
    for (const std::string& line : kSilentLines) link_.sendLine(line);
    EXPECT_EQ(ask(link_, "S401"), expectedReply("S401"));
}

// A reply nobody took is dropped, shown in the trace as discarded.
TEST_F(WinSerialLink, DiscardsStaleInput) {
    const size_t before = log_.lines().size();
    link_.sendLine("S400");  // its reply is never taken
    ASSERT_EQ(log_.linesAfter(before, 1).size(), 1u);
    std::this_thread::sleep_for(200ms);  // let the unwanted reply arrive
    link_.discardInput();
    EXPECT_EQ(ask(link_, "S409"), expectedReply("S409"));
    link_.discardInput();  // nothing more came: no line
    EXPECT_EQ(trace_->shown(), (std::vector<std::string>{
                                   "> S400", tracedReply(expectedReply("S400")) + " (discarded)",
                                   "> S409", tracedReply(expectedReply("S409"))}));
}

// A line the controller does not answer: a Timeout naming the command and
// the bound, never early; the trace shows the wait ended with nothing; the
// port stays open and the next read works.
TEST_F(WinSerialLink, GivesUpOnAMissingReplyNamingTheCommand) {
    struct Case {
        std::chrono::milliseconds bound;
        std::string message;
    };
    const Case cases[] = {
        {kDefaultReplyTimeout, "no reply from the controller to S1R within 1 s"},
        {300ms, "no reply from the controller to S1R within 300 ms"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.message);
        trace_->lines.clear();
        link_.setReplyTimeout(k.bound);
        link_.sendLine("S1R");
        const auto start = Clock::now();
        try {
            link_.awaitReply("S1R");
            ADD_FAILURE() << "a reply came";
        } catch (const LinkError& e) {
            const auto waited = Clock::now() - start;
            EXPECT_EQ(e.kind(), LinkError::Kind::Timeout);
            EXPECT_STREQ(e.what(), k.message.c_str());
            EXPECT_GE(waited, k.bound);
            EXPECT_LT(waited, kHang);
        }
        EXPECT_EQ(trace_->shown(), (std::vector<std::string>{"> S1R", "<  (incomplete)"}));
        EXPECT_TRUE(link_.isOpen());
        EXPECT_EQ(ask(link_, "S402"), expectedReply("S402"));
    }
}

TEST_F(WinSerialLink, CanBeClosedAndOpenedAgain) {
    EXPECT_EQ(ask(link_, "S400"), expectedReply("S400"));
    link_.close();
    EXPECT_FALSE(link_.isOpen());
    EXPECT_EQ(kindOf([&] { link_.sendLine("S400"); }), LinkError::Kind::NotOpen);
    link_.open(port_);
    EXPECT_EQ(ask(link_, "B2?"), expectedReply("B2?"));
}

TEST_F(WinSerialLink, TellsThatAPortIsInUse) {
    if (underWine()) GTEST_SKIP() << "Wine opens a COM port more than once";
    SerialLink second;
    try {
        second.open(port_);
        ADD_FAILURE() << "opened twice";
    } catch (const LinkError& e) {
        EXPECT_EQ(e.kind(), LinkError::Kind::OpenFailed);
        EXPECT_EQ(e.reason(), "the port is in use by another program") << e.what();
        EXPECT_EQ(e.advice(), "close that program and try again");
    }
    // The first holder goes on undisturbed.
    EXPECT_EQ(ask(link_, "S400"), expectedReply("S400"));
}

// The port the harness set up is listed, by the name --port takes.
TEST_F(WinSerialLink, ListsThePort) {
    std::vector<std::string> names;
    for (const PortInfo& p : SerialLink::availablePorts()) names.push_back(p.name);
    EXPECT_NE(std::find(names.begin(), names.end(), port_), names.end());
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end(), WinSerialPort::naturalLess));
}

// Replies that come a byte at a time, late but within the bound, are joined
// into one reply and one trace line each.
TEST_F(WinSerialLinkInPieces, JoinsRepliesThatComeSlowlyInPieces) {
    std::vector<std::string> expectedTrace;
    for (const std::string& command : kReads) {
        EXPECT_EQ(ask(link_, command), expectedReply(command)) << command;
        expectedTrace.push_back("> " + command);
        expectedTrace.push_back(tracedReply(expectedReply(command)));
    }
    EXPECT_EQ(trace_->shown(), expectedTrace);
}

// A reply later than the bound: Timeout; it arrives afterwards and is
// discarded before the next command, whose reply is then the right one.
TEST_F(WinSerialLinkInPieces, DropsAReplyThatCameTooLate) {
    link_.setReplyTimeout(100ms);
    link_.sendLine("S4A2");
    EXPECT_EQ(kindOf([&] { link_.awaitReply("S4A2"); }), LinkError::Kind::Timeout);
    std::this_thread::sleep_for(600ms);  // the late reply arrives
    link_.discardInput();
    link_.setReplyTimeout(kDefaultReplyTimeout);
    EXPECT_EQ(ask(link_, "S4A3"), expectedReply("S4A3"));
    EXPECT_EQ(trace_->shown(),
              (std::vector<std::string>{"> S4A2", "<  (incomplete)",
                                        tracedReply(expectedReply("S4A2")) + " (discarded)",
                                        "> S4A3", tracedReply(expectedReply("S4A3"))}));
}

// Characters that arrive with the CR LF belong to that reply; the trace
// shows them as discarded.
TEST_F(WinSerialLinkTrailing, KeepsCharactersAfterCrLfOfTheSameTake) {
    EXPECT_EQ(ask(link_, "S400"), expectedReply("S400") + "JUNK");
    link_.discardInput();
    EXPECT_EQ(ask(link_, "B1?"), expectedReply("B1?") + "JUNK");
    EXPECT_EQ(trace_->shown(),
              (std::vector<std::string>{"> S400", tracedReply(expectedReply("S400")),
                                        "< JUNK (discarded)", "> B1?",
                                        tracedReply(expectedReply("B1?")), "< JUNK (discarded)"}));
}

TEST(WinSerialLinkUnopened, RefusesUseBeforeOpen) {
    expectRefusesUseBeforeOpen();
}

// Open errors in plain words; a missing port lists the ones there are.
TEST(WinSerialLinkUnopened, TellsWhyAPortCannotBeOpened) {
    struct Case {
        std::string name;
        std::string where;
        std::string reason;
        std::string adviceStart;
    };
    const Case cases[] = {
        {"COM9", "could not open COM9", "no such port",
         "check the port name and that the adapter is plugged in (available ports: "},
        {"COM42", "could not open COM42", "no such port", "check the port name"},
        {"NUL", "could not open NUL", "not a serial port", ""},
        {"", "", "no serial port was given", ""},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        SerialLink link;
        try {
            link.open(k.name);
            ADD_FAILURE() << "opened";
        } catch (const LinkError& e) {
            EXPECT_EQ(e.kind(), LinkError::Kind::OpenFailed);
            EXPECT_EQ(e.where(), k.where);
            EXPECT_EQ(e.reason(), k.reason);
            EXPECT_EQ(e.advice().rfind(k.adviceStart, 0), 0u) << e.advice();
        }
        EXPECT_FALSE(link.isOpen());
    }
}

TEST(WinSerialPortNames, DefaultPortIsCom1) {
    EXPECT_EQ(SerialLink::defaultPortName(), "COM1");
}

// COM10 and above go through the \\.\ form, which reaches every port.
TEST(WinSerialPortNames, OpensEveryPortThroughTheDevicePath) {
    EXPECT_EQ(WinSerialPort::devicePath("COM1"), L"\\\\.\\COM1");
    EXPECT_EQ(WinSerialPort::devicePath("COM10"), L"\\\\.\\COM10");
    EXPECT_EQ(WinSerialPort::devicePath("\\\\.\\COM12"), L"\\\\.\\COM12");
}

// The adapter's serial number as the device instance ID carries it, and
// nothing for an ID Windows made up.
TEST(WinSerialPortNames, TakesTheSerialNumberFromTheInstanceId) {
    const struct {
        const char* id;
        const char* serial;
    } rows[] = {
        {"USB\\VID_0403&PID_6001\\A12345", "A12345"},
        {"usb\\vid_10c4&pid_ea60\\0001", "0001"},
        {"FTDIBUS\\VID_0403+PID_6001+A12345A\\0000", "A12345"},
        {"FTDIBUS\\VID_0403+PID_6010+FT1B2C3DB\\0000", "FT1B2C3D"},
        {"USB\\VID_067B&PID_2303\\5&2B1D3F1&0&2", ""},
        {"ACPI\\PNP0501\\1", ""},
        {"ROOT\\PORTS\\0000", ""},
        {"USB\\VID_0403&PID_6001", ""},
        {"", ""},
        {"FTDIBUS\\VID_0403+PID_6001\\0000", ""},
    };
    for (const auto& row : rows)
        EXPECT_EQ(WinSerialPort::serialFromInstanceId(row.id), row.serial) << row.id;
}

TEST(WinSerialPortNames, TakesThePortOffTheFriendlyName) {
    EXPECT_EQ(WinSerialPort::withoutPortName("USB Serial Port (COM3)", "COM3"), "USB Serial Port");
    EXPECT_EQ(WinSerialPort::withoutPortName("Prolific USB-to-Serial Comm Port (com12)", "COM12"),
              "Prolific USB-to-Serial Comm Port");
    EXPECT_EQ(WinSerialPort::withoutPortName("Communications Port", "COM1"), "Communications Port");
    EXPECT_EQ(WinSerialPort::withoutPortName("(COM1)", "COM1"), "(COM1)");
}

TEST(WinSerialPortNames, SortsPortsNaturally) {
    std::vector<std::string> names = {"COM10", "COM2", "COM1", "COM100", "COM9", "COM11", "COM3"};
    std::sort(names.begin(), names.end(), WinSerialPort::naturalLess);
    EXPECT_EQ(names, (std::vector<std::string>{"COM1", "COM2", "COM3", "COM9", "COM10", "COM11",
                                               "COM100"}));
    EXPECT_FALSE(WinSerialPort::naturalLess("COM2", "COM2"));
}
