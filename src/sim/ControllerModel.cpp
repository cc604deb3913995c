/*
 * Answers the controller's text commands from state held per channel: sixteen memory bytes, three
 * speed strings and a backlash string. handle() picks a command family from the first characters
 * of the line, checks channel and address, then reads or writes that state and reports the result
 * as an Outcome. load() fills the same state from a parameter table, and the constructor gives it
 * start values. Speed codes in memory and speeds in the strings are separate: writing one leaves
 * the other as it was.
 */
#include "sim/ControllerModel.h"

#include <cstdio>
#include <stdexcept>

#include "protocol/ControllerProtocol.h"
#include "table/Text.h"

namespace qx84r::sim {

namespace {

// Upper-case hex digit as the controller expects for channels and addresses.
int upperHexValue(char c) {
    // The result is used as an array index, so callers must test for -1 first. Lower-case digits
    // give -1 too, which makes "S4a0" an unknown command.
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Accepts either case, and is used just for the data digits of a byte write; channel and address
// go through upperHexValue.
int anyHexValue(char c) {
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return upperHexValue(c);
}

// Three characters hold two digits and the terminating zero; the padding turns 5 into "05".
std::string hexByte(std::uint8_t value) {
    char text[3];
    std::snprintf(text, sizeof text, "%02X", value);
    return text;
}

// Stores two's complement, high byte first, at address to address + 2, so address may be at most
// 0xD. For example -2234 becomes FFF746, stored as FF, F7, 46. Bits above the low 24 are dropped.
void putSigned24(ChannelState& ch, int address, long value) {
    const auto bits = static_cast<std::uint32_t>(value) & 0xFFFFFFu;
    ch.memory[static_cast<size_t>(address)] = static_cast<std::uint8_t>(bits >> 16);
    ch.memory[static_cast<size_t>(address + 1)] = static_cast<std::uint8_t>(bits >> 8);
    ch.memory[static_cast<size_t>(address + 2)] = static_cast<std::uint8_t>(bits);
}

// Bytes from 0x80 up fail whether char is signed (negative, below 0x20) or unsigned (above 0x7E).
// Empty text passes, so callers check the length as well.
bool printable(std::string_view text) {
    for (char c : text)
        if (c < 0x20 || c > 0x7E) return false;
    return true;
}

Outcome unknown(std::string note) {
    return {Outcome::Kind::Unknown, {}, std::move(note)};
}
Outcome ignored(std::string note) {
    return {Outcome::Kind::Ignored, {}, std::move(note)};
}
// Adds the CR LF here, so callers pass the bare text, including the lead character where the reply
// has one.
Outcome reply(std::string text) {
    return {Outcome::Kind::Reply, std::move(text) + "\r\n", {}};
}
Outcome stored() {
    return {Outcome::Kind::Stored, {}, {}};
}

// The index must match the order of ChannelState::pps; -1 means the letter names no speed.
int speedIndex(char letter) {
    switch (letter) {
        case 'H':
            return 0;
        case 'M':
            return 1;
        case 'L':
            return 2;
        default:
            return -1;
    }
}

}  // namespace

ControllerModel::ControllerModel() {
    for (int i = 0; i < kChannelCount; ++i) {
        ChannelState& ch = channels_[static_cast<size_t>(i)];
        // Alternates the sign of the position: channel 0 starts at 1234, channel 1 at -2234.
        const long sign = (i % 2 == 0) ? 1 : -1;
        putSigned24(ch, 0x0, sign * (1000L * (i + 1) + 234));        // position
        putSigned24(ch, 0x3, 100000L + 1111L * i);                   // forward limit
        putSigned24(ch, 0x6, -(100000L + 1111L * i));                // backward limit
        ch.memory[0x9] = static_cast<std::uint8_t>(0x30 + i);        // HSPD code
        ch.memory[0xA] = static_cast<std::uint8_t>(0x20 + i);        // MSPD code
        ch.memory[0xB] = static_cast<std::uint8_t>(0x10 + i);        // LSPD code
        ch.memory[0xC] = static_cast<std::uint8_t>(0x05 + i);        // rate
        // Cycles through 1, 2, 3, 4, so these values repeat every four channels.
        ch.memory[0xD] = static_cast<std::uint8_t>(0x01 + (i % 4));  // limit switches
        ch.memory[0xE] = static_cast<std::uint8_t>(0x40 + i);        // jog
        ch.memory[0xF] = static_cast<std::uint8_t>(0xF0 + i);        // spare byte
        char text[16];
        // The padding gives the six characters that a speed write must also have: channel 0 gets
        // "005000", channel 3 "005750".
        std::snprintf(text, sizeof text, "%06d", 5000 + 250 * i);
        ch.pps[0] = text;
        std::snprintf(text, sizeof text, "%06d", 2000 + 100 * i);
        ch.pps[1] = text;
        std::snprintf(text, sizeof text, "%06d", 300 + 10 * i);
        ch.pps[2] = text;
        // A sign and four digits make up kBacklashWidth: channel 3 gets "+0014".
        std::snprintf(text, sizeof text, "+%04d", 5 + 3 * i);
        ch.backlash = text;
    }
}

void ControllerModel::load(const ChannelTable& table) {
    namespace P = ControllerProtocol;
    // Works on a copy, so a bad cell leaves the live state untouched. Starting from the current
    // state also keeps what the table does not set, such as the speed strings when the unit is not
    // PPS, or the speed codes when it is.
    std::array<ChannelState, kChannelCount> next = channels_;
    const bool pps = table.speedUnit() == SpeedUnit::Pps;
    for (ParameterField f : kAllFields) {
        for (int i = 0; i < kChannelCount; ++i) {
            ChannelState& ch = next[static_cast<size_t>(i)];
            const std::string& text = table.cell(f, i);
            // Builds the exception without throwing it; the call sites throw. It captures the loop
            // variables, so the message names the cell being converted.
            const auto bad = [&](const char* what) {
                return std::invalid_argument(cellLabel(f, i) + " \"" +
                                             escapeBytes(text, Escape::Received) + "\" is not " +
                                             what);
            };
            if (isSigned24(f)) {
                std::array<std::string, 3> bytes;
                try {
                    bytes = P::encodeSigned24(text);
                } catch (const std::invalid_argument&) {
                    // Replaces the encoder's exception with one that names the cell and quotes its
                    // text.
                    throw bad("a signed decimal number");
                }
                for (int k = 0; k < 3; ++k) {
                    // The three encoded bytes go to consecutive addresses, starting at the field's
                    // first.
                    ch.memory[static_cast<size_t>(P::firstAddress(f) + k)] =
                        static_cast<std::uint8_t>(
                            std::stoi(bytes[static_cast<size_t>(k)], nullptr, 16));
                }
            } else if (f == ParameterField::Backlash) {
                if (text.size() != kBacklashWidth || !printable(text))
                    throw bad("five printable characters");
                ch.backlash = text;
            } else if (isSpeed(f) && pps) {
                if (text.size() != kSpeedWidth || !printable(text))
                    throw bad("six printable characters");
                // Turns the field into 0, 1 or 2 by its distance from Hspd, so the three speed
                // fields must stay next to each other in the order of ChannelState::pps.
                ch.pps[static_cast<size_t>(fieldIndex(f) - fieldIndex(ParameterField::Hspd))] =
                    text;
            } else {
                // The digits are checked before the conversion because std::stoi stops at the
                // first character it cannot use and would take "7G" as 7.
                if (!P::isHexDigits(text, 2)) throw bad("two hex digits");
                ch.memory[static_cast<size_t>(P::firstAddress(f))] =
                    static_cast<std::uint8_t>(std::stoi(text, nullptr, 16));
            }
        }
    }
    // Reached only when every cell has been converted, so a load takes effect as a whole or not at
    // all.
    channels_ = next;
}

// Expects the line without its CR LF. A line too short for its family, such as "S4" or "B", fails
// the length tests and ends at the last return as unknown.
Outcome ControllerModel::handle(std::string_view line) {
    if (line == "S1R") return {Outcome::Kind::Silent, {}, {}};
    if (line.empty()) return unknown("empty line");

    // S4ca: read a byte. S5ca + text: write one.
    if (line.size() >= 4 && line[0] == 'S' && (line[1] == '4' || line[1] == '5')) {
        const int c = upperHexValue(line[2]);
        const int a = upperHexValue(line[3]);
        if (c < 0 || a < 0) return unknown("channel and address must be upper-case hex digits");
        ChannelState& ch = channels_[static_cast<size_t>(c)];
        if (line[1] == '4') {
            // With the start values "S43A" reads channel 3, address 0xA, and is answered "=23"
            // plus CR LF. Extra characters make it unknown.
            if (line.size() != 4) return unknown("a byte read is S4 + channel + address");
            return reply(std::string(1, kReplyLead) + hexByte(ch.memory[static_cast<size_t>(a)]));
        }
        const std::string_view value = line.substr(4);
        // The length test comes first and guards value[0] and value[1]. A missing value, as in
        // "S53A", counts as ignored rather than unknown, because channel and address were good.
        if (value.size() != 2 || anyHexValue(value[0]) < 0 || anyHexValue(value[1]) < 0)
            return ignored("a byte value must be two hex digits");
        ch.memory[static_cast<size_t>(a)] =
            static_cast<std::uint8_t>(anyHexValue(value[0]) * 16 + anyHexValue(value[1]));
        return stored();
    }

    // SPH?c / SPM?c / SPL?c: read a speed. SPHc + text ...: write one.
    if (line.size() >= 4 && line[0] == 'S' && line[1] == 'P' && speedIndex(line[2]) >= 0) {
        const auto which = static_cast<size_t>(speedIndex(line[2]));
        // A read has "?" where a write has its channel digit. As "?" is no hex digit, the two
        // forms cannot be confused.
        if (line[3] == '?') {
            const int c = line.size() == 5 ? upperHexValue(line[4]) : -1;
            if (c < 0)
                return unknown(
                    "a speed read is SPH?, SPM? or SPL? and one upper-case channel digit");
            return reply(std::string(1, kReplyLead) + channels_[static_cast<size_t>(c)].pps[which]);
        }
        const int c = upperHexValue(line[3]);
        if (c < 0) return unknown("the channel must be an upper-case hex digit");
        const std::string_view value = line.substr(4);
        if (value.size() != kSpeedWidth || !printable(value))
            return ignored("a speed value must be six printable characters");
        // Kept as text without conversion, so leading zeros survive: "SPH3001200" stores "001200"
        // for channel 3.
        channels_[static_cast<size_t>(c)].pps[which] = std::string(value);
        return stored();
    }

    // Bc?: read the backlash. Bc + text: write it.
    if (line.size() >= 2 && line[0] == 'B') {
        const int c = upperHexValue(line[1]);
        if (c < 0) return unknown("the channel must be an upper-case hex digit");
        ChannelState& ch = channels_[static_cast<size_t>(c)];
        const std::string_view value = line.substr(2);
        // The backlash goes out without kReplyLead, unlike bytes and speeds.
        if (value == "?") return reply(ch.backlash);
        if (value.size() != kBacklashWidth || !printable(value))
            return ignored("a backlash value must be five printable characters");
        ch.backlash = std::string(value);
        return stored();
    }

    return unknown("not a command of this controller");
}

}  // namespace qx84r::sim
