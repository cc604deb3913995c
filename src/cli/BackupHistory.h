// backup --history DIR: the backup's folder kept as a git history, one
// commit for every run that changed a controller's file.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "cli/BackupEngine.h"

namespace qx84r::cli {

// Said by a build without libgit2 (exit 2).
inline constexpr const char* kHistoryNeedsLinux =
    "--history and history need the Linux build of qx84rctl; this build has no git library";

// What record() did.
struct RecordedRun {
    bool committed = false;
    std::string commitId;  // the whole id, when committed
    std::string subject;
};

// What push() saw.
struct PushedRun {
    // "pushed", "up to date", "not a fast-forward", "failed" or "no commit".
    std::string status;
    bool serverHoldsMain = false;  // pushed or up to date: seen on the server
    std::string remote;            // as given, with its URL when it is a name
    std::string ref;               // the server's branch
    std::string commit;            // main's whole id
    std::string failure;           // the sentence that ends the run (exit 1), or ""
};

class BackupHistory {
public:
    // Opens the history at DIR, or makes it, and holds it for the run.
    // Throws a Failure before any port is opened: exit 2 for a folder that
    // cannot be a history (a file, a folder with files and no repository, a
    // repository backup did not make, a HEAD that is not on main), exit 1
    // when it is busy ("another backup is writing DIR; try again") or cannot
    // be made.
    explicit BackupHistory(const std::string& dir);
    ~BackupHistory();
    BackupHistory(const BackupHistory&) = delete;
    BackupHistory& operator=(const BackupHistory&) = delete;

    // Commits the files the run saved (when one changed) and, unless
    // `quiet` (--json tells it in the document), prints "history: ID
    // SUBJECT" or "history: nothing changed, no commit". Throws a Failure
    // (exit 1) when the commit cannot be made.
    // `command` begins the subject ("backup: 1 changed, ...").
    RecordedRun record(const std::vector<BackupOutcome>& outcomes, bool quiet = false,
                       const std::string& command = "backup");

    // Pushes main to `remote` and, unless `quiet`, prints "push: REF of
    // REMOTE is now ID" (or "already is ID") once the server said so. A
    // refusal or failure is returned in `failure`, not thrown: the commits
    // stay, and the next run pushes what waits.
    PushedRun push(const std::string& remote, bool quiet = false);

private:
    struct State;  // the repository, in a build that has libgit2
    std::unique_ptr<State> state_;
};

}  // namespace qx84r::cli
