// The journal of writes: one entry for every write that sent at least one
// command to the controller, from the window or from qx84rctl, kept as one
// JSON object per line (JSON Lines). This part builds an entry and its line;
// io/JournalFile appends it to the file.
//
// A line holds, in this order:
//   time     UTC, ISO 8601 with milliseconds: "2026-12-14T13:44:09.123Z"
//   user, host, program ("qx84rctl" or "qx84r"), version, port
//   unit     the table's speed unit: "Code" or "PPS"
//   kind     "full" (all 176 cells, 272 commands) or "changes" (chosen cells)
//   outcome  "done" (every command went out), "cancelled" (stopped between
//            two cells on request) or "failed" (the link failed)
//   sent, total   write commands handed to the link, and those planned
//   cells    every cell whose commands went out, in the order they did:
//            {"channel": 0..15, "field": "Position" ... "Backlash",
//             "before": the controller's value from a read, or null,
//             "after": the text written, in canonical form}
//            A 24-bit cell torn by a failure (one or two of its three bytes
//            sent) is listed last with "partial": true.
// Writes of read-back or verify results are not part of an entry.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "table/CellOrder.h"
#include "table/ChannelTable.h"

namespace qx84r {

struct JournalCell {
    ParameterField field = ParameterField::Position;
    int channel = 0;
    std::optional<std::string> before;  // nullopt: not known from a read
    std::string after;
    bool partial = false;  // a 24-bit cell of which not all three bytes went out
};

struct JournalEntry {
    enum class Kind { Full, Changes };
    enum class Outcome { Done, Cancelled, Failed };

    std::chrono::system_clock::time_point time = std::chrono::system_clock::now();
    std::string user;
    std::string host;
    std::string program;
    std::string version;
    std::string port;
    SpeedUnit unit = SpeedUnit::Code;
    Kind kind = Kind::Full;
    Outcome outcome = Outcome::Done;
    int sent = 0;
    int total = 0;
    std::vector<JournalCell> cells;
};

// The entry as one line of JSON, without the newline. Control characters
// are escaped, valid UTF-8 kept and any byte that is not part of valid UTF-8
// replaced by U+FFFD, so that the line is always valid JSON.
std::string journalLine(const JournalEntry& entry);

// "2026-12-14T13:44:09.123Z" (milliseconds truncated).
std::string utcTimestamp(std::chrono::system_clock::time_point time);

// "full"/"changes", "done"/"cancelled"/"failed".
std::string_view kindName(JournalEntry::Kind kind);
std::string_view outcomeName(JournalEntry::Outcome outcome);

// The cells of a write of `cells` (in the order the write sends them) of
// which `sent` commands went out: every cell whose commands all went, then a
// torn 24-bit cell marked partial. `after` is the canonical text of
// `written`; `before` comes from `held` when given (a read of the
// controller), else stays null.
std::vector<JournalCell> journalCells(const ChannelTable& written, const std::vector<CellAt>& cells,
                                      int sent, const ChannelTable* held = nullptr);

}  // namespace qx84r
