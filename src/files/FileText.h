// Small files read whole, without Qt, and paths as UTF-8 text: parameter
// files (the window's and qx84rctl's loads, the simulator's --load), the
// inventory and its golden files, the history's files.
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
    // Where the read stopped, for a caller that tells it in its own words.
    enum class Step {
        Reach,       // the path leads to nothing (no such file, a folder on the way refused)
        Directory,   // it is a directory
        NotRegular,  // a FIFO, a device or a socket, where only a regular file is read
        Open,        // it is there but could not be opened
        Read,        // a read of it failed
        TooLarge,    // it holds more than the bound
    };

    FileTextError(const std::string& message, std::string reason, Step step)
        : std::runtime_error(message), reason_(std::move(reason)), step_(step) {}
    // Why, without the path: "No such file or directory", "it is a directory".
    const std::string& reason() const { return reason_; }
    Step step() const { return step_; }

private:
    std::string reason_;
    Step step_;
};

// What readBoundedFile reads: regular files only, or also a FIFO, a device
// or a socket, read up to the bound as a file is (/dev/null, a pipe from
// another program; an endless one such as /dev/zero is TOO_LARGE).
enum class FileKinds { RegularOnly, AnyButDirectory };

// A path from UTF-8 text, and back (on Windows the wide API takes it whole).
std::filesystem::path pathFromUtf8(std::string_view text);
std::string utf8FromPath(const std::filesystem::path& path);

// The whole of the regular file at `path`. Throws FileTextError with the path
// and the reason: "could not read a.txt: No such file or directory", "could
// not read a.txt: it is a directory", "a.txt is TOO_LARGE" (reason "it is
// TOO_LARGE") when it holds more than `maxBytes` (never read past that).
// With FileKinds::RegularOnly a FIFO or a device is refused rather than
// waited on ("could not read a.txt: it is not a regular file").
std::string readBoundedFile(const std::string& path, std::size_t maxBytes,
                            std::string_view tooLarge, FileKinds kinds = FileKinds::RegularOnly);

// A parameter file read whole by readBoundedFile, with the one bound of
// every parameter file: more than ParameterFile::kMaxFileSize is "larger
// than 64 KiB; a parameter file is under 1 KiB" (parameterFileTooLarge()).
std::string readParameterFileText(const std::string& path,
                                  FileKinds kinds = FileKinds::RegularOnly);
std::string parameterFileTooLarge();

// "it is a directory": the reason a directory is no file to read or to save.
std::string directoryReason();

// "PATH is TOO_LARGE", the sentence of a file refused for its size.
std::string tooLargeText(const std::string& path, std::string_view tooLarge);

}  // namespace qx84r
