// The real SerialLink against qx84r-sim over a pseudo-terminal.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <thread>

#include "EventLoopThread.h"
#include "LinkChecks.h"
#include "SerialLinkCases.h"
#include "SimHarness.h"
#include "TempDir.h"
#include "files/ParameterFile.h"
#include "io/SerialLink.h"
#include "protocol/ControllerProtocol.h"
#include "sim/ControllerModel.h"

using namespace qx84r;
using namespace std::chrono_literals;
using qx84r::test::EventLoopThread;
using qx84r::test::kindOf;
using qx84r::test::SimHarness;
using Clock = std::chrono::steady_clock;
namespace P = qx84r::ControllerProtocol;
using namespace qx84r::test::serial_cases;

namespace {

// Generous bounds that only catch hangs.
constexpr auto kHang = 10s;

// A valid table with what the sample table does not reach: Forward DGLS at
// +8388607, Backward DGSL at -8388608 and a negative backlash.
ChannelTable rangeEndsTable(SpeedUnit unit) {
    ChannelTable table;
    table.setSpeedUnit(unit);
    for (int ch = 0; ch < kChannelCount; ++ch) {
        char text[16];
        std::snprintf(text, sizeof text, "%+08d", (ch % 2 ? -1 : 1) * (ch * 54321 + 17));
        table.setCell(ParameterField::Position, ch, text);
        table.setCell(ParameterField::ForwardDgls, ch, "+8388607");
        table.setCell(ParameterField::BackwardDgls, ch, "-8388608");
        for (ParameterField f :
             {ParameterField::Hspd, ParameterField::Mspd, ParameterField::Lspd}) {
            std::snprintf(
                text, sizeof text, unit == SpeedUnit::Code ? "%02X" : "%06d",
                unit == SpeedUnit::Code ? 0xA0 + ch + fieldIndex(f) : 100 * ch + fieldIndex(f));
            table.setCell(f, ch, text);
        }
        std::snprintf(text, sizeof text, "%02X", 0x11 * (ch % 15) + 1);
        for (ParameterField f : {ParameterField::Rate, ParameterField::Lmsw, ParameterField::Jog,
                                 ParameterField::ByteF})
            table.setCell(f, ch, text);
        std::snprintf(text, sizeof text, "%+05d", -ch * 7);
        table.setCell(ParameterField::Backlash, ch, text);
    }
    return table;
}

struct Connected {
    explicit Connected(std::vector<std::string> args = {"--no-pacing"}) : sim(std::move(args)) {
        link.open(sim.port());
    }
    SimHarness sim;
    SerialLink link;
};

}  // namespace

// Every line reaches the controller as exactly its text and CR LF, once:
// the last read's exact reply shows that nothing more followed.
TEST(SerialLink, SendsEachLineAsExactlyItsBytesAndCrLf) {
    Connected c;
    for (const std::string& line : kSentLines) c.link.sendLine(line);
    EXPECT_EQ(c.link.awaitReply("B0?"), expectedReply("B0?"));

    const std::vector<std::string>& logged = kSentLinesLogged;
    ASSERT_TRUE(c.sim.waitForLines(logged.size(), kHang));
    EXPECT_EQ(c.sim.receivedLines(), logged);
}

// Replies are joined however they arrive, are complete only with CR LF, and
// each following reply starts clean.
TEST(SerialLink, JoinsRepliesHoweverTheyArrive) {
    const std::vector<std::vector<std::string>> simulators = {
        {"--no-pacing"},
        {},  // paced like a 9600 bit/s line
        {"--no-pacing", "--split-bytes"},
        {"--no-pacing", "--split-crlf"},
        {"--split-bytes"},
    };
    const std::vector<std::string>& commands = kReads;
    for (const auto& args : simulators) {
        std::string name;
        for (const auto& a : args) name += a + " ";
        SCOPED_TRACE("qx84r-sim " + name);
        Connected c(args);
        for (const std::string& command : commands)
            EXPECT_EQ(ask(c.link, command), expectedReply(command)) << command;
    }
}

