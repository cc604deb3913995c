// qx84rctl backup: reads several controllers at the same time, one thread
// and one link per port, and saves each table as DIR/NAME.txt.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "fleet/BackupOutcome.h"
#include "protocol/Link.h"
#include "table/ChannelTable.h"

namespace qx84r::cli {

// One controller to back up: NAME=PORT on the command line, or a controller
// of the inventory.
struct BackupTarget {
    std::string name;  // the file is NAME.txt
    std::string port;  // a local port or a socket:// / rfc2217:// URL
    // The controller's own unit and reply timeout (from the inventory), in
    // place of those of the settings.
    std::optional<SpeedUnit> unit = std::nullopt;
    std::optional<std::chrono::milliseconds> replyTimeout = std::nullopt;
};

// Two targets that name one device in different ways (io/PortIdentity.h)
// would each open it and one would fail in the middle. Returns the sentence
// that names both, or "" when every port is a device of its own.
std::string sameDeviceTwice(const std::vector<BackupTarget>& targets);
// The same as a pair of indexes into `targets`: the first target and the
// later one that names its port again.
std::optional<std::pair<std::size_t, std::size_t>> samePortTwice(
    const std::vector<BackupTarget>& targets);

// Splits the NAME=PORT arguments. A NAME is a plain file name of letters,
// digits, '-', '_' and '.' (not "." or "..", nor a name Windows keeps for a
// device: "con", "NUL.x", "com1") and appears once. Returns the
// targets, or nullopt with the reason in `error`.
std::optional<std::vector<BackupTarget>> parseBackupTargets(const std::vector<std::string>& args,
                                                            std::string& error);

// How one controller's backup ended (fleet/BackupOutcome.h).
using fleet::BackupOutcome;

// At most this many reads run at the same time (each on a thread of its
// own, with its port, lock file and wake-up); more targets wait for a read
// to end. --jobs asks for fewer.
inline constexpr std::size_t kMaxParallelReads = 1024;

struct BackupSettings {
    std::string dir;                   // an existing, writable directory; empty: nothing is saved
    SpeedUnit unit = SpeedUnit::Code;  // unless the target has its own
    std::chrono::milliseconds replyTimeout = kDefaultReplyTimeout;  // unless the target has its own
    bool keepTables = false;  // each outcome holds the table read
    // Reads at once, at most kMaxParallelReads (readsAtOnce() says how many fit).
    std::size_t readsAtOnce = kMaxParallelReads;
};

// How many of `targets` controllers to read at once: `jobs` (--jobs) or
// kMaxParallelReads at most, and no more than the limit of open files leaves
// room for. Says so on standard error, before anything is read, when fewer
// fit than were asked for; throws Failure when not even one fits.
std::size_t readsAtOnce(std::size_t targets, std::optional<std::size_t> jobs = std::nullopt);

// Reads the targets side by side, each on a thread (settings.readsAtOnce
// at once) that opens its link there, in its own unit and
// with its own reply timeout when it has them, and saves DIR/NAME.txt once
// its read is complete (unless `dir` is empty: check reads only); a failed or
// interrupted read leaves no file. A failed save is a
// failed outcome. `cancel` stops all of them between two commands.
// `finished` is called once per target as it ends, one call at a time, in
// finishing order. Returns the outcomes in the order of `targets`.
std::vector<BackupOutcome> backupAll(const std::vector<BackupTarget>& targets,
                                     const BackupSettings& settings, CancelToken& cancel,
                                     const std::function<bool()>& interrupted,
                                     const std::function<void(const BackupOutcome&)>& finished);

// "stage1  ok  3.6 s" / "stage2  failed  <reason>", the name padded to `width`.
std::string backupLine(const BackupOutcome& outcome, std::size_t width);

}  // namespace qx84r::cli
