#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <vector>

#include "io/PortLock.h"

namespace qx84r::port_lock {

namespace {

// Up to `limit` bytes of a small file of the system's (/proc, a lock file),
// through the descriptor alone: no stdio stream, whose list of open streams
// is one lock for the whole process, on the way of every read at once.
std::string readAll(const std::string& path, std::size_t limit = 4096) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {};
    std::string text(limit, '\0');
    std::size_t got = 0;
    while (got < limit) {
        const ssize_t n = ::read(fd, text.data() + got, limit - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += std::size_t(n);
    }
    ::close(fd);
    text.resize(got);
    return text;
}

// A process's session and controlling terminal (fields 6 and 7 of
// /proc/PID/stat, the terminal in the kernel's encoding; 0 for none).
struct ProcessTerminal {
    long pid = 0;
    long session = 0;
    long long terminal = 0;
};

std::optional<ProcessTerminal> processTerminal(long pid) {
    const std::string stat = readAll("/proc/" + std::to_string(pid) + "/stat");
    const std::size_t close = stat.rfind(')');
    if (close == std::string::npos) return std::nullopt;
    std::istringstream fields(stat.substr(close + 1));
    std::string state;
    long parent = 0, group = 0;
    ProcessTerminal p;
    p.pid = pid;
    if (!(fields >> state >> parent >> group >> p.session >> p.terminal)) return std::nullopt;
    return p;
}

// Every other process that has a controlling terminal. One look at the
// process table serves every port opened within a second of it: a run that
// opens a thousand ports at once looks once, not a thousand times (each look
// reads a file per process).
std::vector<ProcessTerminal> processesWithTerminals() {
    using Clock = std::chrono::steady_clock;
    static std::mutex mutex;
    static std::vector<ProcessTerminal> seen;
    static std::optional<Clock::time_point> seenAt;
    const std::lock_guard lock(mutex);
    if (seenAt && Clock::now() - *seenAt < std::chrono::seconds(1)) return seen;
    seen.clear();
    seenAt.reset();
    DIR* proc = ::opendir("/proc");
    if (proc == nullptr) return {};
    const long self = long(::getpid());
    while (const dirent* entry = ::readdir(proc)) {
        char* end = nullptr;
        const long pid = std::strtol(entry->d_name, &end, 10);
        if (pid <= 0 || *end != '\0' || pid == self) continue;
        if (const auto p = processTerminal(pid); p && p->terminal != 0) seen.push_back(*p);
    }
    ::closedir(proc);
    seenAt = Clock::now();
    return seen;
}

std::string baseName(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Qt's name for a port's lock file: the path without "/dev/", each '/' a '_'.
std::string qtLockName(std::string path) {
    if (path.rfind("/dev/", 0) == 0) path.erase(0, 5);
    for (char& c : path)
        if (c == '/') c = '_';
    return "LCK.." + path;
}

std::string userName(uid_t uid) {
    const passwd* pw = ::getpwuid(uid);
    return pw ? std::string(pw->pw_name) : std::to_string(uid);
}

}  // namespace

std::optional<Device> resolve(const std::string& location) {
    char resolved[PATH_MAX];
    if (::realpath(location.c_str(), resolved) == nullptr) return std::nullopt;
    struct stat st {};
    if (::stat(resolved, &st) != 0) return std::nullopt;
    Device device;
    device.path = resolved;
    device.character = S_ISCHR(st.st_mode);
    device.rdev = device.character ? st.st_rdev : 0;
    device.dev = st.st_dev;
    device.ino = st.st_ino;
    return device;
}

std::vector<std::string> lockFolders() {
    static const char* const candidates[] = {"/run/lock",  "/var/lock",        "/var/lock/lockdev",
                                             "/etc/locks", "/var/spool/locks", "/var/spool/uucp",
                                             "/tmp",       "/var/tmp"};
    std::vector<std::string> folders;
    std::set<std::string> seen;
    const auto add = [&](const char* folder) {
        char resolved[PATH_MAX];
        if (folder == nullptr || ::realpath(folder, resolved) == nullptr) return;
        struct stat st {};
        if (::stat(resolved, &st) != 0 || !S_ISDIR(st.st_mode)) return;
        if (seen.insert(resolved).second) folders.emplace_back(folder);
    };
    for (const char* folder : candidates) add(folder);
    add(std::getenv("TMPDIR"));  // Qt's last resort
    return folders;
}

std::vector<std::string> lockFileNames(const std::string& given, const Device& device) {
    std::vector<std::string> names;
    const auto add = [&names](std::string name) {
        for (const std::string& known : names)
            if (known == name) return;
        names.push_back(std::move(name));
    };
    add("LCK.." + baseName(device.path));
    add(qtLockName(device.path));
    if (!given.empty()) add(qtLockName(given));
    if (device.character) {
        char numbers[32];
        std::snprintf(numbers, sizeof numbers, "LCK.%03u.%03u", ::major(dev_t(device.rdev)),
                      ::minor(dev_t(device.rdev)));
        add(numbers);
    }
    return names;
}

std::optional<long> lockFilePid(std::string_view content) {
    // Binary: the int as the program held it. A pid is below 2^22, so its
    // high byte is a NUL, which no ASCII lock file holds; without that test
    // pid 3381 ("5\r\0\0") would read as the ASCII pid 5.
    if (content.size() == sizeof(int) && content.find('\0') != std::string_view::npos) {
        int pid = 0;
        std::memcpy(&pid, content.data(), sizeof pid);
        return pid > 0 ? std::optional<long>(pid) : std::nullopt;
    }
    // ASCII: spaces, the digits, then the end, a line end or Qt's further lines.
    std::size_t i = 0;
    while (i < content.size() && (content[i] == ' ' || content[i] == '\t')) ++i;
    std::size_t digits = i;
    while (digits < content.size() && content[digits] >= '0' && content[digits] <= '9') ++digits;
    if (digits > i && digits - i <= 10 &&
        (digits == content.size() || content[digits] == '\n' || content[digits] == '\r' ||
         content[digits] == ' ')) {
        const long pid =
            std::strtol(std::string(content.substr(i, digits - i)).c_str(), nullptr, 10);
        return pid > 0 ? std::optional<long>(pid) : std::nullopt;
    }
    // Binary without a NUL: a pid of 2^24 or more, as another system may have.
    if (content.size() == sizeof(int)) {
        int pid = 0;
        std::memcpy(&pid, content.data(), sizeof pid);
        if (pid > 0) return pid;
    }
    return std::nullopt;
}

bool processRunning(long pid) {
    if (pid <= 0) return false;
    return ::kill(pid_t(pid), 0) == 0 || errno == EPERM;
}

std::string programName(long pid) {
    const std::string proc = "/proc/" + std::to_string(pid);
    // The name it was started by (comm is cut at 15 characters).
    const std::string commandLine = readAll(proc + "/cmdline");
    const std::string first = commandLine.substr(0, commandLine.find('\0'));
    if (!first.empty()) return baseName(first);
    std::string comm = readAll(proc + "/comm", 64);
    while (!comm.empty() && (comm.back() == '\n' || comm.back() == '\0')) comm.pop_back();
    return comm;
}

Finding examineLockFiles(const std::string& given, const Device& device,
                         const std::vector<std::string>& folders) {
    const long self = long(::getpid());
    Finding stale;
    for (const std::string& folder : folders) {
        for (const std::string& name : lockFileNames(given, device)) {
            const std::string file = folder + "/" + name;
            struct stat st {};
            if (::lstat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
            const std::optional<long> pid = lockFilePid(readAll(file));
            if (pid && *pid == self) continue;
            if (pid && processRunning(*pid)) {
                Finding held;
                held.kind = Finding::Kind::Held;
                held.holder = {*pid, programName(*pid)};
                held.file = file;
                return held;
            }
            if (::unlink(file.c_str()) == 0 || errno == ENOENT) continue;
            if (stale.kind == Finding::Kind::Free) {
                stale.kind = Finding::Kind::StaleKept;
                stale.file = file;
                stale.owner = userName(st.st_uid);
                if (pid) stale.holder.pid = *pid;
            }
        }
    }
    return stale;
}

std::optional<Holder> flockHolder(const Device& device, const std::string& locksTable) {
    std::ifstream in(locksTable);
    std::string line;
    const long self = long(::getpid());
    while (std::getline(in, line)) {
        // "1: FLOCK  ADVISORY  WRITE 3213 fe:00:10780677 0 EOF"; a lock
        // somebody waits for has "->" after its number.
        std::istringstream fields(line);
        std::string number, type, mode, access, pidText, where;
        fields >> number >> type;
        if (type == "->") fields >> type;
        fields >> mode >> access >> pidText >> where;
        if (type != "FLOCK") continue;
        unsigned major = 0, minor = 0;
        unsigned long long inode = 0;
        if (std::sscanf(where.c_str(), "%x:%x:%llu", &major, &minor, &inode) != 3) continue;
        if (::makedev(major, minor) != dev_t(device.dev) || inode != device.ino) continue;
        const long pid = std::strtol(pidText.c_str(), nullptr, 10);
        if (pid <= 0 || pid == self) continue;
        return Holder{pid, programName(pid)};
    }
    return std::nullopt;
}

std::optional<TerminalUse> terminalInUse(const Device& device) {
    if (!device.character) return std::nullopt;
    const unsigned major = ::major(dev_t(device.rdev));
    const unsigned minor = ::minor(dev_t(device.rdev));
    // /dev/tty (5,0) is always the terminal of whoever opens it; /dev/console
    // (5,1) and the virtual consoles (4,0..63) are screens.
    if (major == 5 && minor == 0) return TerminalUse{true, {}};
    if ((major == 5 && minor == 1) || (major == 4 && minor < 64)) return TerminalUse{false, {}};
    // This program's terminal, or another session's: a process that has it
    // as its controlling terminal (field 7 of /proc/PID/stat, in the
    // kernel's own encoding of the device number).
    const auto isThisTerminal = [major, minor](const ProcessTerminal& p) {
        const unsigned ttyMajor = unsigned((p.terminal >> 8) & 0xfff);
        const unsigned ttyMinor = unsigned((p.terminal & 0xff) | ((p.terminal >> 12) & 0xfff00));
        return p.terminal != 0 && ttyMajor == major && ttyMinor == minor;
    };
    if (const auto self = processTerminal(long(::getpid())); self && isThisTerminal(*self))
        return TerminalUse{true, {}};
    for (const ProcessTerminal& p : processesWithTerminals()) {
        if (!isThisTerminal(p)) continue;
        // The session's leader (the shell) names it best.
        const long session = std::max(p.session, 1L);
        const long named = processRunning(session) ? session : p.pid;
        return TerminalUse{false, {named, programName(named)}};
    }
    return std::nullopt;
}

}  // namespace qx84r::port_lock
