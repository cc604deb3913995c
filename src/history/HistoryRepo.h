// The history of backups: a git repository whose work tree holds one
// parameter file per controller (DIR/NAME.txt), with one commit for every
// backup run that changed one of them. Written through libgit2, so that any
// git program can read it (git log, git show, git fsck).
//
//     HistoryRepo repo = HistoryRepo::openForBackup(dir);  // made on first use, held
//     ...                                                  // save DIR/NAME.txt files
//     const RunRecord run = repo.commitRun(results, {user, host});
//
//     HistoryRepo repo = HistoryRepo::openForReading(dir);
//     for (const FileChange& c : repo.historyOf("press-1")) ...
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "table/ChannelTable.h"

namespace qx84r::history {

// Why a repository cannot be used or written; what() is one sentence.
class HistoryError : public std::runtime_error {
public:
    enum class Kind {
        NotUsable,  // DIR is a file, a folder with files but no repository, a foreign repository
        OffMain,    // DIR's HEAD is not on the branch main
        Busy,       // another backup holds DIR
        Failed,     // an I/O failure: permissions, a full disk, a damaged repository
        NotFound,   // no such commit, no NAME.txt in it, no version as early as a date
    };
    HistoryError(Kind kind, const std::string& message)
        : std::runtime_error(message), kind_(kind) {}
    Kind kind() const { return kind_; }

private:
    Kind kind_;
};

// The attribute the repository's .gitattributes gives parameter files
// ("*.txt diff=qx84r"): git shows them through the diff driver qx84r (git
// config diff.qx84r.textconv "qx84rctl show"). A repository whose last commit
// has no .gitattributes with it was not made by backup --history.
inline constexpr std::string_view kDiffAttribute = "diff=qx84r";

// Writes `text` as the whole file at `path` (UTF-8) by the program's one rule
// for saving a file (io/OutputPath: replaced atomically, synced to the disk
// first); returns an empty string, or the reason it could not.
using SaveFile = std::function<std::string(const std::string& path, std::string_view text)>;

// One controller of a backup run: its file DIR/NAME.txt was saved (ok), or
// its read failed and its last good file, if any, stays as it was. Told
// from fleet::BackupOutcome, the record of the run, which this layer (files
// and tables only) cannot name; the commit needs no more than this.
struct ControllerResult {
    std::string name;
    bool ok = false;
    std::string reason;  // one line, when !ok
};

// Who made a run: the commit's author and committer, "user <user@host>".
struct RunAuthor {
    std::string user;
    std::string host;
};

// What commitRun made of a run.
struct RunRecord {
    int changed = 0;  // saved, and not as in the last commit (a new controller included)
    int unchanged = 0;
    int failed = 0;
    std::string subject;  // "backup: 1 changed, 5 unchanged, 1 failed"
    std::string body;     // "press-2: CH9 Jog 5A -> A5\n...", every line ended by '\n'
    bool committed = false;
    std::string commitId;  // the full hex id, when committed
    // Set when the index could not be brought in line with the last commit
    // (git status in DIR may then list files as changed).
    std::string indexWarning;
};

// One cell of a controller that a commit changed.
struct CellChange {
    int channel = 0;
    ParameterField field = ParameterField::Position;
    std::string before;
    std::string after;
};

// A commit that changed NAME.txt, against the version before it.
struct FileChange {
    enum class Kind { Added, Modified, Removed };

    std::string id;         // full hex id
    std::int64_t time = 0;  // the author's time, seconds since the epoch
    std::string author;     // "alice <alice@host>"
    std::string subject;    // the first line of the message
    Kind kind = Kind::Modified;
    std::optional<SpeedUnit> unitBefore;  // set when the speed unit changed
    std::optional<SpeedUnit> unitAfter;
    std::vector<CellChange> cells;  // in table order (column by column)
    std::string problem;  // a side that is not a parameter file: why; cells then stay empty
};

// "CH9 Jog 5A -> A5"
std::string cellChangeText(const CellChange& change);

// NAME.txt as one commit of the history holds it.
struct StoredVersion {
    std::string commitId;   // full hex id
    std::int64_t time = 0;  // the author's time, seconds since the epoch
    std::string subject;
    std::string text;  // the file's bytes as committed (at most a parameter file's size)
};

class HistoryRepo {
public:
    // Opens DIR as a history, or makes one there (the folder too when it is
    // missing, the branch main), and holds it for this process: a second
    // backup into DIR, here or in another process, gets HistoryError(Busy)
    // "another backup is writing DIR; try again" until this object goes.
    // An empty folder is taken; a file, a folder with files and no
    // repository, a bare repository and a repository whose last commit has no
    // .gitattributes with diff=qx84r are refused (NotUsable), and so is one
    // whose HEAD is on another branch or on none (OffMain): "DIR has the
    // branch B checked out; the backups go on main: git -C DIR checkout main".
    // A repository without a commit on its HEAD's branch (git init's master)
    // has its HEAD set to main.
    static HistoryRepo openForBackup(const std::string& dir);

    // Opens an existing history read-only (no hold). Throws NotUsable when
    // DIR is not one.
    static HistoryRepo openForReading(const std::string& dir);

    // True when DIR is a repository openForReading would take.
    static bool isHistory(const std::string& dir);

    HistoryRepo(HistoryRepo&&) noexcept;
    HistoryRepo& operator=(HistoryRepo&&) noexcept;
    ~HistoryRepo();

    const std::string& dir() const { return dir_; }

    // Compares DIR/NAME.txt of every saved controller with the last commit
    // and, when one of them is new or changed, commits the changed files
    // (and .gitattributes in the first commit) with the subject and body of
    // RunRecord (the subject begins with `command`: "backup: ...", "check
    // --fix: ..."), the author and committer `author` and the time now, on the
    // branch main. No commit when nothing changed. Either way the index is
    // then brought in line with the last commit.
    // A commit is committed only once it has read back from the object
    // database with its tree and files, and main, read from the disk, points
    // at it. Throws HistoryError(Failed) otherwise; main and its logs then
    // stay as they were.
    // `save` writes the first commit's .gitattributes into DIR; `command`
    // begins the commit's subject.
    RunRecord commitRun(const std::vector<ControllerResult>& results, const RunAuthor& author,
                        const SaveFile& save, const std::string& command = "backup");

    // Every commit reachable from HEAD that added, changed or removed
    // NAME.txt, newest first, each against its first parent. Empty when
    // none did.
    std::vector<FileChange> historyOf(const std::string& name) const;

    // NAME.txt as the commit `commit` names holds it: a full or abbreviated
    // id, or anything else git rev-parse takes for a commit (main~2, HEAD).
    // Throws HistoryError(NotFound) "no commit X in DIR" or "X (ID) holds no
    // NAME.txt", and Failed when the repository cannot be read.
    StoredVersion versionAt(const std::string& name, const std::string& commit) const;

    // NAME.txt as the history held it at `time` (seconds since the epoch):
    // that of the newest commit on main's line (first parents) made at or
    // before it. nullopt when none is that old or the one there is holds no
    // NAME.txt; throws HistoryError(Failed) when the repository cannot be read.
    std::optional<StoredVersion> versionAtTime(const std::string& name, std::int64_t time) const;

private:
    struct Impl;
    explicit HistoryRepo(std::unique_ptr<Impl> impl, std::string dir);

    std::unique_ptr<Impl> impl_;
    std::string dir_;
};

}  // namespace qx84r::history
