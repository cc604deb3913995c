#include "cli/BackupHistory.h"

#include <cstdio>

#include "cli/Failure.h"
#include "cli/Output.h"

#ifdef QX84R_HAVE_HISTORY
#include "history/HistoryRepo.h"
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
        throwFailure(
            e.kind() == history::HistoryError::Kind::NotUsable ? kBadInput : kDeviceFailure,
            std::string(e.what()) + "; nothing was sent");
    }
}

RecordedRun BackupHistory::record(const std::vector<BackupOutcome>& outcomes, bool quiet,
                                  const std::string& command) {
    std::vector<history::ControllerResult> results;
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
    if (!run.indexWarning.empty()) {
        std::fflush(stdout);
        std::fprintf(stderr,
                     "%s: warning: the index of %s could not follow its last commit (%s); git "
                     "status there may list files as changed until a later backup updates it\n",
                     kProgram, state_->repo.dir().c_str(), run.indexWarning.c_str());
    }
    return {run.committed, run.commitId, run.subject};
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

#endif

BackupHistory::~BackupHistory() = default;

}  // namespace qx84r::cli
