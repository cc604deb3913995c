#include "JournalView.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <QRegularExpression>
#include <algorithm>
#include <stdexcept>

#include "io/QtText.h"

namespace qx84r::cli {

namespace {

// Cells named in full on an entry's line; the rest are counted.
constexpr int kCellsShown = 3;

std::optional<QDateTime> entryTime(const QJsonObject& entry) {
    const QDateTime time =
        QDateTime::fromString(entry.value(QStringLiteral("time")).toString(), Qt::ISODateWithMs);
    if (!time.isValid()) return std::nullopt;
    return time;
}

std::string text(const QJsonObject& o, const char* key) {
    const QJsonValue v = o.value(QLatin1String(key));
    if (v.isDouble()) return std::to_string(v.toInteger());
    return toStdString(v.toString());
}

std::string cellText(const QJsonObject& cell) {
    const int channel = cell.value(QStringLiteral("channel")).toInt(-1);
    std::string out = "CH";
    out += channel >= 0 && channel < 16 ? "0123456789ABCDEF"[channel] : '?';
    out += ' ' + text(cell, "field") + ' ';
    const QJsonValue before = cell.value(QStringLiteral("before"));
    if (before.isString()) out += toStdString(before.toString());
    out += "->" + text(cell, "after");
    if (cell.value(QStringLiteral("partial")).toBool()) out += " (partial)";
    return out;
}

}  // namespace

JournalEntries readJournal(const std::string& path, const JournalFilter& filter) {
    JournalEntries result;
    QFile file(toQString(path));
    if (!QFileInfo::exists(file.fileName())) {
        result.missing = true;
        return result;
    }
    if (QFileInfo(file.fileName()).isDir())
        throw std::runtime_error("could not read the journal " + path + ": it is a folder");
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("could not read the journal " + path + ": " +
                                 toStdString(file.errorString()));
    int number = 0;
    while (!file.atEnd()) {
        QByteArray line = file.readLine();
        ++number;
        if (line.endsWith('\n')) line.chop(1);
        if (line.endsWith('\r')) line.chop(1);
        if (line.trimmed().isEmpty()) continue;
        QJsonParseError error{};
        const QJsonDocument doc = QJsonDocument::fromJson(line, &error);
        const std::optional<QDateTime> time =
            doc.isObject() ? entryTime(doc.object()) : std::optional<QDateTime>();
        if (error.error != QJsonParseError::NoError || !time) {
            result.warnings.push_back("journal " + path + ": line " + std::to_string(number) +
                                      " is damaged and was skipped");
            continue;
        }
        const QJsonObject entry = doc.object();
        if (filter.since && *time < *filter.since) continue;
        if (filter.port && entry.value(QStringLiteral("port")).toString() != *filter.port) continue;
        result.lines.push_back(line);
        result.parsed.push_back(entry);
    }
    if (file.error() != QFileDevice::NoError)
        throw std::runtime_error("could not read the journal " + path + ": " +
                                 toStdString(file.errorString()));
    return result;
}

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
    iso.replace(10, 1, QLatin1Char('T'));
    const bool zoned =
        iso.endsWith(QLatin1Char('Z')) ||
        QRegularExpression(QStringLiteral("[+-]\\d{2}:\\d{2}$")).match(iso).hasMatch();
    if (!zoned) iso += QLatin1Char('Z');
    const QDateTime when = QDateTime::fromString(iso, Qt::ISODateWithMs);
    if (!when.isValid()) return std::nullopt;
    return when;
}

std::vector<std::string> journalTable(const std::vector<QJsonObject>& entries) {
    std::vector<std::vector<std::string>> rows;
    rows.push_back(
        {"TIME (UTC)", "USER@HOST", "PROGRAM", "PORT", "KIND", "OUTCOME", "SENT", "CELLS"});
    for (const QJsonObject& e : entries) {
        std::string time = text(e, "time");
        if (time.size() > 10 && time[10] == 'T') time[10] = ' ';
        if (!time.empty() && time.back() == 'Z') time.pop_back();
        const QJsonArray cells = e.value(QStringLiteral("cells")).toArray();
        std::string shown;
        const int n = static_cast<int>(cells.size());
        for (int i = 0; i < std::min(n, kCellsShown); ++i) {
            if (i > 0) shown += ", ";
            shown += cellText(cells[i].toObject());
        }
        if (n > kCellsShown) shown += ", +" + std::to_string(n - kCellsShown) + " more";
        if (n == 0) shown = "-";
        rows.push_back({time, text(e, "user") + "@" + text(e, "host"), text(e, "program"),
                        text(e, "port"), text(e, "kind"), text(e, "outcome"),
                        text(e, "sent") + "/" + text(e, "total"), shown});
    }
    std::vector<std::size_t> width(rows.front().size(), 0);
    for (const auto& row : rows)
        for (std::size_t i = 0; i + 1 < row.size(); ++i)
            width[i] = std::max(width[i], row[i].size());
    std::vector<std::string> lines;
    for (const auto& row : rows) {
        std::string line;
        for (std::size_t i = 0; i < row.size(); ++i) {
            if (i) line += "  ";
            line += row[i];
            if (i + 1 < row.size()) line.append(width[i] - row[i].size(), ' ');
        }
        lines.push_back(line);
    }
    return lines;
}

}  // namespace qx84r::cli
