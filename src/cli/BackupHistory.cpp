/*
 * Puts a git repository behind the command line's backups: it opens the repository, commits what a
 * run brought and pushes main, turning the library's errors and outcomes into Failures, printed
 * lines and returned structs. The constructor opens the repository, and record() and push() then
 * work on that same one through state_. Trouble in opening or committing is thrown as a Failure,
 * while push() hands a refused or failed push back in its result. Without QX84R_HAVE_HISTORY the
 * constructor itself refuses, so no object comes to exist for the other methods.
 */
#include "cli/BackupHistory.h"

#include <cstdio>

#include "cli/Failure.h"
#include "cli/Output.h"

#ifdef QX84R_HAVE_HISTORY
#include "history/HistoryRepo.h"
#include "history/Push.h"
#include "io/JournalFile.h"
#include "io/OutputPath.h"
#endif

namespace qx84r::cli {

#ifdef QX84R_HAVE_HISTORY

struct BackupHistory::State {
    history::HistoryRepo repo;
};

BackupHistory::BackupHistory(const std::string& dir) {
    try {
        state_ = std::make_unique<State>(State{history::HistoryRepo::openForBackup(dir)});
    } catch (const history::HistoryError& e) {
        // "another backup is writing DIR; try again" as it stands.
        if (e.kind() == history::HistoryError::Kind::Busy) throwFailure(kDeviceFailure, e.what());
        // "DIR has ... checked out; the backups go on main: git -C DIR
        // checkout main" ends with the command that helps.
        if (e.kind() == history::HistoryError::Kind::OffMain) throwFailure(kBadInput, e.what());
        // The two calls above leave by throwing, so only the remaining kinds get here, and their
        // messages gain the note that nothing was sent. NotUsable is a wrong DIR (exit 2);
        // anything else is a failure of the run (exit 1).
        throwFailure(
            e.kind() == history::HistoryError::Kind::NotUsable ? kBadInput : kDeviceFailure,
            std::string(e.what()) + "; nothing was sent");
    }
}

RecordedRun BackupHistory::record(const std::vector<BackupOutcome>& outcomes, bool quiet,
                                  const std::string& command) {
    std::vector<history::ControllerResult> results;
    // Failed controllers are passed on too, each with its reason, not just those whose file was
    // saved.
    for (const BackupOutcome& o : outcomes) results.push_back({o.name, o.ok, o.reason});
    // The same user and host as the journal's entries.
    const history::RunAuthor author{JournalFile::currentUser(), JournalFile::currentHost()};
    history::RunRecord run;
    try {
        run = state_->repo.commitRun(
            results, author,
            [](const std::string& path, std::string_view text) {
                return OutputPath::save(path, text);
            },
            command);
    } catch (const history::HistoryError& e) {
        throwFailure(kDeviceFailure, std::string(e.what()) +
                                         "; the files are saved; the history keeps its last "
                                         "commit");
    }
    if (!quiet) {
        if (run.committed)
            printLines({"history: " + run.commitId.substr(0, 7) + " " + run.subject});
        else
            printLines({"history: nothing changed, no commit"});
    }
    // Told even when quiet, as the commit itself was made and only the index lags behind it.
    if (!run.indexWarning.empty()) {
        // Empties the buffered stdout first, so that the history line comes before this warning
        // where both go to one place.
        std::fflush(stdout);
        std::fprintf(stderr,
                     "%s: warning: the index of %s could not follow its last commit (%s); git "
                     "status there may list files as changed until a later backup updates it\n",
                     kProgram, state_->repo.dir().c_str(), run.indexWarning.c_str());
    }
    return {run.committed, run.commitId, run.subject};
}

PushedRun BackupHistory::push(const std::string& remote, bool quiet) {
    using Outcome = history::PushResult::Outcome;
    const std::string& dir = state_->repo.dir();
    const history::PushResult r = history::pushMain(dir, remote);
    // Filled by position, so the order of PushedRun's fields matters. Status starts empty and each
    // case below sets it.
    PushedRun run{"", false, r.where, r.remoteRef, r.commit, ""};
    const std::string id = r.commit.substr(0, 7);
    const std::string waits = "; the commits stay in " + dir +
                              ", and a later backup --push "
                              "pushes what waits";
    std::string line;
    // Success and "no commit" fill `line`, which quiet drops; a refusal or failure fills
    // run.failure instead, which the caller gets whether quiet or not.
    switch (r.outcome) {
        case Outcome::Pushed:
            run.status = "pushed";
            run.serverHoldsMain = true;
            line = "push: " + r.remoteRef + " of " + r.where + " is now " + id;
            break;
        case Outcome::AlreadyThere:
            run.status = "up to date";
            run.serverHoldsMain = true;
            line = "push: " + r.remoteRef + " of " + r.where + " already is " + id;
            break;
        case Outcome::NoCommit:
            run.status = "no commit";
            line = "push: nothing to push, main has no commit yet";
            break;
        case Outcome::NotFastForward:
            run.status = "not a fast-forward";
            // `waits` ends without a full stop so that this case can go on with its condition:
            // "...pushes what waits once main follows REF there".
            run.failure = "push: " + r.where + " did not take main (" + id +
                          ") as it is not a fast-forward: " + r.reason + waits +
                          " once main follows " + r.remoteRef +
                          " there (merge it into main, or have it reset on the server)";
            break;
        case Outcome::Failed:
            run.status = "failed";
            run.failure = "push: " + r.reason + waits;
            break;
    }
    if (!quiet && !line.empty()) printLines({line});
    return run;
}

#else

struct BackupHistory::State {};

BackupHistory::BackupHistory(const std::string& /*dir*/) {
    throwFailure(kBadInput, kHistoryNeedsLinux);
}

RecordedRun BackupHistory::record(const std::vector<BackupOutcome>& /*outcomes*/, bool /*quiet*/,
                                  const std::string& /*command*/) {
    return {};
}

PushedRun BackupHistory::push(const std::string& /*remote*/, bool /*quiet*/) {
    return {};
}

#endif

// Defaulted here and not in the header, because unique_ptr can delete a State only where the
// struct is complete.
BackupHistory::~BackupHistory() = default;

}  // namespace qx84r::cli
