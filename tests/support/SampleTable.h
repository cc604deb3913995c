// Parameter tables for tests: a full, valid table as a complete read leaves
// it, and the cell texts it is made of. Header-only plain C++: usable from
// every test binary, with or without Qt.
#pragma once

#include <cstdio>
#include <string>

#include "table/CellRule.h"
#include "table/ChannelTable.h"

namespace qx84r::test {

// A 24-bit value as a read shows it: "+0001234" / "-0000016".
inline std::string signedText(long v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, v < 0 ? "-%07ld" : "+%07ld", v < 0 ? -v : v);
    return buf;
}

// A table as a complete read leaves it, every cell distinct within its
// column; two seeds give tables that differ in every cell (seeds 1..15
// apart). The 24-bit columns come close to both ends of their range, the
// one-byte columns hold hex letters.
inline ChannelTable sampleTable(SpeedUnit unit, int seed = 1) {
    using F = ParameterField;
    ChannelTable t;
    t.setSpeedUnit(unit);
    for (int ch = 0; ch < kChannelCount; ++ch) {
        t.setCell(F::Position, ch, signedText((ch % 2 ? -1 : 1) * (seed * 100000L + ch * 37)));
        t.setCell(F::ForwardDgls, ch, signedText(8388607L - seed * 1000 - ch));
        t.setCell(F::BackwardDgls, ch, signedText(-8388608L + seed * 1000 + ch));
        for (int s = 0; s < 3; ++s) {
            const F f = kAllFields[static_cast<size_t>(3 + s)];
            char buf[8];
            if (unit == SpeedUnit::Code)
                std::snprintf(buf, sizeof buf, "%02X", (seed * 16 + ch + 0x40 * s) & 0xFF);
            else
                std::snprintf(buf, sizeof buf, "%06d", seed * 1000 + ch * 10 + s);
            t.setCell(f, ch, buf);
        }
        for (int k = 0; k < 4; ++k) {
            char buf[4];
            std::snprintf(buf, sizeof buf, "%02X", (seed * 7 + ch * 3 + k * 0x30) & 0xFF);
            t.setCell(kAllFields[static_cast<size_t>(6 + k)], ch, buf);
        }
        char backlash[8];
        std::snprintf(backlash, sizeof backlash, "+%04d", seed * 10 + ch);
        t.setCell(F::Backlash, ch, backlash);
    }
    return t;
}

// A table as a complete read leaves it, every cell in its canonical form and
// alike within its column: 24-bit cells alternate between two values by
// channel, hex cells hold 3C, the others 7s to their width.
inline ChannelTable uniformTable(SpeedUnit unit) {
    ChannelTable t;
    t.setSpeedUnit(unit);
    for (ParameterField f : kAllFields) {
        for (int ch = 0; ch < kChannelCount; ++ch) {
            if (isSigned24(f))
                t.setCell(f, ch, ch % 2 ? "-0001234" : "+0004321");
            else if (cellForm(f, unit) == CellForm::HexByte)
                t.setCell(f, ch, "3C");
            else
                t.setCell(f, ch, std::string(static_cast<size_t>(nominalWidth(f, unit)), '7'));
        }
    }
    return t;
}

}  // namespace qx84r::test
