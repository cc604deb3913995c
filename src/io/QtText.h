// Qt's strings and the standard strings of the core meet in UTF-8, both
// ways, on every platform (port names, paths and messages alike). Qt 6's own
// QString::fromStdString and QString::toStdString convert so, and much of
// the window and qx84rctl's command line call them; toQString and
// toStdString here are the same conversion (toQString also for a
// std::string_view), for io/ and the folders above it.
#pragma once

#include <QString>
#include <string>
#include <string_view>

namespace qx84r {

inline QString toQString(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

inline std::string toStdString(const QString& text) {
    return text.toStdString();
}

}  // namespace qx84r
