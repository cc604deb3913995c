#include "cli/JournalView.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "io/QtText.h"
#include "table/Text.h"

#ifndef _WIN32
#include <poll.h>
#include <unistd.h>
#endif

namespace qx84r::cli {

namespace {

// Cells named in full on an entry's line; the rest are counted.
constexpr int kCellsShown = 3;
// The journal is read in blocks of this size.
constexpr qint64 kBlock = 64 * 1024;

using Json = nlohmann::json;

// The member `key` of an object, or null when there is none.
const Json& member(const Json& o, const char* key) {
    static const Json none;
    if (!o.is_object()) return none;
    const auto it = o.find(key);
    return it == o.end() ? none : *it;
}

// A number with a whole value as an integer; anything else is `otherwise`.
std::int64_t wholeNumber(const Json& v, std::int64_t otherwise) {
    if (v.is_number_integer()) return v.get<std::int64_t>();
    if (v.is_number_float()) {
        const double d = v.get<double>();
        if (std::isfinite(d) && std::trunc(d) == d && std::fabs(d) < 9.0e15)
            return static_cast<std::int64_t>(d);
    }
    return otherwise;
}

// A string member as Qt text, "" for any other value.
QString stringOf(const Json& v) {
    return v.is_string() ? QString::fromStdString(v.get_ref<const std::string&>()) : QString();
}

std::optional<QDateTime> entryTime(const Json& entry) {
    const QDateTime time =
        QDateTime::fromString(stringOf(member(entry, "time")), Qt::ISODateWithMs);
    if (!time.isValid()) return std::nullopt;
    return time;
}

// A value of the entry as the table shows it.
std::string text(const Json& o, const char* key) {
    const Json& v = member(o, key);
    if (v.is_number()) return std::to_string(wholeNumber(v, 0));
    return escapedForTable(stringOf(v));
}

// The width of `text` on a terminal, counted in characters: the bytes that
// begin one in UTF-8.
std::size_t displayWidth(const std::string& text) {
    // Bytes of the form 10xxxxxx continue a character and are not counted, so a two-byte "é" has
    // width 1.
    return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0u) != 0x80u;
    }));
}

std::string cellText(const Json& cell) {
    const std::int64_t channel = wholeNumber(member(cell, "channel"), -1);
    std::string out = "CH";
    out += channel >= 0 && channel < 16 ? "0123456789ABCDEF"[channel] : '?';
    out += ' ' + text(cell, "field") + ' ';
    const Json& before = member(cell, "before");
    if (before.is_string()) out += escapedForTable(stringOf(before));
    out += "->" + text(cell, "after");
    // "(partial)", "(confirmed)", "(not taken: holds 4D)", "(partial, not read
    // back)"; a line from before checks were kept says only what it did.
    std::string notes;
    if (member(cell, "partial") == Json(true)) notes = "partial";
    if (cell.is_object() && cell.contains("check")) {
        if (!notes.empty()) notes += ", ";
        notes += text(cell, "check");
        if (member(cell, "holds").is_string()) notes += ": holds " + text(cell, "holds");
    }
    if (!notes.empty()) out += " (" + notes + ")";
    return out;
}

// A cell of a line that says it was read back and not found as written.
bool notConfirmed(const Json& cell) {
    const Json& check = member(cell, "check");
    return check == Json("not taken") || check == Json("not read back");
}

// Port names as the system tells them apart: without case on Windows (COM1
// and com1 are one port), exactly elsewhere (/dev/ttyUSB0).
bool samePort(const QString& a, const QString& b) {
#ifdef _WIN32
    return a.compare(b, Qt::CaseInsensitive) == 0;
#else
    return a == b;
#endif
}

}  // namespace

JournalReader::JournalReader(std::string path, JournalFilter filter,
                             std::function<void(const std::string&)> warn)
    // In the system's own form, as every message names it (backslashes on Windows).
    : path_(toStdString(QDir::toNativeSeparators(toQString(path)))),
      filter_(std::move(filter)),
      warn_(std::move(warn)) {
    file_.setFileName(toQString(path_));
    if (!QFileInfo::exists(file_.fileName())) {
        missing_ = true;
        return;
    }
    if (QFileInfo(file_.fileName()).isDir())
        throw JournalError("could not read the journal " + path_ + ": it is a folder");
    // Unbuffered: the blocks below are the only buffer.
    if (!file_.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) readFailed();
}

void JournalReader::readFailed() {
    throw JournalError("could not read the journal " + path_ + ": " +
                       toStdString(file_.errorString()));
}

