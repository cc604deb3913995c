// A whole file read into memory, for tests that compare what a program wrote.
// Header-only, plain C++; with Qt Core also for QString paths.
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#ifdef QT_CORE_LIB
#include <QByteArray>
#include <QString>
#endif

namespace qx84r::test {

// Every byte of the file at `utf8Path` as it stands (no newline
// translation); nullopt when it cannot be opened or read.
inline std::optional<std::string> readWholeFile(const std::string& utf8Path) {
    std::ifstream in(std::filesystem::path(std::u8string(utf8Path.begin(), utf8Path.end())),
                     std::ios::binary);
    if (!in) return std::nullopt;
    std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (in.bad()) return std::nullopt;
    return bytes;
}

#ifdef QT_CORE_LIB
// The same as Qt bytes; empty when the file cannot be read.
inline QByteArray fileBytes(const std::string& utf8Path) {
    const std::optional<std::string> bytes = readWholeFile(utf8Path);
    return bytes ? QByteArray::fromStdString(*bytes) : QByteArray();
}
inline QByteArray fileBytes(const QString& path) {
    return fileBytes(path.toStdString());
}
#endif

}  // namespace qx84r::test
