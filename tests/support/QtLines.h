// Lines as Qt Test compares them: for the window tests, which check what the
// simulator received as a QStringList.
#pragma once

#include <QString>
#include <QStringList>
#include <string>
#include <vector>

namespace qx84r::test {

inline QStringList toQStringList(const std::vector<std::string>& lines) {
    QStringList out;
    out.reserve(static_cast<qsizetype>(lines.size()));
    for (const std::string& line : lines) out << QString::fromStdString(line);
    return out;
}

}  // namespace qx84r::test
