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

// Every byte of the file at `path` as it stands (no newline translation);
// nullopt when it cannot be opened or read.
inline std::optional<std::string> readWholeFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (in.bad()) return std::nullopt;
    return bytes;
}

#ifdef QT_CORE_LIB
// The same for a path as Qt names it (any characters, on every platform);
// empty bytes when the file cannot be read.
inline QByteArray fileBytes(const QString& path) {
    const std::optional<std::string> bytes =
        readWholeFile(std::filesystem::path(path.toStdU16String()));
    return bytes ? QByteArray::fromStdString(*bytes) : QByteArray();
}
#endif

}  // namespace qx84r::test
