// Who holds a serial device, whatever name it goes by (POSIX systems; on
// Windows the system itself opens a port for one program only).
//
// A device has many names: /dev/ttyUSB0, a link in /dev/serial/by-id, a link
// a user made. Programs that share serial ports mark the one they use with a
// lock file in a lock folder (/run/lock): "LCK..ttyUSB0" after the device's
// name, "LCK.188.000" after its major and minor number, holding the pid of
// the program as ASCII ("%10d\n", a plain number, Qt's lines of pid,
// program and host) or as a binary int. A lock file of a program that ended
// is stale. An exclusive open of the terminal does not keep out root; an
// advisory lock on the open device (flock) does, for programs that take it.
// Plain C++ and POSIX.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qx84r::port_lock {

// The device file a port name leads to, every link and ".." resolved.
struct Device {
    std::string path;           // "/dev/ttyUSB0"
    unsigned long long rdev{};  // the device number: one device, whatever its name
    unsigned long long dev{};   // the file system and inode of the device file,
    unsigned long long ino{};   // as /proc/locks names a lock on it
    bool character = false;     // a character device (every serial port is one)
};

// The device `location` leads to; nullopt when it does not exist.
std::optional<Device> resolve(const std::string& location);

struct Holder {
    long pid = 0;
    std::string program;  // "minicom"; empty when the system does not tell
};

// What the lock files say about a device.
struct Finding {
    enum class Kind {
        Free,       // no lock file, or only stale ones, now removed
        Held,       // a running program's lock file
        StaleKept,  // a lock file of a program that ended, which we may not remove
    };
    Kind kind = Kind::Free;
    Holder holder;      // Held: whose lock it is
    std::string file;   // Held, StaleKept: the lock file
    std::string owner;  // StaleKept: the user who owns the file ("root")
};

// The lock folders programs use, each once (/var/lock is /run/lock on
// Linux), those that exist.
std::vector<std::string> lockFolders();

// The names a lock file of `device` may have, when it was opened as `given`:
// after the device's name as lockdev, minicom and uucp write it
// ("LCK..ttyUSB0"), as Qt writes it for the device and for the name given
// ("LCK..pts_3", "LCK.._tmp_link"), and after its numbers ("LCK.188.000").
std::vector<std::string> lockFileNames(const std::string& given, const Device& device);

// The pid a lock file holds: ASCII with or without padding and lines after
// it, or a binary int; nullopt when it holds neither.
std::optional<long> lockFilePid(std::string_view content);

// Looks at every lock file of `device` in `folders`. One that names a
// running process other than this one is Held. A stale one (its process has
// ended, or it names none) is removed; when that is not allowed it is
// StaleKept. This process's own lock files are no finding.
Finding examineLockFiles(const std::string& given, const Device& device,
                         const std::vector<std::string>& folders = lockFolders());

// The process that holds an advisory lock (flock) on the device file, from
// the system's table of locks (`locksTable`, Linux's /proc/locks).
std::optional<Holder> flockHolder(const Device& device,
                                  const std::string& locksTable = "/proc/locks");

// True while process `pid` runs (also one of another user).
bool processRunning(long pid);

// What process `pid` is called ("qx84rctl"), empty when the system does not tell.
std::string programName(long pid);

// When `device` is a terminal someone works in rather than a serial line:
// the controlling terminal of this program, a console, or the controlling
// terminal of another process (a shell in a terminal emulator), that
// process. nullopt for a serial line.
struct TerminalUse {
    bool ours = false;  // this program's own terminal
    Holder session;     // else: the process whose terminal it is (pid 0 for a console)
};
std::optional<TerminalUse> terminalInUse(const Device& device);

}  // namespace qx84r::port_lock
