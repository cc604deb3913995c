/*
 * Finds a controller's file in a backup history and returns it parsed, turning each fault into a
 * Failure with a fitting exit status. With QX84R_HAVE_HISTORY defined it reads the repository;
 * without it the same functions exist, but the two that need a history throw, so callers need no
 * condition of their own.
 */
#include "cli/StoredVersions.h"

#include "cli/BackupHistory.h"
#include "cli/Failure.h"

#ifdef QX84R_HAVE_HISTORY
#include <QDateTime>
#include <QDir>
#include <cstdlib>

#include "files/ParameterFile.h"
#include "history/HistoryRepo.h"
#endif

namespace qx84r::cli {

std::string Version::label(const std::string& name) const {
    return name + ".txt of " + shortId();
}

#ifdef QX84R_HAVE_HISTORY

std::string localDate(std::int64_t seconds) {
    const QDateTime time = QDateTime::fromSecsSinceEpoch(seconds);
    const int offset = time.offsetFromUtc();
    // The sign is printed separately, so the hours and minutes come from the absolute offset:
    // -12600 s gives 210 minutes, shown as "-03:30".
    const int minutes = std::abs(offset) / 60;
    return time.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")).toStdString() +
           (offset < 0 ? '-' : '+') +
           QString::asprintf("%02d:%02d", minutes / 60, minutes % 60).toStdString();
}

// A folder that was given is returned unchecked; opening it in storedVersion() tells whether it is
// a history. The fallback is returned as an absolute path, so messages name the real folder rather
// than ".".
std::string historyDir(const std::string& given) {
    if (!given.empty()) return given;
    // Without --history: the current folder, when it is a history.
    if (!history::HistoryRepo::isHistory("."))
        throwFailure(kBadInput,
                     "the current folder is not a backup history; give the folder of "
                     "backup --history with --history DIR");
    return QDir::currentPath().toStdString();
}

Version storedVersion(const std::string& dir, const std::string& name, const std::string& commit,
                      std::optional<std::int64_t> atTime, const std::string& ending) {
    history::StoredVersion stored;
    try {
        const history::HistoryRepo repo = history::HistoryRepo::openForReading(dir);
        if (!atTime) {
            stored = repo.versionAt(name, commit);
        } else if (auto found = repo.versionAtTime(name, *atTime)) {
            stored = std::move(*found);
        } else {
            // No version at that time has two causes, told apart here: the file has no history at
            // all, or the date lies before its first version, taken from the last entry of the
            // list.
            const std::vector<history::FileChange> changes = repo.historyOf(name);
            if (changes.empty())
                throwFailure(kBadInput, "no history of " + name + " in " + dir +
                                            ": no commit holds " + name + ".txt" + ending);
            throwFailure(kBadInput, commit + " is before the first version of " + name +
                                        ".txt in " + dir + " (" + changes.back().id.substr(0, 7) +
                                        ", " + localDate(changes.back().time) + ")" + ending);
        }
    } catch (const history::HistoryError& e) {
        // A folder that is not usable or a name that is not found is the user's to correct (exit
        // 2); other history errors are failures of reading (exit 1).
        const bool usage = e.kind() == history::HistoryError::Kind::NotUsable ||
                           e.kind() == history::HistoryError::Kind::NotFound;
        throwFailure(usage ? kBadInput : kDeviceFailure, e.what() + ending);
    }
    Version v;
    // The id is set before the text is decoded because label() in the message below needs it.
    v.commitId = stored.commitId;
    v.time = stored.time;
    v.subject = stored.subject;
    v.text = std::move(stored.text);
    try {
        v.table = ParameterFile::decode(v.text);
    } catch (const ParameterFile::Error& e) {
        throwFailure(kBadInput, v.label(name) + " is not a parameter file: " + e.what() + ending);
    }
    return v;
}

#else

std::string localDate(std::int64_t seconds) {
    // Without Qt's date support included, the plain number of seconds stands in for the date.
    return std::to_string(seconds);
}

std::string historyDir(const std::string& /*given*/) {
    throwFailure(kBadInput, kHistoryNeedsLinux);
}

Version storedVersion(const std::string&, const std::string&, const std::string&,
                      std::optional<std::int64_t>, const std::string&) {
    throwFailure(kBadInput, kHistoryNeedsLinux);
}

#endif

}  // namespace qx84r::cli
