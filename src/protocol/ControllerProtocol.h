// The command language of the QX84R controller: building command texts and
// taking values out of reply texts. Pure functions on strings; nothing here
// touches a port. Command texts are returned without the CR LF that the
// link appends.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "table/CellRule.h"
#include "table/ChannelTable.h"

namespace qx84r::ControllerProtocol {

// The line: 9600 bit/s, 8 data bits, no parity, 1 stop bit, no flow
// control; every port and device server is set from these. One character
// takes ten bits (start, eight data, stop) on the wire.
inline constexpr int kBitsPerSecond = 9600;
inline constexpr int kDataBits = 8;
inline constexpr int kStopBits = 1;
// The line settings as engineers write them: "9600 8N1".
std::string lineSettingsText();
inline constexpr std::chrono::nanoseconds kByteTime{1'000'000'000LL * 10 / kBitsPerSecond};

// The command sent twice at start-up and before each channel of the first read step.
inline constexpr std::string_view kResetCommand = "S1R";

// 0..15 -> "0".."F" (upper case). Throws std::out_of_range outside 0..15.
std::string channelDigit(int index);

// "S4" c a: read byte a (0..15) of channel c.
std::string readByteCommand(int channel, int address);
// "S5" c a + text: write byte a of channel c; text goes out unchanged.
std::string writeByteCommand(int channel, int address, std::string_view text);
// "SPH?" c / "SPM?" c / "SPL?" c. field must be Hspd, Mspd or Lspd.
std::string readSpeedPpsCommand(ParameterField field, int channel);
// "SPH" c + text, "SPM" c + text, "SPL" c + text.
std::string writeSpeedPpsCommand(ParameterField field, int channel, std::string_view text);
// "B" c "?".
std::string readBacklashCommand(int channel);
// "B" c + text.
std::string writeBacklashCommand(int channel, std::string_view text);

// The first memory address of a 24-bit column (0, 3 or 6), or of a one-byte
// column (9..F). Throws std::invalid_argument for Backlash.
int firstAddress(ParameterField field);

// Characters 2 and 3 (1-based) of a reply, or as many of them as exist.
std::string replyPositionByte(std::string_view reply);
// The last two of the first three characters of a reply.
std::string replyByte(std::string_view reply);
// The last six of the first seven characters of a reply.
std::string replySpeedPps(std::string_view reply);
// The first five characters of a reply, or all of it when shorter.
std::string replyBacklash(std::string_view reply);

// True when text is exactly n hexadecimal digits (either case).
bool isHexDigits(std::string_view text, size_t n);

// Six hex digits (three bytes, most significant first) -> "+0001234" / "-0000016".
// Throws std::invalid_argument unless hex6 is exactly six hex digits.
std::string decodeSigned24(std::string_view hex6);

// The three byte texts (upper-case hex, most significant first) of the low
// 24 bits of the value in text. Values outside the 24-bit range keep only
// their low 24 bits. Throws std::invalid_argument when text is not a signed
// decimal integer within the 32-bit range.
std::array<std::string, 3> encodeSigned24(std::string_view text);

}  // namespace qx84r::ControllerProtocol
