// The journal of writes: one entry for every write that sent at least one
// command to the controller, from the window or from qx84rctl, kept as one
// JSON object per line (JSON Lines). This part builds an entry and its line;
// io/JournalFile appends it to the file.
//
// A line holds, in this order:
//   time     UTC, ISO 8601 with milliseconds: "2026-12-14T13:44:09.123Z"
//   user, host, program ("qx84rctl" or "qx84r"), version, port
//   command  only when set: the qx84rctl command that wrote ("check --fix",
//            "restore", "approve")
//   file     only when set: the parameter file the cells came from (the
//            golden file of check --fix and approve, NAME.txt of restore)
//   commit   only when set: the history's commit the cells came from
//   unit     the table's speed unit: "Code" or "PPS"
//   kind     "full" (all 176 cells, 272 commands), "changes" (chosen cells)
//            or "golden" (approve: the golden file replaced; nothing sent,
//            every cell's check "saved": read back from the file as written)
//   outcome  of a write that reads its cells back (Write Changes, apply,
//            write --verify):
//              "done"         every command went out and the read-back
//                             confirmed every cell
//              "unconfirmed"  every command went out, but not every cell
//                             was confirmed: one was not taken, or the
//                             read-back failed or was stopped before it
//            of a write that reads nothing back (Data Write, write):
//              "sent"         every command went out; nothing was read back
//            of either:
//              "cancelled"    stopped between two cells on request
//              "failed"       the link failed during the write
//   sent, total   write commands handed to the link, and those planned
//   cells    every cell whose commands went out, in the order they did:
//            {"channel": 0..15, "field": "Position" ... "Backlash",
//             "before": the controller's value from a read, or null,
//             "after": the text written, in canonical form,
//             "check": what became of it (see below)}
//            A 24-bit cell torn by a failure (one or two of its three bytes
//            sent) is listed last with "partial": true (before "check").
//            "check" is "confirmed" (read back as written), "not taken"
//            (read back with another value, given as "holds": the
//            controller's answer), "not read back" (its read-back failed,
//            was stopped or never reached it) or "sent" (the write reads
//            nothing back).
// Lines written before "check" existed have no "check" and no "holds"; their
// "done" meant that every command went out, whatever a read-back showed.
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
    enum class Check { Sent, Confirmed, NotTaken, NotReadBack, Saved };

    ParameterField field = ParameterField::Position;
    int channel = 0;
    std::optional<std::string> before;  // nullopt: not known from a read
    std::string after;
    bool partial = false;  // a 24-bit cell of which not all three bytes went out
    // What a read-back after the write showed; Sent claims no more than that
    // the commands went out.
    Check check = Check::Sent;
    std::string holds = {};  // NotTaken: what the controller answered
};

struct JournalEntry {
    enum class Kind { Full, Changes, Golden };
    enum class Outcome { Done, Unconfirmed, Sent, Cancelled, Failed };

    std::chrono::system_clock::time_point time = std::chrono::system_clock::now();
    std::string user;
    std::string host;
    std::string program;
    std::string version;
    std::string port;
    std::string command;  // "" for none
    std::string file;     // "" for none
    std::string commit;   // "" for none
    SpeedUnit unit = SpeedUnit::Code;
    Kind kind = Kind::Full;
    Outcome outcome = Outcome::Done;
    int sent = 0;
    int total = 0;
    std::vector<JournalCell> cells;
};

// Where the cells of an entry came from, when a qx84rctl command other than
// write or apply wrote them: the entry's "command", "file" and "commit".
struct JournalOrigin {
    std::string command;
    std::string file;
    std::string commit;
};

// The entry as one line of JSON, without the newline. Control characters
// are escaped, valid UTF-8 kept and any byte that is not part of valid UTF-8
// replaced by U+FFFD, so that the line is always valid JSON.
std::string journalLine(const JournalEntry& entry);

// "2026-12-14T13:44:09.123Z" (milliseconds truncated).
std::string utcTimestamp(std::chrono::system_clock::time_point time);

// "full"/"changes"/"golden"; "done"/"unconfirmed"/"sent"/"cancelled"/"failed";
// "sent"/"confirmed"/"not taken"/"not read back"/"saved".
std::string_view kindName(JournalEntry::Kind kind);
std::string_view outcomeName(JournalEntry::Outcome outcome);
std::string_view checkName(JournalCell::Check check);

// The cells of a write of `cells` (in the order the write sends them) of
// which `sent` commands went out: every cell whose commands all went, then a
// torn 24-bit cell marked partial. `after` is the canonical text of
// `written`; `before` comes from `held` when given (a read of the
// controller), else stays null. Every cell's check is Sent.
std::vector<JournalCell> journalCells(const ChannelTable& written, const std::vector<CellAt>& cells,
                                      int sent, const ChannelTable* held = nullptr);

}  // namespace qx84r