// Characters that arrive with the CR LF belong to that reply.
TEST(SerialLink, KeepsCharactersAfterCrLfOfTheSameTake) {
    Connected c({"--no-pacing", "--trailing", "JUNK"});
    EXPECT_EQ(ask(c.link, "S400"), expectedReply("S400") + "JUNK");
    c.link.discardInput();
    EXPECT_EQ(ask(c.link, "B1?"), expectedReply("B1?") + "JUNK");
}

TEST(SerialLink, DiscardsStaleInput) {
    Connected c;
    c.link.sendLine("S400");  // its reply is never taken
    ASSERT_TRUE(c.sim.waitForLines(1, kHang));
    // The unwanted reply has arrived once the link holds all of it.
    ASSERT_TRUE(qx84r::test::runEventsUntil(
        [&] { return c.link.bytesHeld() >= expectedReply("S400").size(); }, kHang));
    c.link.discardInput();
    EXPECT_EQ(ask(c.link, "S409"), expectedReply("S409"));
}

// Reads of every address of a channel, and writes read back.
TEST(SerialLink, ReadsEveryAddressAndReadsBackWrites) {
    Connected c;
    for (int address = 0; address < 16; ++address) {
        const std::string command = P::readByteCommand(10, address);
        const std::string reply = ask(c.link, command);
        SCOPED_TRACE(command + " -> " + reply);
        ASSERT_EQ(reply.size(), 5u);
        EXPECT_TRUE(P::isHexDigits(P::replyByte(reply), 2));
        EXPECT_EQ(reply, expectedReply(command));
    }

    for (const RoundTrip& t : roundTrips()) {
        SCOPED_TRACE(t.write);
        c.link.sendLine(t.write);
        // No discardInput: a reply to the write would spoil the read's.
        EXPECT_EQ(ask(c.link, t.read), t.reply);
    }
}

// The controller answers neither S1R nor writes; nor anything it does not know.
TEST(SerialLink, NothingComesBackForResetWritesAndUnknownLines) {
    Connected c;
    for (const std::string& line : kSilentLines) c.link.sendLine(line);
    EXPECT_EQ(ask(c.link, "S401"), expectedReply("S401"));
}

TEST(SerialLink, GivesUpOnAMissingReplyNamingTheCommand) {
    struct Case {
        std::vector<std::string> simArgs;
        std::chrono::milliseconds bound;
        bool firstAnswered;  // one command is answered before the silence
    };
    const Case cases[] = {
        {{"--no-pacing", "--silent-after", "1"}, kDefaultReplyTimeout, true},
        {{"--no-pacing", "--reply-delay", "1300"}, kDefaultReplyTimeout, false},
        {{"--no-pacing", "--reply-delay", "1300"}, 300ms, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.simArgs[1] + " " + k.simArgs[2]);
        Connected c(k.simArgs);
        c.link.setReplyTimeout(k.bound);
        if (k.firstAnswered) {
            EXPECT_EQ(ask(c.link, "S400"), expectedReply("S400"));
        }
        c.link.sendLine("S4A2");
        const auto start = Clock::now();
        try {
            c.link.awaitReply("S4A2");
            ADD_FAILURE() << "a reply came";
        } catch (const LinkError& e) {
            const auto waited = Clock::now() - start;
            EXPECT_EQ(e.kind(), LinkError::Kind::Timeout);
            EXPECT_NE(std::string(e.what()).find("no reply from the controller to S4A2 within"),
                      std::string::npos)
                << e.what();
            EXPECT_GE(waited, k.bound);  // it never gives up early
            EXPECT_LT(waited, kHang);
        }
        EXPECT_TRUE(c.link.isOpen());  // a late reply is no reason to drop the port
    }
    // The message states the bound as the operator knows it.
    Connected c({"--no-pacing", "--silent-after", "0"});
    c.link.sendLine("S4A2");
    try {
        c.link.awaitReply("S4A2");
        ADD_FAILURE() << "a reply came";
    } catch (const LinkError& e) {
        EXPECT_STREQ(e.what(), "no reply from the controller to S4A2 within 1 s");
    }
}

TEST(SerialLink, WaitsForAReplyThatIsSlowButInTime) {
    Connected c({"--no-pacing", "--reply-delay", "300"});
    EXPECT_EQ(ask(c.link, "SPM?7"), expectedReply("SPM?7"));
}

