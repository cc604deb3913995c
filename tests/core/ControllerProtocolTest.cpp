/*
 * Checks the controller's text protocol as pure string functions, with no port involved. Builders
 * turn a field, a channel and a cell's text into a command, decoders cut the value out of a reply,
 * and the signed 24-bit pair converts between decimal cell text and three hex bytes. Bad arguments
 * are reported by exceptions, while a short reply still yields some text and a failed decimal
 * parse an empty optional.
 */
#include <gtest/gtest.h>

#include "protocol/ControllerProtocol.h"

using namespace qx84r;
namespace P = qx84r::ControllerProtocol;
using F = ParameterField;

TEST(ControllerProtocol, BuildsEveryCommandForm) {
    struct Case {
        std::string built;
        const char* expected;
    };
    // Channel and address take one hex digit each: channel 11, address 9 and the data "3C" make
    // "S5" + "B" + "9" + "3C". The speed and backlash commands carry a channel but no address.
    const Case cases[] = {
        {P::channelDigit(0), "0"},
        {P::channelDigit(10), "A"},
        {P::channelDigit(15), "F"},
        {P::readByteCommand(0, 0), "S400"},
        {P::readByteCommand(15, 9), "S4F9"},  // HSPD of channel 15 in Code mode
        {P::readByteCommand(10, 2), "S4A2"},
        {P::writeByteCommand(2, 0, "00"), "S52000"},
        {P::writeByteCommand(11, 9, "3C"), "S5B93C"},
        {P::writeByteCommand(0, 0xF, "x y"), "S50Fx y"},  // cell text goes out unchanged
        {P::readSpeedPpsCommand(F::Hspd, 3), "SPH?3"},
        {P::readSpeedPpsCommand(F::Mspd, 0), "SPM?0"},
        {P::readSpeedPpsCommand(F::Lspd, 15), "SPL?F"},
        {P::writeSpeedPpsCommand(F::Hspd, 11, "001000"), "SPHB001000"},
        {P::writeSpeedPpsCommand(F::Mspd, 1, "000500"), "SPM1000500"},
        {P::writeSpeedPpsCommand(F::Lspd, 2, "12"), "SPL212"},
        {P::readBacklashCommand(3), "B3?"},
        {P::writeBacklashCommand(4, "00010"), "B400010"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.built, c.expected);

    EXPECT_THROW(P::channelDigit(16), std::out_of_range);
    EXPECT_THROW(P::readSpeedPpsCommand(F::Rate, 0), std::invalid_argument);
}

TEST(ControllerProtocol, MemoryAddressesOfTheColumns) {
    // The first three columns lie three addresses apart because their values take three bytes per
    // channel; from Hspd at 9 on, each column takes a single address.
    const std::pair<F, int> cases[] = {{F::Position, 0}, {F::ForwardDgls, 3}, {F::BackwardDgls, 6},
                                       {F::Hspd, 9},     {F::Mspd, 0xA},      {F::Lspd, 0xB},
                                       {F::Rate, 0xC},   {F::Lmsw, 0xD},      {F::Jog, 0xE},
                                       {F::ByteF, 0xF}};
    for (auto [field, address] : cases) EXPECT_EQ(P::firstAddress(field), address);
    // Backlash has no memory address; it travels by the B commands instead.
    EXPECT_THROW(P::firstAddress(F::Backlash), std::invalid_argument);
}

TEST(ControllerProtocol, ReplyDecodersIncludingShortReplies) {
    struct Case {
        const char* name;
        std::string (*decode)(std::string_view);
        std::string reply;
        std::string expected;
    };
    // The decoders cut by position and don't look for the line end, which is why "X1\r\n" yields
    // "1\r". A reply too short for the cut comes back whole from the byte, speed and backlash
    // decoders.
    const Case cases[] = {
        {"position byte", P::replyPositionByte, "X1F\r\n", "1F"},
        {"position byte, short", P::replyPositionByte, "X1\r\n", "1\r"},
        {"position byte, one char", P::replyPositionByte, "X", ""},
        {"position byte, empty", P::replyPositionByte, "", ""},
        {"byte", P::replyByte, "X1F\r\n", "1F"},
        {"byte, trailing junk ignored", P::replyByte, "X3Czz\r\n", "3C"},
        {"byte, short keeps CR", P::replyByte, "X1\r\n", "1\r"},
        {"byte, two chars is the whole", P::replyByte, "\r\n", "\r\n"},
        {"speed", P::replySpeedPps, "X001000\r\n", "001000"},
        {"speed, short is the whole reply", P::replySpeedPps, "X12\r\n", "X12\r\n"},
        {"backlash keeps its first character", P::replyBacklash, "+0012\r\n", "+0012"},
        {"backlash, short", P::replyBacklash, "12\r\n", "12\r\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.decode(c.reply), c.expected) << c.name;
}

TEST(ControllerProtocol, Signed24BothWays) {
    struct Case {
        const char* hex6;
        const char* text;
    };
    const Case cases[] = {
        {"000010", "+0000016"}, {"FFFFF0", "-0000016"}, {"800000", "-8388608"},
        {"7FFFFF", "+8388607"}, {"000000", "+0000000"}, {"0004D2", "+0001234"},
        {"FFFFFF", "-0000001"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(P::decodeSigned24(c.hex6), c.text) << c.hex6;
        const auto b = P::encodeSigned24(c.text);
        // The three strings are the bytes, highest first. For -16 that is 16777216 - 16 =
        // 16777200, or FF, FF, F0.
        EXPECT_EQ(b[0] + b[1] + b[2], c.hex6) << c.text;
    }
    EXPECT_EQ(P::decodeSigned24("fffff0"), "-0000016") << "lower-case digits decode too";

    // Out of 24-bit range: only the low 24 bits travel, as the controller stores them.
    auto b = P::encodeSigned24("+8388608");
    // 8388608 is one above the largest positive value and sets the top bit, so it reads back as
    // negative: no round trip outside the range.
    EXPECT_EQ(b[0] + b[1] + b[2], "800000");
    EXPECT_EQ(P::decodeSigned24("800000"), "-8388608");
    b = P::encodeSigned24("16");
    EXPECT_EQ(b[0] + b[1] + b[2], "000010") << "the sign is optional";

    // The last text is all digits and still refused, so cutting to 24 bits has an upper limit.
    for (const char* bad : {"", " ", "+", "1.5", "12a", " 16", "16 ", "+-1", "99999999999"})
        EXPECT_THROW(P::encodeSigned24(bad), std::invalid_argument) << '"' << bad << '"';
    // Exactly six hex digits are accepted, no fewer, no more and no blanks.
    for (const char* bad : {"00001", "00001G", "0000100", "00 010"})
        EXPECT_THROW(P::decodeSigned24(bad), std::invalid_argument) << bad;
}

TEST(ControllerProtocol, ParseSignedDecimalStaysInRange) {
    EXPECT_EQ(parseSignedDecimal("-9223372036854775808"), INT64_MIN);
    EXPECT_EQ(parseSignedDecimal("+9223372036854775807"), INT64_MAX);
    // One above INT64_MAX gives no value instead of wrapping round.
    EXPECT_EQ(parseSignedDecimal("9223372036854775808"), std::nullopt);
    EXPECT_EQ(parseSignedDecimal("99999999999999999999999"), std::nullopt);
    EXPECT_EQ(parseSignedDecimal("-0000016"), -16);
}
