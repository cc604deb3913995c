/*
 * Turns channels, fields and values into command texts and cuts values out of reply texts by
 * position, keeping no state between calls. Channel and address numbers are range-checked while a
 * command is built, but a value text is appended as it comes. The reply functions take a reply of
 * any length and return what is there, possibly an empty string, so a result is not yet known to
 * be a number. A 24-bit value travels as three bytes, most significant first: encodeSigned24
 * splits it in that order and decodeSigned24 expects the three joined in the same order.
 */
#include "protocol/ControllerProtocol.h"

#include <cstdio>
#include <limits>
#include <stdexcept>

namespace qx84r::ControllerProtocol {

namespace {
constexpr std::string_view kHexUpper = "0123456789ABCDEF";

// `what` only names the number in the error text: a channel of 16 gives "channel out of range
// 0..15".
char hexDigit(int value, const char* what) {
    if (value < 0 || value > 15) throw std::out_of_range(std::string(what) + " out of range 0..15");
    return kHexUpper[static_cast<size_t>(value)];
}

std::string_view speedPrefix(ParameterField field) {
    switch (field) {
        case ParameterField::Hspd:
            return "SPH";
        case ParameterField::Mspd:
            return "SPM";
        case ParameterField::Lspd:
            return "SPL";
        default:
            throw std::invalid_argument("not a speed field");
    }
}

// Cuts to the first `left` characters, then keeps the last `right` of those. With 3 and 2, "R12"
// followed by CR LF gives "12", and a bare "12" also comes back whole.
std::string leftRight(std::string_view s, size_t left, size_t right) {
    const std::string_view head = s.substr(0, left);
    return std::string(head.size() > right ? head.substr(head.size() - right) : head);
}

// The -1 for anything else is what isHexDigits tests for; decodeSigned24 adds the values up only
// after that test.
int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}
}  // namespace

std::string lineSettingsText() {
    return std::to_string(kBitsPerSecond) + ' ' + std::to_string(kDataBits) + 'N' +
           std::to_string(kStopBits);
}

std::string channelDigit(int index) {
    return std::string(1, hexDigit(index, "channel"));
}

std::string readByteCommand(int channel, int address) {
    return std::string("S4") + hexDigit(channel, "channel") + hexDigit(address, "address");
}

std::string writeByteCommand(int channel, int address, std::string_view text) {
    return std::string("S5") + hexDigit(channel, "channel") + hexDigit(address, "address") +
           std::string(text);
}

std::string readSpeedPpsCommand(ParameterField field, int channel) {
    return std::string(speedPrefix(field)) + "?" + hexDigit(channel, "channel");
}

std::string writeSpeedPpsCommand(ParameterField field, int channel, std::string_view text) {
    return std::string(speedPrefix(field)) + hexDigit(channel, "channel") + std::string(text);
}

std::string readBacklashCommand(int channel) {
    return std::string("B") + hexDigit(channel, "channel") + "?";
}

std::string writeBacklashCommand(int channel, std::string_view text) {
    return std::string("B") + hexDigit(channel, "channel") + std::string(text);
}

int firstAddress(ParameterField field) {
    switch (field) {
        case ParameterField::Position:
            return 0x0;
        case ParameterField::ForwardDgls:
            return 0x3;
        case ParameterField::BackwardDgls:
            return 0x6;
        case ParameterField::Hspd:
            return 0x9;
        case ParameterField::Mspd:
            return 0xA;
        case ParameterField::Lspd:
            return 0xB;
        case ParameterField::Rate:
            return 0xC;
        case ParameterField::Lmsw:
            return 0xD;
        case ParameterField::Jog:
            return 0xE;
        case ParameterField::ByteF:
            return 0xF;
        case ParameterField::Backlash:
            break;
    }
    // Backlash leaves the switch and ends here: it is read and written with the B commands, not by
    // address.
    throw std::invalid_argument("the backlash has no memory address");
}

std::string replyPositionByte(std::string_view reply) {
    // The size test keeps substr from throwing on an empty reply. The first character is skipped
    // even in a short reply: "12" gives "2" here, but "12" from replyByte.
    return reply.size() <= 1 ? std::string() : std::string(reply.substr(1, 2));
}

std::string replyByte(std::string_view reply) {
    return leftRight(reply, 3, 2);
}

std::string replySpeedPps(std::string_view reply) {
    return leftRight(reply, 7, 6);
}

std::string replyBacklash(std::string_view reply) {
    return std::string(reply.substr(0, 5));
}

bool isHexDigits(std::string_view text, size_t n) {
    if (text.size() != n) return false;
    for (char c : text)
        if (hexValue(c) < 0) return false;
    return true;
}

std::string decodeSigned24(std::string_view hex6) {
    if (!isHexDigits(hex6, 6))
        throw std::invalid_argument("expected six hex digits, got \"" + std::string(hex6) + "\"");
    std::int32_t v = 0;
    for (char c : hex6) v = v * 16 + hexValue(c);
    // FFFFF0 is read as 16777200 and becomes -16; 800000 becomes -8388608, the lowest value.
    if (v >= 0x800000) v -= 0x1000000;  // sign-extend the top bit of the 24
    char buf[16];
    // The sign is written apart from the digits so that the zeros stand between them. The largest
    // magnitude, 8388608, has seven digits, so the text is always eight characters long.
    std::snprintf(buf, sizeof buf, v < 0 ? "-%07d" : "+%07d", v < 0 ? -v : v);
    return buf;
}

std::array<std::string, 3> encodeSigned24(std::string_view text) {
    const auto value = qx84r::parseSignedDecimal(text);
    if (!value || *value < std::numeric_limits<std::int32_t>::min() ||
        *value > std::numeric_limits<std::int32_t>::max())
        throw std::invalid_argument("\"" + std::string(text) +
                                    "\" is not a signed decimal integer");
    // The unsigned form holds the two's complement bits, which makes the shifts below well defined
    // for negative values. -16 becomes FFFFFFF0 and gives "FF", "FF", "F0"; the top byte is left
    // out, so 16777216 gives "00" three times.
    const auto bits = static_cast<std::uint32_t>(static_cast<std::int32_t>(*value));
    std::array<std::string, 3> bytes;
    for (int i = 0; i < 3; ++i) {
        const unsigned byte = (bits >> (8 * (2 - i))) & 0xFFu;
        bytes[static_cast<size_t>(i)] = {kHexUpper[byte >> 4], kHexUpper[byte & 0xF]};
    }
    return bytes;
}

}  // namespace qx84r::ControllerProtocol
