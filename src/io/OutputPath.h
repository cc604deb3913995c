// Writing to a path the user named, whatever it names. The one rule every
// save follows (a parameter file, the Traffic window's Save As, the CLI's
// read -o and backup), and the trace and the journal open their targets by:
//
//   - a regular file, or nothing yet: replaced atomically, through a
//     temporary file beside it that takes its place only once every byte is
//     written and synced to the disk. A symbolic link stays a link; the file
//     it points to is replaced.
//   - a character device, a FIFO or a socket (/dev/null, /dev/stdout, a
//     named pipe, also through a symbolic link): written directly, whole,
//     every write checked, never replaced. A FIFO that no program reads
//     fails at once instead of waiting for a reader.
//   - a directory or a disk (block device): refused.
//   - on Windows, NUL and CON (in any case, in any folder): the devices,
//     written in place as /dev/null is (CON: the console of the program);
//     every other name Windows keeps for a device (PRN, AUX, COM1, and any
//     of them with an extension: "nul.txt") is refused, since no file of
//     that name can be made there (files/DeviceNames.h).
#pragma once

#include <memory>
#include <string>
#include <string_view>

class QFile;
class QString;

namespace qx84r {

namespace OutputPath {

enum class Kind {
    Missing,    // nothing there yet (or not reachable: the save tells why)
    Regular,    // a regular file
    Directory,  // refused: "it is a directory"
    Disk,       // a block device, refused
    Direct,     // a character device, a FIFO or a socket: written in place
    Reserved,   // Windows: a name kept for a device, refused
};

// `path` as Qt's file classes take it. On Windows a path in the long form
// the system's own calls take ("\\?\C:\dir\x.txt", "\\?\UNC\server\share\x")
// loses its prefix: Qt adds it again where a path needs it, and its file
// classes (QSaveFile, QFileInfo) take the prefix for part of a network name.
// Anything else, and every path elsewhere, stays as it is.
std::string plainPath(const std::string& path);

// What `path` names, after symbolic links.
Kind kindOf(const std::string& path);

// Why a save to a target of `kind` is refused, or an empty string when it is not.
std::string refusal(Kind kind);

// Whether `path` names a device that Windows writes in place (NUL, CON);
// always false elsewhere.
bool isWindowsDevice(const std::string& path);

// Writes `data` as the whole content of `path` by the rule above. Returns
// an empty string on success, else the reason alone ("it is a directory",
// "No space left on device", "no program is reading from the FIFO"), for the
// caller's own sentence ("could not save to PATH: REASON"). A failed save
// of a regular file leaves the old file byte for byte (or no file) and no
// temporary file. Never throws.
// `readableByAll`: a regular file is made rw-r--r-- (0644) whatever the
// umask and the old file's mode, before it takes the old one's place (for
// files another user's program reads, such as metrics for the node exporter).
std::string save(const std::string& path, std::string_view data, bool readableByAll = false);

// True when `why`, the error text of a Qt file, tells nothing: Qt's "Unknown
// error", in English or in the language Qt speaks.
bool tellsNothing(const QString& why);

}  // namespace OutputPath

// A character device, a FIFO or a socket opened for writing. Opening does
// not wait: a FIFO without a reader and a socket nobody listens on fail at
// once; from then on writes block as usual until the data is taken. A reader
// that goes away is an error of the write, never the end of the program
// (SIGPIPE is held back while writing).
class DirectOutput {
public:
    DirectOutput();
    ~DirectOutput();  // closes, without telling an error
    DirectOutput(const DirectOutput&) = delete;
    DirectOutput& operator=(const DirectOutput&) = delete;

    // Empty string when open, else the reason.
    std::string open(const std::string& path);
    bool isOpen() const;
    // Writes all of `data`; empty string when it all went, else the reason.
    std::string write(std::string_view data);
    // Empty string when the close went well, else the reason.
    std::string close();

private:
#ifdef _WIN32
    std::unique_ptr<QFile> file_;
#else
    int fd_ = -1;
#endif
};

}  // namespace qx84r