// A hang-up in mid-conversation is reported once, at once; later calls fail
// at once without touching the port.
TEST(SerialLink, ReportsAHangUpOnceAndPromptly) {
    Connected c({"--no-pacing", "--hangup-after", "3"});
    c.link.setReplyTimeout(5s);  // a hang-up must not be mistaken for silence
    EXPECT_EQ(ask(c.link, "S400"), expectedReply("S400"));
    EXPECT_EQ(ask(c.link, "S401"), expectedReply("S401"));
    const auto start = Clock::now();
    try {
        ask(c.link, "S402");
        ADD_FAILURE() << "no error";
    } catch (const LinkError& e) {
        EXPECT_EQ(e.kind(), LinkError::Kind::HangUp) << e.what();
        EXPECT_NE(std::string(e.what()).find("lost the connection to " + c.sim.port()),
                  std::string::npos)
            << e.what();
    }
    EXPECT_LT(Clock::now() - start, 4s);  // well before the 5 s reply bound
    EXPECT_FALSE(c.link.isOpen());

    const std::function<void()> later[] = {
        [&] { c.link.sendLine("S400"); },
        [&] { c.link.awaitReply("S400"); },
        [&] { c.link.discardInput(); },
    };
    for (const auto& call : later) {
        const auto t = Clock::now();
        EXPECT_EQ(kindOf(call), LinkError::Kind::NotOpen);
        EXPECT_LT(Clock::now() - t, 4s);
    }
    try {
        c.link.sendLine("S400");
    } catch (const LinkError& e) {
        EXPECT_NE(std::string(e.what()).find("was lost"), std::string::npos) << e.what();
    }
}

// In the window the link lives on a worker thread whose event loop runs
// between transfers, so QSerialPort watches the port while we are idle. A
// hang-up then must close the port (not keep the loop spinning on a port that
// is always "readable") and be reported once by the next call.
TEST(SerialLink, NoticesAHangUpWhileIdleOnAThreadWithAnEventLoop) {
    SimHarness sim({"--no-pacing", "--hangup-after", "2"});
    EventLoopThread loop;

    std::unique_ptr<SerialLink> link;
    std::string reply;
    loop.run([&] {
        link = std::make_unique<SerialLink>();
        link->open(sim.port());
        reply = ask(*link, "S400");
        link->sendLine("S1R");  // the simulator hangs up on this one
    });
    EXPECT_EQ(reply, expectedReply("S400"));
    ASSERT_TRUE(sim.waitForExit(kHang));

    bool open = true;
    const auto deadline = Clock::now() + kHang;
    while (open && Clock::now() < deadline) {
        loop.run([&] { open = link->isOpen(); });
        if (open) std::this_thread::sleep_for(5ms);
    }
    EXPECT_FALSE(open) << "the port was not closed after the hang-up";

    std::vector<LinkError::Kind> kinds;
    loop.run([&] {
        kinds.push_back(kindOf([&] { link->sendLine("S400"); }));
        kinds.push_back(kindOf([&] { link->sendLine("S400"); }));
        link.reset();
    });
    EXPECT_EQ(kinds,
              (std::vector<LinkError::Kind>{LinkError::Kind::HangUp, LinkError::Kind::NotOpen}));
}

TEST(SerialLink, CanBeClosedAndOpenedAgain) {
    Connected c;
    EXPECT_EQ(ask(c.link, "S400"), expectedReply("S400"));
    c.link.close();
    EXPECT_FALSE(c.link.isOpen());
    EXPECT_EQ(kindOf([&] { c.link.sendLine("S400"); }), LinkError::Kind::NotOpen);
    c.link.open(c.sim.port());
    EXPECT_EQ(ask(c.link, "B2?"), expectedReply("B2?"));
}

TEST(SerialLink, RefusesUseBeforeOpen) {
    expectRefusesUseBeforeOpen();
}

