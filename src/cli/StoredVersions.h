// The versions of a controller's file that a backup history holds, as
// restore, approve and history --show/--diff take them: found by commit or
// by date, and parsed, with the exit status their faults deserve.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "table/ChannelTable.h"

namespace qx84r::cli {

// "2026-12-14T13:44:09+01:00": the local time of this computer, with its offset.
std::string localDate(std::int64_t seconds);

struct Version {
    std::string commitId;  // full hex id
    std::int64_t time = 0;
    std::string subject;
    std::string text;  // the file's bytes
    ChannelTable table;

    std::string shortId() const { return commitId.substr(0, 7); }
    // "press-2.txt of 4be1c0a"
    std::string label(const std::string& name) const;
};

// The history of --history DIR (`given`), or the current folder when it is
// one. Throws a Failure (exit 2) otherwise.
std::string historyDir(const std::string& given);

// NAME.txt of the commit `commit` (an id, main~2, HEAD), or as the history
// held it at `atTime` when set (`commit` then is the date as given). Throws
// a Failure: exit 2 for a commit that does not resolve, a date before the
// first version, a version that is not a parameter file (each message ends
// with `ending`); exit 1 when the history cannot be read.
Version storedVersion(const std::string& dir, const std::string& name, const std::string& commit,
                      std::optional<std::int64_t> atTime, const std::string& ending);

}  // namespace qx84r::cli
