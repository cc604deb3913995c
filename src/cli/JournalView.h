// qx84rctl journal: reading the journal back, choosing entries and showing
// them as a table.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <optional>
#include <string>
#include <vector>

namespace qx84r::cli {

struct JournalFilter {
    std::optional<QDateTime> since;  // entries at or after this time
    std::optional<QString> port;     // entries of this port only
};

struct JournalEntries {
    bool missing = false;               // there is no journal (yet)
    std::vector<QByteArray> lines;      // the chosen lines as they stand in the file
    std::vector<QJsonObject> parsed;    // the same, parsed
    std::vector<std::string> warnings;  // one for every damaged line
};

// Reads the journal at `path` and keeps the entries that pass `filter`, in
// the file's order (oldest first). A line that is not a JSON object with a
// time is skipped with a warning naming its number. Throws
// std::runtime_error("could not read the journal PATH: REASON") when the
// file exists but cannot be read.
JournalEntries readJournal(const std::string& path, const JournalFilter& filter);

// "2026-12-14" or "2026-12-14T13:44[:09[.123]]" with an optional "Z" or
// "+01:00"; a time without a zone is UTC, as the journal's times are. A
// date alone means its first moment. nullopt when the text is neither.
std::optional<QDateTime> parseSince(const QString& text);

// The entries as aligned lines: a heading, then one line per entry with
// time, user@host, program, port, kind, outcome, sent/total and the first
// cells ("CH3 Rate 0F->1F"; "CH3 Rate ->1F" when the value before is not
// known) with how many more there are.
std::vector<std::string> journalTable(const std::vector<QJsonObject>& entries);

}  // namespace qx84r::cli
