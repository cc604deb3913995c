// What a QSignalSpy caught, read as the window tests compare it. Header-only;
// needs Qt Core and Qt Test from whoever includes it.
#pragma once

#include <QSignalSpy>
#include <QString>
#include <QStringList>
#include <algorithm>

#include "table/ChannelTable.h"

namespace qx84r::test {

// The first argument of every signal caught, as text.
inline QStringList texts(const QSignalSpy& spy) {
    QStringList out;
    for (const QList<QVariant>& args : spy) out << args.at(0).toString();
    return out;
}

// Whether a signal (field index, channel, ...) named the cell.
inline bool sawCell(const QSignalSpy& spy, ParameterField f, int ch) {
    for (const QList<QVariant>& args : spy)
        if (args.at(0).toInt() == fieldIndex(f) && args.at(1).toInt() == ch) return true;
    return false;
}

// How many of `list` contain `part`.
inline int countContaining(const QStringList& list, const QString& part) {
    return static_cast<int>(std::count_if(list.begin(), list.end(),
                                          [&](const QString& s) { return s.contains(part); }));
}

}  // namespace qx84r::test