TEST(SerialLink, TellsWhyAPortCannotBeOpened) {
    const qx84r::test::TempDir dir;
    const std::string plainFile = dir.file("not-a-port");
    std::ofstream(plainFile) << "x";
    const std::string lockedFile = dir.file("locked");
    std::ofstream(lockedFile) << "x";
    ::chmod(lockedFile.c_str(), 0);

    struct Case {
        std::string name;
        std::vector<std::string> expected;
    };
    std::vector<Case> cases = {
        {"/dev/ttyQX84R-none", {"could not open /dev/ttyQX84R-none: no such device"}},
        {"ttyQX84R-none", {"could not open /dev/ttyQX84R-none: no such device"}},
        {plainFile, {"could not open " + plainFile + ": not a serial port"}},
        {dir.path(), {"could not open " + dir.path() + ": not a serial port"}},
        {"", {"no serial port was given"}},
    };
    if (::geteuid() != 0) {  // root may open anything
        // Only its owner may use it: joining a group would not help.
        cases.push_back({lockedFile,
                         {"could not open " + lockedFile + ": permission denied", "only ",
                          "ask your administrator"}});
    }
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        SerialLink link;
        try {
            link.open(k.name);
            ADD_FAILURE() << "opened";
        } catch (const LinkError& e) {
            EXPECT_EQ(e.kind(), LinkError::Kind::OpenFailed);
            for (const std::string& part : k.expected)
                EXPECT_NE(std::string(e.what()).find(part), std::string::npos) << e.what();
        }
        EXPECT_FALSE(link.isOpen());
    }
}

TEST(SerialLink, TellsThatAPortIsInUse) {
    Connected c;
    SerialLink second;
    try {
        second.open(c.sim.port());
        ADD_FAILURE() << "opened twice";
    } catch (const LinkError& e) {
        EXPECT_EQ(e.kind(), LinkError::Kind::OpenFailed);
        EXPECT_NE(std::string(e.what()).find("in use by another program"), std::string::npos)
            << e.what();
    }
    // The first holder goes on undisturbed.
    EXPECT_EQ(ask(c.link, "S400"), expectedReply("S400"));
}

TEST(SerialLink, PausesOnTheClockAndStopsEarlyWhenCancelled) {
    SerialLink link;  // pausing needs no port
    CancelToken token;
    auto start = Clock::now();
    link.pause(60ms, token);
    EXPECT_GE(Clock::now() - start, 60ms);

    std::thread canceller([&] {
        std::this_thread::sleep_for(50ms);
        token.cancel();
    });
    start = Clock::now();
    link.pause(60s, token);
    EXPECT_LT(Clock::now() - start, kHang);
    canceller.join();

    start = Clock::now();
    link.pause(60s, token);  // already cancelled
    EXPECT_LT(Clock::now() - start, kHang);
}

// The simulator takes a parameter file: what a read returns is what the file holds.
TEST(SerialLink, ReadsWhatAParameterFileLoadedIntoTheSimulatorHolds) {
    for (SpeedUnit unit : {SpeedUnit::Code, SpeedUnit::Pps}) {
        SCOPED_TRACE(std::string(unitName(unit)));
        const ChannelTable table = rangeEndsTable(unit);
        const qx84r::test::TempDir dir;
        const std::string file = dir.file("params.txt");
        std::ofstream(file, std::ios::binary) << ParameterFile::encode(table);

        Connected c({"--no-pacing", "--load", file});
        for (int ch : {0, 7, 15}) {
            for (ParameterField f : kAllFields) {
                std::string value;
                if (isSigned24(f)) {
                    std::string hex;
                    for (int k = 0; k < 3; ++k) {
                        const std::string cmd = P::readByteCommand(ch, P::firstAddress(f) + k);
                        hex += P::replyPositionByte(ask(c.link, cmd));
                    }
                    value = P::decodeSigned24(hex);
                } else if (f == ParameterField::Backlash) {
                    value = P::replyBacklash(ask(c.link, P::readBacklashCommand(ch)));
                } else if (isSpeed(f) && unit == SpeedUnit::Pps) {
                    value = P::replySpeedPps(ask(c.link, P::readSpeedPpsCommand(f, ch)));
                } else {
                    value = P::replyByte(ask(c.link, P::readByteCommand(ch, P::firstAddress(f))));
                }
                EXPECT_EQ(value, table.cell(f, ch)) << cellLabel(f, ch);
            }
        }
    }
}
