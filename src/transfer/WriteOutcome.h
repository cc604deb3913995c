// What a write left on the controller, counted in one place for the window
// and qx84rctl alike: which cells went out
// whole after so many commands, the sentence that says where a stopped write
// left the controller, and the journal entry of a write that has ended.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "table/CellOrder.h"
#include "transfer/ChangeWrite.h"
#include "transfer/Journal.h"

namespace qx84r {

// How many of `inWriteOrder` went out whole when `sent` commands had. A write
// stops between two cells unless the link fails inside a 24-bit one.
int cellsSentWhole(const std::vector<CellAt>& inWriteOrder, int sent);

// Where a write of `inWriteOrder` that ended after `sent` commands left the
// controller. The full write (Kind::Full, all 176 cells) is told by columns:
// "Position of CH0–CHA written, everything from CHB Position on not written;
// the controller now holds a mix of old and new values". A write of chosen
// cells names them: "CH5 Position written; not written: CH3 Rate and CH1
// Jog; the controller now holds a mix of old and new values". A 24-bit cell
// torn by a lost link is named with how many of its bytes went out.
std::string describeStop(JournalEntry::Kind kind, const std::vector<CellAt>& inWriteOrder,
                         int sent);

// What the controller was known to hold before a write, per cell (at
// cellIndex()); nullopt where nothing is known. Empty: nothing at all.
using KnownCells = std::vector<std::optional<std::string>>;
// Every cell of a table read from the controller.
KnownCells knownFrom(const ChannelTable& held);

// A write that has ended, as its journal entry needs it.
struct EndedWrite {
    JournalEntry::Kind kind = JournalEntry::Kind::Full;
    const ChannelTable* written = nullptr;  // the texts that went out, and their unit
    std::vector<CellAt> cells;              // in write order
    int sent = 0;                           // commands handed to the link
    bool cancelled = false;
    bool failed = false;
    KnownCells before;
    // A write that reads its cells back: the cells its read-back showed,
    // however far it got (none when it never began). nullopt: a write that
    // reads nothing back.
    std::optional<std::vector<CellCheck>> readBack = std::nullopt;
};

// The entry's unit, kind, outcome, counts and cells, each cell with its
// check: for a write that reads back, "confirmed" or "not taken" as its
// read-back showed, "not read back" where that showed nothing; else "sent".
// Once every command went out the outcome is "done" only when every cell
// was confirmed, "unconfirmed" when not, and "sent" for a write that reads
// nothing back; before that, "failed" or "cancelled". Time, user, host,
// program, version and port are the caller's to fill.
JournalEntry journalEntry(const EndedWrite& write);

}  // namespace qx84r
