#include "transfer/Journal.h"

#include <cstdio>

#include "table/CellRule.h"

namespace qx84r {

namespace {

// The length of the valid UTF-8 sequence at the start of `text`, or 0.
std::size_t utf8SequenceLength(std::string_view text) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    std::size_t length;
    unsigned int codePoint;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        codePoint = lead & 0x1Fu;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        codePoint = lead & 0x0Fu;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        codePoint = lead & 0x07u;
    } else {
        return 0;
    }
    if (text.size() < length) return 0;
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0u) != 0x80u) return 0;
        codePoint = (codePoint << 6) | (byte(i) & 0x3Fu);
    }
    // Overlong forms, surrogates and code points beyond U+10FFFF are not UTF-8.
    const unsigned int smallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (codePoint < smallest[length] || (codePoint >= 0xD800 && codePoint <= 0xDFFF) ||
        codePoint > 0x10FFFF)
        return 0;
    return length;
}

}  // namespace

std::string jsonString(std::string_view text) {
    std::string out = "\"";
    out.reserve(text.size() + 2);
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            switch (c) {
                case '"':
                    out += "\\\"";
                    break;
                case '\\':
                    out += "\\\\";
                    break;
                case '\n':
                    out += "\\n";
                    break;
                case '\r':
                    out += "\\r";
                    break;
                case '\t':
                    out += "\\t";
                    break;
                default:
                    if (c < 0x20 || c == 0x7F) {
                        char escaped[8];
                        std::snprintf(escaped, sizeof escaped, "\\u%04X", c);
                        out += escaped;
                    } else {
                        out += static_cast<char>(c);
                    }
            }
            ++i;
            continue;
        }
        const std::size_t length = utf8SequenceLength(text.substr(i));
        if (length == 0) {
            out += "\\uFFFD";
            ++i;
        } else {
            out.append(text.substr(i, length));
            i += length;
        }
    }
    out += '"';
    return out;
}

std::string utcTimestamp(std::chrono::system_clock::time_point time) {
    using namespace std::chrono;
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
    return kind == JournalEntry::Kind::Full ? "full" : "changes";
}

std::string_view outcomeName(JournalEntry::Outcome outcome) {
    switch (outcome) {
        case JournalEntry::Outcome::Done:
            return "done";
        case JournalEntry::Outcome::Cancelled:
            return "cancelled";
        case JournalEntry::Outcome::Failed:
            return "failed";
    }
    return "failed";
}

std::string journalLine(const JournalEntry& e) {
    std::string out = "{\"time\":" + jsonString(utcTimestamp(e.time));
    out += ",\"user\":" + jsonString(e.user);
    out += ",\"host\":" + jsonString(e.host);
    out += ",\"program\":" + jsonString(e.program);
    out += ",\"version\":" + jsonString(e.version);
    out += ",\"port\":" + jsonString(e.port);
    out += ",\"unit\":" + jsonString(unitName(e.unit));
    out += ",\"kind\":" + jsonString(kindName(e.kind));
    out += ",\"outcome\":" + jsonString(outcomeName(e.outcome));
    out += ",\"sent\":" + std::to_string(e.sent);
    out += ",\"total\":" + std::to_string(e.total);
    out += ",\"cells\":[";
    for (std::size_t i = 0; i < e.cells.size(); ++i) {
        const JournalCell& c = e.cells[i];
        if (i > 0) out += ',';
        out += "{\"channel\":" + std::to_string(c.channel);
        out += ",\"field\":" + jsonString(fieldName(c.field));
        out += ",\"before\":" + (c.before ? jsonString(*c.before) : std::string("null"));
        out += ",\"after\":" + jsonString(c.after);
        if (c.partial) out += ",\"partial\":true";
        out += '}';
    }
    out += "]}";
    return out;
}

std::vector<JournalCell> journalCells(const ChannelTable& written, const std::vector<CellAt>& cells,
                                      int sent, const ChannelTable* held) {
    std::vector<JournalCell> out;
    const SpeedUnit unit = written.speedUnit();
    int done = 0;
    for (const CellAt& cell : cells) {
        if (done >= sent) break;
        const int commands = isSigned24(cell.field) ? 3 : 1;  // as commandsPerCell()
        JournalCell entry;
        entry.field = cell.field;
        entry.channel = cell.channel;
        entry.after = canonicalCell(cell.field, unit, written.cell(cell.field, cell.channel));
        if (held) entry.before = held->cell(cell.field, cell.channel);
        entry.partial = done + commands > sent;
        out.push_back(std::move(entry));
        done += commands;
    }
    return out;
}

}  // namespace qx84r
