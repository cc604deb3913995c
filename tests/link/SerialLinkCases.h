// Cases that the serial link's tests share on every system: what is sent and
// what comes back from qx84r-sim, through QtSerialPort on a pseudo-terminal
// (SerialLinkTest.cpp) and through the Win32 port under Wine
// (tests/windows/WinSerialLinkTest.cpp).
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "LinkChecks.h"
#include "io/SerialLink.h"
#include "protocol/ControllerProtocol.h"
#include "sim/ControllerModel.h"

namespace qx84r::test::serial_cases {

// What the simulator, started without --load, answers to a read.
inline std::string expectedReply(const std::string& command) {
    sim::ControllerModel model;
    return model.handle(command).reply;
}

// Sends one read and returns its reply.
inline std::string ask(SerialLink& link, const std::string& command) {
    link.sendLine(command);
    return link.awaitReply(command);
}

// Lines sent as they are, ending with a read ("B0?") whose exact reply shows
// that nothing more followed; and the same as the simulator logs them.
inline const std::vector<std::string> kSentLines = {
    "S1R", "S1R", "", "S52000", "SPHB001000", "B3 x y", "S50F\xE9\x7F", "B0?",
};
inline const std::vector<std::string> kSentLinesLogged = {
    "S1R", "S1R", "", "S52000", "SPHB001000", "B3 x y", "S50F\\xE9\\x7F", "B0?",
};

// Reads whose replies must be joined however they arrive.
inline const std::vector<std::string> kReads = {"S400", "SPH?0", "B0?", "S4FF", "SPL?F", "S4A9"};

// A write and the read that shows it was taken.
struct RoundTrip {
    std::string write;
    std::string read;
    std::string reply;
};
inline std::vector<RoundTrip> roundTrips() {
    namespace P = ControllerProtocol;
    return {
        {P::writeByteCommand(10, 0xC, "A5"), P::readByteCommand(10, 0xC), "=A5\r\n"},
        {P::writeByteCommand(10, 0xD, "0f"), P::readByteCommand(10, 0xD), "=0F\r\n"},
        {P::writeByteCommand(15, 0, "80"), P::readByteCommand(15, 0), "=80\r\n"},
        {P::writeSpeedPpsCommand(ParameterField::Hspd, 3, "012345"),
         P::readSpeedPpsCommand(ParameterField::Hspd, 3), "=012345\r\n"},
        {P::writeSpeedPpsCommand(ParameterField::Lspd, 15, "000007"),
         P::readSpeedPpsCommand(ParameterField::Lspd, 15), "=000007\r\n"},
        {P::writeBacklashCommand(4, "-0042"), P::readBacklashCommand(4), "-0042\r\n"},
    };
}

// Lines the controller never answers: resets, writes and what it does not know.
inline const std::vector<std::string> kSilentLines = {
    "S1R", "S1R", "S50312", "S5F9zz", "SPM2000500", "B70001x", "S4G0", "XYZ", "s400"};

// A link that was never opened refuses every call.
inline void expectRefusesUseBeforeOpen() {
    SerialLink link;
    EXPECT_FALSE(link.isOpen());
    EXPECT_EQ(kindOf([&] { link.sendLine("S1R"); }), LinkError::Kind::NotOpen);
    EXPECT_EQ(kindOf([&] { link.awaitReply("S400"); }), LinkError::Kind::NotOpen);
    EXPECT_EQ(kindOf([&] { link.discardInput(); }), LinkError::Kind::NotOpen);
}

}  // namespace qx84r::test::serial_cases
