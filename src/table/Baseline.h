// What the controller is known to hold, cell by cell, and how the grid
// compares with it. Only reads tell what the controller holds: the cells a
// Data Read or a Verify brought in and the read-back of a write of changes.
// A write makes its cells "written, not confirmed" until a read shows them;
// the value last read stays what the controller is known to hold. Speed
// cells are known in the unit they were read or written in and mean nothing
// in the other.
//
// Against the grid a cell is "marked" when its text differs by value from
// what the controller was read to hold, and "unknown" when something is
// known of the controller but not this cell's value (the speeds after a
// change of unit, the cells a stopped Verify did not reach, the cells of a
// write nothing read before): an unknown cell is never taken for matching.
// The grid matches the controller only when every cell was read after the
// last write to it, in the grid's unit, and equals the grid.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "table/CellOrder.h"
#include "table/ChannelTable.h"

namespace qx84r {

class Baseline {
public:
    // A read saw the controller hold `text` in `cell`, read in `unit`: it is
    // what the controller holds, and a write to it before is no longer
    // waiting for confirmation. A speed in a unit other than `current` (the
    // grid's) is not taken.
    void learn(CellAt cell, std::string text, SpeedUnit unit, SpeedUnit current);
    // A write sent `text` to `cell` in `unit` and nothing has read it back
    // yet; `why` says so in a few words ("Data Write reads nothing back").
    // What the controller was read to hold stays as it was.
    void wrote(CellAt cell, std::string text, SpeedUnit unit, SpeedUnit current, std::string why);
    void forget();
    // What was read, every cell: a Verify reads it all anew, and a cell it
    // does not reach is not known. Writes waiting for confirmation stay.
    void forgetReads();
    // After a change of unit: the speeds known so far mean other values now.
    void forgetSpeeds();

    // What the controller was read to hold in `cell`, as seen in the unit `current`.
    std::optional<std::string> holds(CellAt cell, SpeedUnit current) const;
    // A write to `cell` waiting for a read to confirm it.
    struct Unconfirmed {
        std::string wrote;  // the text written, in canonical form
        std::string why;
    };
    std::optional<Unconfirmed> unconfirmed(CellAt cell, SpeedUnit current) const;
    // Anything is known in the unit `current`: a value read or a write sent.
    bool any(SpeedUnit current) const;

    bool isMarked(const ChannelTable& grid, CellAt cell) const;
    bool isUnknown(const ChannelTable& grid, CellAt cell) const;
    bool isUnconfirmed(const ChannelTable& grid, CellAt cell) const;
    // In the order of a pass.
    std::vector<CellAt> marked(const ChannelTable& grid) const;
    std::vector<CellAt> unknown(const ChannelTable& grid) const;
    std::vector<CellAt> unconfirmed(const ChannelTable& grid) const;
    // The grid matches the controller: something is known, and every cell
    // was read after its last write and equals the grid by value.
    bool matches(const ChannelTable& grid) const;
    // In a few words, at most two lines: "No baseline: read or verify first",
    // "The grid matches the controller", "3 cells differ from the controller",
    // "1 differs, 48 not known in PPS"; the writes not read back alone:
    // "272 commands written, not read back: Verify confirms them", or on a
    // line of their own below what differs: "272 commands not read back".
    std::string summary(const ChannelTable& grid) const;

    // Every cell's value as read (at cellIndex()), nullopt where it is not known.
    std::vector<std::optional<std::string>> known(SpeedUnit current) const;

private:
    struct Known {
        std::string text;
        SpeedUnit unit;
    };
    struct Written {
        std::string text;
        SpeedUnit unit;
        std::string why;
    };
    std::array<std::optional<Known>, kCellCount> cells_{};
    std::array<std::optional<Written>, kCellCount> written_{};
};

}  // namespace qx84r
