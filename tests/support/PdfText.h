// A parameter sheet's PDF read back as text with pdftotext (poppler-utils),
// the way an operator's tools would, and its table found in that text.
// Header-only; needs Qt Core from whoever includes it.
#pragma once

#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "table/ChannelTable.h"

namespace qx84r::test {

// The text as `pdftotext -layout` gives it; nullopt (with the reason in
// `why`) when pdftotext could not read the file.
inline std::optional<std::string> pdfText(const QString& pdf, std::string* why = nullptr) {
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        if (why)
            *why = "pdftotext failed on " + pdf.toStdString() + ": " +
                   p.readAllStandardError().toStdString() + p.errorString().toStdString();
        return std::nullopt;
    }
    return p.readAllStandardOutput().toStdString();
}

inline std::vector<std::string> textWords(const std::string& line) {
    std::vector<std::string> out;
    for (const QString& w : QString::fromStdString(line).split(
             QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts))
        out.push_back(w.toStdString());
    return out;
}

inline std::vector<std::string> textLines(const std::string& text) {
    std::vector<std::string> out;
    for (const QString& l : QString::fromStdString(text).split(QLatin1Char('\n')))
        out.push_back(l.toStdString());
    return out;
}

// The first rows of the text that are a row caption and eleven values: the
// sheet's table, by caption ("CH3").
inline std::map<std::string, std::vector<std::string>> sheetTableRows(const std::string& text) {
    std::map<std::string, std::vector<std::string>> rows;
    const QRegularExpression caption(QStringLiteral("^CH[0-9A-F]$"));
    for (const std::string& line : textLines(text)) {
        const std::vector<std::string> w = textWords(line);
        if (w.size() == 1 + kFieldCount && caption.match(QString::fromStdString(w[0])).hasMatch() &&
            rows.count(w[0]) == 0)
            rows[w[0]] = std::vector<std::string>(w.begin() + 1, w.end());
    }
    return rows;
}

// Empty when every cell of `t` stands in its row, in the order of the
// columns; else what is wrong.
inline std::string sheetTableMismatch(const std::string& text, const ChannelTable& t) {
    const auto rows = sheetTableRows(text);
    if (rows.size() != static_cast<std::size_t>(kChannelCount))
        return std::to_string(rows.size()) + " rows found in:\n" + text;
    for (int ch = 0; ch < kChannelCount; ++ch) {
        std::vector<std::string> want;
        for (ParameterField f : kAllFields) want.push_back(t.cell(f, ch));
        if (rows.at(rowCaption(ch)) != want) {
            std::string got;
            for (const std::string& v : rows.at(rowCaption(ch))) got += v + " ";
            return rowCaption(ch) + " shows " + got;
        }
    }
    return {};
}

// A line whose words are exactly `want` (spacing aside).
inline bool hasTextLine(const std::string& text, const std::vector<std::string>& want) {
    for (const std::string& line : textLines(text))
        if (textWords(line) == want) return true;
    return false;
}

}  // namespace qx84r::test
