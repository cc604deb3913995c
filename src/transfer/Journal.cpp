/*
 * Turns the course of a write into one line of JSON. journalCells() works out from the number of
 * commands sent which cells the write reached, and journalLine() lays out a filled JournalEntry
 * with the help of utcTimestamp() and the three name functions. Nothing here keeps state or
 * touches a file or the link.
 */
#include "transfer/Journal.h"

#include <cstdio>
#include <nlohmann/json.hpp>

#include "table/CellOrder.h"
#include "table/CellRule.h"

namespace qx84r {

std::string utcTimestamp(std::chrono::system_clock::time_point time) {
    using namespace std::chrono;
    // floor rounds toward the past even before 1970, so the time of day is never negative: 1 ms
    // before the epoch gives 1969-12-31T23:59:59.999Z.
    const auto ms = floor<milliseconds>(time);
    const auto day = floor<days>(ms);
    const year_month_day date{day};
    const hh_mm_ss clock{ms - day};
    char text[40];
    std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02d.%03dZ", int(date.year()),
                  unsigned(date.month()), unsigned(date.day()), int(clock.hours().count()),
                  int(clock.minutes().count()), int(clock.seconds().count()),
                  int(clock.subseconds().count()));
    return text;
}

std::string_view kindName(JournalEntry::Kind kind) {
    switch (kind) {
        case JournalEntry::Kind::Full:
            return "full";
        case JournalEntry::Kind::Changes:
            break;
        case JournalEntry::Kind::Golden:
            return "golden";
    }
    return "changes";
}

std::string_view outcomeName(JournalEntry::Outcome outcome) {
    switch (outcome) {
        case JournalEntry::Outcome::Done:
            return "done";
        case JournalEntry::Outcome::Unconfirmed:
            return "unconfirmed";
        case JournalEntry::Outcome::Sent:
            return "sent";
        case JournalEntry::Outcome::Cancelled:
            return "cancelled";
        case JournalEntry::Outcome::Failed:
            return "failed";
    }
    return "failed";
}

std::string_view checkName(JournalCell::Check check) {
    switch (check) {
        case JournalCell::Check::Sent:
            return "sent";
        case JournalCell::Check::Confirmed:
            return "confirmed";
        case JournalCell::Check::NotTaken:
            return "not taken";
        case JournalCell::Check::NotReadBack:
            return "not read back";
        case JournalCell::Check::Saved:
            return "saved";
    }
    // A value outside the enum falls back to the check that claims least.
    return "sent";
}

std::string journalLine(const JournalEntry& e) {
    nlohmann::ordered_json cells = nlohmann::ordered_json::array();
    for (const JournalCell& c : e.cells) {
        // ordered_json keeps keys in insertion order. before starts as null to hold its place
        // ahead of after; the assignment below replaces the value without moving the key.
        nlohmann::ordered_json cell{{"channel", c.channel},
                                    {"field", fieldName(c.field)},
                                    {"before", nullptr},
                                    {"after", c.after}};
        if (c.before) cell["before"] = *c.before;
        if (c.partial) cell["partial"] = true;
        cell["check"] = std::string(checkName(c.check));
        if (c.check == JournalCell::Check::NotTaken) cell["holds"] = c.holds;
        cells.push_back(std::move(cell));
    }
    nlohmann::ordered_json line{
        {"time", utcTimestamp(e.time)}, {"user", e.user},       {"host", e.host},
        {"program", e.program},         {"version", e.version}, {"port", e.port}};
    if (!e.command.empty()) line["command"] = e.command;
    if (!e.file.empty()) line["file"] = e.file;
    if (!e.commit.empty()) line["commit"] = e.commit;
    line["unit"] = unitName(e.unit);
    line["kind"] = kindName(e.kind);
    line["outcome"] = outcomeName(e.outcome);
    line["sent"] = e.sent;
    line["total"] = e.total;
    line["cells"] = std::move(cells);
    // Compact, so one entry is one line; a byte that is not part of valid
    // UTF-8 (a port name or user name from anywhere) becomes U+FFFD.
    return line.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

// The cells must come in sending order, because commands are counted off from the front. With 5
// commands sent for a 24-bit cell, a byte cell and another 24-bit cell (3, 1 and 3 commands), done
// goes 0, 3, 4; the last cell would need 7, so it is listed as partial.
std::vector<JournalCell> journalCells(const ChannelTable& written, const std::vector<CellAt>& cells,
                                      int sent, const ChannelTable* held) {
    std::vector<JournalCell> out;
    const SpeedUnit unit = written.speedUnit();
    int done = 0;
    for (const CellAt& cell : cells) {
        // A cell none of whose commands went out is not listed, so sent 0 gives an empty list and
        // a partial cell is always the last.
        if (done >= sent) break;
        const int commands = commandsPerCell(cell.field);
        JournalCell entry;
        entry.field = cell.field;
        entry.channel = cell.channel;
        entry.after = canonicalCell(cell.field, unit, written.cell(cell.field, cell.channel));
        // Taken as held gives it, without the canonicalCell() that after goes through.
        if (held) entry.before = held->cell(cell.field, cell.channel);
        entry.partial = done + commands > sent;
        out.push_back(std::move(entry));
        done += commands;
    }
    return out;
}

}  // namespace qx84r