bool JournalReader::readBlock() {
    if (atEnd_ || stopped_) return false;
    block_.resize(kBlock);
#ifdef _WIN32
    const qint64 n = file_.read(block_.data(), kBlock);
    if (n < 0) readFailed();
#else
    // What there is, up to a block: QFile would wait for a whole block from a
    // pipe, and a journal read from one shows each entry as it comes.
    qint64 n;
    do n = ::read(file_.handle(), block_.data(), static_cast<std::size_t>(kBlock));
    while (n < 0 && errno == EINTR);
    if (n < 0)
        throw JournalError("could not read the journal " + path_ + ": " + std::strerror(errno));
#endif
    block_.resize(static_cast<qsizetype>(n));
    at_ = 0;
    if (n == 0) {
        atEnd_ = true;
        return false;
    }
    bytesRead_ += static_cast<std::uint64_t>(n);
    if (between_ != nullptr && *between_ && !(*between_)()) {
        stopped_ = true;
        return false;
    }
    return true;
}

// Collects one line, which may span several blocks, without its newline. Returns false only when
// there was nothing left to read; a stop in the middle of a line can still return true, which is
// why next() tests stopped_ after this call.
bool JournalReader::readLine(QByteArray& line, bool& tooLong) {
    line.clear();
    tooLong = false;
    bool any = false;
    for (;;) {
        if (at_ >= block_.size() && !readBlock()) return any;  // a last line may lack its end
        any = true;
        const qsizetype newline = block_.indexOf('\n', at_);
        const qsizetype end = newline < 0 ? block_.size() : newline;
        if (!tooLong) {
            // Once a line passes kMaxLine its remaining bytes are read over up to the newline but
            // not stored, so an endless line cannot fill the memory.
            if (line.size() + (end - at_) > kMaxLine) {
                tooLong = true;
                line = QByteArray();  // gives the memory back
            } else {
                line.append(block_.constData() + at_, end - at_);
            }
        }
        at_ = newline < 0 ? block_.size() : newline + 1;
        if (newline >= 0) return true;
    }
}

void JournalReader::damaged(std::int64_t number) {
    // The increment comes first in the condition, so damaged lines are still counted after the
    // warnings have ended.
    if (++damaged_ <= kDamagedTold && warn_)
        warn_("journal " + path_ + ": line " + std::to_string(number) +
              " is damaged and was skipped");
}

std::optional<JournalLine> JournalReader::next(const std::function<bool()>& between) {
    if (missing_) return std::nullopt;
    between_ = &between;
    QByteArray line;
    bool tooLong = false;
    std::optional<JournalLine> found;
    while (!found && readLine(line, tooLong) && !stopped_) {
        ++number_;
        if (tooLong) {
            damaged(number_);
            continue;
        }
        if (line.endsWith('\r')) line.chop(1);
        if (line.trimmed().isEmpty()) continue;
        Json entry = Json::parse(line.constData(), line.constData() + line.size(), nullptr, false);
        const std::optional<QDateTime> time =
            entry.is_object() ? entryTime(entry) : std::optional<QDateTime>();
        if (!time) {
            damaged(number_);
            continue;
        }
        if (filter_.since && *time < *filter_.since) continue;
        if (filter_.port && !samePort(stringOf(member(entry, "port")), *filter_.port)) continue;
        found = JournalLine{line, std::move(entry)};
    }
    between_ = nullptr;
    if (stopped_) return std::nullopt;
    return found;
}

// The patterns check the form and Qt checks the calendar, so 2026-02-30 passes the first and is
// refused by the second. A date alone means its midnight in UTC.
std::optional<QDateTime> parseSince(const QString& input) {
    const QString t = input.trimmed();
    static const QRegularExpression date(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}$"));
    static const QRegularExpression dateTime(QStringLiteral(
        "^\\d{4}-\\d{2}-\\d{2}[T ]\\d{2}:\\d{2}(:\\d{2}(\\.\\d{1,3})?)?(Z|[+-]\\d{2}:\\d{2})?$"));
    if (date.match(t).hasMatch()) {
        const QDate d = QDate::fromString(t, Qt::ISODate);
        if (!d.isValid()) return std::nullopt;
        return QDateTime(d, QTime(0, 0), Qt::UTC);
    }
    if (!dateTime.match(t).hasMatch()) return std::nullopt;
    QString iso = t;
    // Character 10 is the one between date and time, so "2026-12-14 13:44" becomes
    // "2026-12-14T13:44" and then gets a Z. Without the Z, Qt would take it as local time.
    iso.replace(10, 1, QLatin1Char('T'));
    const bool zoned =
        iso.endsWith(QLatin1Char('Z')) ||
        QRegularExpression(QStringLiteral("[+-]\\d{2}:\\d{2}$")).match(iso).hasMatch();
    if (!zoned) iso += QLatin1Char('Z');
    const QDateTime when = QDateTime::fromString(iso, Qt::ISODateWithMs);
    if (!when.isValid()) return std::nullopt;
    return when;
}

