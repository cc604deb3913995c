// The one bridge between Qt's strings and the standard strings of the core:
// UTF-8 both ways, on every platform (port names, paths and messages alike).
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
