// The lines a full read and a full write send to the controller, spelled out
// from the command forms themselves (never through the protocol or sequence
// code they check). Header-only plain C++: usable from every test binary,
// with or without Qt.
#pragma once

#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "table/ChannelTable.h"

namespace qx84r::test {

namespace traffic_detail {

inline char hexDigit(int channel) {
    return "0123456789ABCDEF"[channel];
}

}  // namespace traffic_detail

// The 304 lines of a full read: per channel "S1R", "S1R" and the three
// Position bytes "S4c0".."S4c2"; the Forward and Backward DGLS bytes
// "S4c3".."S4c8"; HSPD, MSPD and LSPD as "S4c9".."S4cB" in Code or
// "SPH?c", "SPM?c", "SPL?c" in PPS; Rate, LMSW, Jog and ByteF as
// "S4cC".."S4cF"; the backlash as "Bc?".
// speedUnits: the unit in force for the HSPD, MSPD and LSPD steps.
inline std::vector<std::string> expectedReadLines(std::array<SpeedUnit, 3> speedUnits) {
    using traffic_detail::hexDigit;
    std::vector<std::string> lines;
    lines.reserve(304);
    for (int c = 0; c < 16; ++c) {
        lines.insert(lines.end(), {"S1R", "S1R"});
        for (char a : {'0', '1', '2'}) lines.push_back(std::string("S4") + hexDigit(c) + a);
    }
    for (const char* addresses : {"345", "678"})
        for (int c = 0; c < 16; ++c)
            for (const char* a = addresses; *a; ++a)
                lines.push_back(std::string("S4") + hexDigit(c) + *a);
    const char* pps[] = {"SPH?", "SPM?", "SPL?"};
    for (int s = 0; s < 3; ++s)
        for (int c = 0; c < 16; ++c)
            lines.push_back(speedUnits[static_cast<size_t>(s)] == SpeedUnit::Code
                                ? std::string("S4") + hexDigit(c) + "9AB"[s]
                                : std::string(pps[s]) + hexDigit(c));
    for (char a : {'C', 'D', 'E', 'F'})
        for (int c = 0; c < 16; ++c) lines.push_back(std::string("S4") + hexDigit(c) + a);
    for (int c = 0; c < 16; ++c) lines.push_back(std::string("B") + hexDigit(c) + "?");
    return lines;
}

// The same with one unit for all three speed steps.
inline std::vector<std::string> expectedReadLines(SpeedUnit unit) {
    return expectedReadLines(std::array<SpeedUnit, 3>{unit, unit, unit});
}

// The 272 commands of a full write of `t`: per channel the three bytes of
// each 24-bit value as "S5ca" + two upper-case hex digits (most significant
// first, addresses 0..8); the speeds as "S5c9".."S5cB" + text in Code or
// "SPHc", "SPMc", "SPLc" + text in PPS; Rate to ByteF as "S5cC".."S5cF" +
// text; the backlash as "Bc" + text. The other cells go out as the table
// holds them, so `t` should hold them the way a read gives them (hex in
// upper case), as sampleTable() does.
inline std::vector<std::string> expectedWriteLines(const ChannelTable& t) {
    using traffic_detail::hexDigit;
    using F = ParameterField;
    std::vector<std::string> out;
    out.reserve(272);
    const F wide[] = {F::Position, F::ForwardDgls, F::BackwardDgls};
    for (int w = 0; w < 3; ++w) {
        for (int c = 0; c < 16; ++c) {
            const long v = std::strtol(t.cell(wide[w], c).c_str(), nullptr, 10);
            char six[8];
            std::snprintf(six, sizeof six, "%06lX", static_cast<unsigned long>(v) & 0xFFFFFFUL);
            for (int b = 0; b < 3; ++b)
                out.push_back(std::string("S5") + hexDigit(c) + static_cast<char>('0' + 3 * w + b) +
                              std::string(six + 2 * b, 2));
        }
    }
    const F speeds[] = {F::Hspd, F::Mspd, F::Lspd};
    const char* pps[] = {"SPH", "SPM", "SPL"};
    for (int s = 0; s < 3; ++s)
        for (int c = 0; c < 16; ++c)
            out.push_back((t.speedUnit() == SpeedUnit::Code
                               ? std::string("S5") + hexDigit(c) + "9AB"[s]
                               : std::string(pps[s]) + hexDigit(c)) +
                          t.cell(speeds[s], c));
    const F bytes[] = {F::Rate, F::Lmsw, F::Jog, F::ByteF};
    for (int k = 0; k < 4; ++k)
        for (int c = 0; c < 16; ++c)
            out.push_back(std::string("S5") + hexDigit(c) + "CDEF"[k] + t.cell(bytes[k], c));
    for (int c = 0; c < 16; ++c)
        out.push_back(std::string("B") + hexDigit(c) + t.cell(F::Backlash, c));
    return out;
}

}  // namespace qx84r::test