JournalTable::JournalTable(std::function<void(const std::string&)> print)
    : print_(std::move(print)) {
    // The headings are the first held row, so they count towards the widths, and release() can
    // rely on held_ not being empty.
    held_.push_back(
        {"TIME (UTC)", "USER@HOST", "PROGRAM", "PORT", "KIND", "OUTCOME", "SENT", "CELLS"});
}

void JournalTable::add(const Json& e) {
    std::string time = text(e, "time");
    if (time.size() > 10 && time[10] == 'T') time[10] = ' ';
    if (!time.empty() && time.back() == 'Z') time.pop_back();
    // The cells not confirmed first, each group in the order of the write:
    // among 176 cells the one the controller did not take is the news.
    std::vector<Json> cells;
    if (const Json& all = member(e, "cells"); all.is_array())
        for (const Json& cell : all) cells.push_back(cell.is_object() ? cell : Json::object());
    std::stable_partition(cells.begin(), cells.end(), notConfirmed);
    std::string shown;
    const int n = static_cast<int>(cells.size());
    for (int i = 0; i < std::min(n, kCellsShown); ++i) {
        if (i > 0) shown += ", ";
        shown += cellText(cells[static_cast<std::size_t>(i)]);
    }
    if (n > kCellsShown) {
        shown += ", +" + std::to_string(n - kCellsShown) + " more";
        const auto rest = std::count_if(cells.begin() + kCellsShown, cells.end(), notConfirmed);
        if (rest > 0) shown += " (" + std::to_string(rest) + " not confirmed)";
    }
    if (n == 0) shown = "-";
    Row row{time,
            text(e, "user") + "@" + text(e, "host"),
            text(e, "program"),
            text(e, "port"),
            text(e, "kind"),
            text(e, "outcome"),
            text(e, "sent") + "/" + text(e, "total"),
            shown};
    ++entries_;
    if (released_) {
        printRow(row);
        return;
    }
    held_.push_back(std::move(row));
    if (held_.size() > kBatch) release();
}

// Fixes the widths from the rows held so far and prints them; a second call does nothing. The last
// column is left out of the measuring because it is not padded.
void JournalTable::release() {
    if (released_) return;
    released_ = true;
    width_.assign(held_.front().size(), 0);
    for (const Row& row : held_)
        for (std::size_t i = 0; i + 1 < row.size(); ++i)
            width_[i] = std::max(width_[i], displayWidth(row[i]));
    for (const Row& row : held_) printRow(row);
    held_ = {};
}

void JournalTable::printRow(const Row& row) {
    std::string line;
    for (std::size_t i = 0; i < row.size(); ++i) {
        if (i) line += "  ";
        line += row[i];
        const std::size_t width = displayWidth(row[i]);
        // A row printed after the widths were fixed may hold a wider value; it is not cut, and
        // only pushes the rest of its row to the right.
        if (i + 1 < row.size() && width < width_[i]) line.append(width_[i] - width, ' ');
    }
    print_(line);
}

std::string escapedForTable(const QString& value) {
    std::string out;
    char escaped[16];
    for (qsizetype i = 0; i < value.size(); ++i) {
        char32_t c = value[i].unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < value.size() && value[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(value[i], value[i + 1]);
            ++i;
        }
        if (c < 0x80) {  // ASCII by the byte rule
            out += escapeBytes(std::string(1, static_cast<char>(c)));
            continue;
        }
        switch (QChar::category(c)) {
            case QChar::Other_Control:        // C1 controls: terminal commands
            case QChar::Other_Format:         // bidirectional overrides, zero widths
            case QChar::Other_Surrogate:      // a lone half of a pair
            case QChar::Separator_Line:       // U+2028: a line break of its own
            case QChar::Separator_Paragraph:  // U+2029
                std::snprintf(escaped, sizeof escaped, "\\u{%04X}", static_cast<unsigned>(c));
                out += escaped;
                break;
            default:
                out += QString::fromUcs4(&c, 1).toStdString();
        }
    }
    return out;
}

bool standardOutputGone() {
#ifdef _WIN32
    return false;
#else
    // A pipe whose reader has gone reports an error to poll() at once; the
    // events asked for do not matter for that.
    pollfd out{STDOUT_FILENO, 0, 0};
    int rc;
    // The timeout of 0 makes this a look without waiting. If poll() itself fails, the output
    // counts as still there.
    do rc = ::poll(&out, 1, 0);
    while (rc < 0 && errno == EINTR);
    return rc == 1 && (out.revents & (POLLERR | POLLHUP)) != 0;
#endif
}

}  // namespace qx84r::cli
