// Small files read whole, without Qt, and paths as UTF-8 text: the
// inventory and its golden files, the history's files, the simulator's
// --load.
#pragma once

#include <cstddef>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

namespace qx84r {

class FileTextError : public std::runtime_error {
public:
    FileTextError(const std::string& message, std::string reason)
        : std::runtime_error(message), reason_(std::move(reason)) {}
    // Why, without the path: "No such file or directory", "it is a directory".
    const std::string& reason() const { return reason_; }

private:
    std::string reason_;
};

// A path from UTF-8 text, and back (on Windows the wide API takes it whole).
std::filesystem::path pathFromUtf8(std::string_view text);
std::string utf8FromPath(const std::filesystem::path& path);

// The whole of the regular file at `path`. Throws FileTextError with the path
// and the reason: "could not read a.txt: No such file or directory", "could
// not read a.txt: it is a directory", "a.txt is TOO_LARGE" (reason "it is
// TOO_LARGE") when it holds more than `maxBytes` (never read past that). A FIFO or a device is
// refused rather than waited on.
std::string readBoundedFile(const std::string& path, std::size_t maxBytes,
                            std::string_view tooLarge);

// A parameter file read whole by readBoundedFile, with the one bound of
// every parameter file: more than ParameterFile::kMaxFileSize is "larger
// than 64 KiB; a parameter file is under 1 KiB" (parameterFileTooLarge()).
std::string readParameterFileText(const std::string& path);
std::string parameterFileTooLarge();

// "PATH is TOO_LARGE", the sentence of a file refused for its size.
std::string tooLargeText(const std::string& path, std::string_view tooLarge);

}  // namespace qx84r
