// A trace and other output of qx84rctl as lines, for the trace and journal
// tests.
#pragma once

#include <gtest/gtest.h>

#include <QByteArray>
#include <QList>
#include <QRegularExpression>
#include <QString>
#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

namespace qx84r::test {

inline QList<QByteArray> linesOf(const QByteArray& bytes) {
    QList<QByteArray> lines = bytes.split('\n');
    if (!lines.isEmpty() && lines.back().isEmpty()) lines.pop_back();
    return lines;
}

// A trace's lines without their times; the times must each have three
// decimals and never go back.
inline std::vector<std::string> untimed(const QByteArray& trace) {
    static const QRegularExpression form(QStringLiteral("^(\\d+\\.\\d{3}) ([<>] .*)$"));
    std::vector<std::string> out;
    double last = 0;
    for (const QByteArray& line : linesOf(trace)) {
        const auto m = form.match(QString::fromLatin1(line));
        EXPECT_TRUE(m.hasMatch()) << line.toStdString();
        if (!m.hasMatch()) continue;
        const double t = m.captured(1).toDouble();
        EXPECT_GE(t, last) << line.toStdString();
        last = t;
        out.push_back(m.captured(2).toStdString());
    }
    return out;
}

inline std::size_t countStarting(const std::vector<std::string>& lines, const char* prefix) {
    return static_cast<std::size_t>(std::count_if(
        lines.begin(), lines.end(), [&](const auto& l) { return l.rfind(prefix, 0) == 0; }));
}

}  // namespace qx84r::test
