// Reading the history: a controller's file through the commits of main,
// and its version at a commit or at a time.
#include <git2.h>

#include <optional>
#include <string>
#include <vector>

#include "history/Git.h"
#include "history/HistoryRepo.h"

namespace qx84r::history {

using namespace git;

// Reads one controller's file out of the commits reachable from HEAD, following first parents
// only. One path walks the commits newest first and lists those where the file's tree entry
// differs from the parent's, with a cell comparison when both sides exist. The other two settle on
// a single commit, by a revision text or by a time, and share a helper that loads the file's text
// from it. Nothing is read from the work tree. A HEAD without commits gives an empty list or no
// version, while other libgit2 errors go through check with a message naming the folder.
std::vector<FileChange> HistoryRepo::historyOf(const std::string& name) const {
    git_repository* repo = impl_->repo.get();
    const std::string file = fileName(name);
    const std::string what = "could not read the history in " + dir_;
    std::vector<FileChange> out;
    git_revwalk* rawWalk = nullptr;
    check(git_revwalk_new(&rawWalk, repo), what);
    const RevWalk walk(rawWalk);
    check(git_revwalk_sorting(walk.get(), GIT_SORT_TOPOLOGICAL | GIT_SORT_TIME), what);
    git_revwalk_simplify_first_parent(walk.get());
    const int pushed = git_revwalk_push_head(walk.get());
    if (pushed == GIT_EUNBORNBRANCH || pushed == GIT_ENOTFOUND) return out;
    check(pushed, what);

    git_oid id;
    int rc;
    while ((rc = git_revwalk_next(&id, walk.get())) == 0) {
        git_commit* raw = nullptr;
        check(git_commit_lookup(&raw, repo, &id), what);
        const Commit commit(raw);
        const Tree tree = treeOf(commit.get());
        const git_tree_entry* now = git_tree_entry_byname(tree.get(), file.c_str());
        // Declared outside the if because a tree entry belongs to its tree: before points into
        // parentTree and is still used when the blobs are compared below.
        Commit parent;
        Tree parentTree;
        if (git_commit_parentcount(commit.get()) > 0) {
            git_commit* rawParent = nullptr;
            check(git_commit_parent(&rawParent, commit.get(), 0), what);
            parent.reset(rawParent);
            parentTree = treeOf(parent.get());
        }
        // A commit without a parent has a null parentTree, so a file it holds counts as added
        // there.
        const git_tree_entry* before =
            parentTree ? git_tree_entry_byname(parentTree.get(), file.c_str()) : nullptr;
        if (now == nullptr && before == nullptr) continue;
        // A blob's id is the hash of its content, so equal ids mean equal bytes and no blob has to
        // be loaded. A change of file mode alone is not listed.
        if (now != nullptr && before != nullptr &&
            git_oid_equal(git_tree_entry_id(now), git_tree_entry_id(before)))
            continue;

        FileChange change;
        char hex[GIT_OID_HEXSZ + 1];
        git_oid_tostr(hex, sizeof hex, &id);
        change.id = hex;
        const git_signature* author = git_commit_author(commit.get());
        change.time = static_cast<std::int64_t>(author->when.time);
        change.author = std::string(author->name) + " <" + author->email + ">";
        const char* summary = git_commit_summary(commit.get());
        change.subject = summary != nullptr ? summary : "";
        // A file that was removed and later put back is Added again, since only the direct parent
        // is looked at.
        if (before == nullptr) {
            change.kind = FileChange::Kind::Added;
        } else if (now == nullptr) {
            change.kind = FileChange::Kind::Removed;
        } else {
            std::string whyBefore, whyNow;
            const auto a = smallBlob(repo, *git_tree_entry_id(before), whyBefore);
            const auto b = smallBlob(repo, *git_tree_entry_id(now), whyNow);
            Cells cells;
            // A side that cannot be compared does not end the walk: the commit is still listed,
            // with the reason in problem and no cells. When both sides fail, the older one is
            // reported.
            if (!a)
                cells.problem = "the version before is " + whyBefore;
            else if (!b)
                cells.problem = "not a parameter file: " + whyNow;
            else
                cells = compareFiles(*a, *b);
            change.unitBefore = cells.unitBefore;
            change.unitAfter = cells.unitAfter;
            change.cells = std::move(cells.cells);
            change.problem = std::move(cells.problem);
        }
        out.push_back(std::move(change));
    }
    // GIT_ITEROVER is the normal end of the walk; another code means it broke off, and a shortened
    // list must not pass for the whole history.
    if (rc != GIT_ITEROVER) check(rc, what);
    return out;
}

namespace {

// NAME.txt of `commit`, or nullopt when its tree has none. Throws
// HistoryError(Failed) when it cannot be read, NotFound when it is no file
// or too large for a parameter file.
std::optional<StoredVersion> fileOfCommit(git_repository* repo, const git_commit* commit,
                                          const std::string& file, const std::string& what) {
    const Tree tree = treeOf(commit);
    const git_tree_entry* entry = git_tree_entry_byname(tree.get(), file.c_str());
    if (entry == nullptr) return std::nullopt;
    StoredVersion version;
    char hex[GIT_OID_HEXSZ + 1];
    git_oid_tostr(hex, sizeof hex, git_commit_id(commit));
    version.commitId = hex;
    version.time = static_cast<std::int64_t>(git_commit_author(commit)->when.time);
    // git_commit_summary takes a non-const commit because it works out the summary on first use
    // and keeps it in the object.
    const char* summary = git_commit_summary(const_cast<git_commit*>(commit));
    version.subject = summary != nullptr ? summary : "";
    std::string why;
    std::optional<std::string> text;
    try {
        // An exception here is a failed read and is passed on as Failed, with the folder named; an
        // empty result means the entry was refused, and why holds the reason for the NotFound
        // below.
        text = smallBlob(repo, *git_tree_entry_id(entry), why);
    } catch (const HistoryError& e) {
        fail(HistoryError::Kind::Failed, what + ": " + e.what());
    }
    if (!text)
        fail(HistoryError::Kind::NotFound,
             file + " of " + version.commitId.substr(0, 7) + " is " + why);
    version.text = std::move(*text);
    return version;
}

}  // namespace

// Resolves the text to an object, peels that to a commit and loads the file from it. Unlike
// versionAtTime, a commit without the file is an error here, so a returned version always has its
// text.
StoredVersion HistoryRepo::versionAt(const std::string& name, const std::string& commit) const {
    git_repository* repo = impl_->repo.get();
    const std::string file = fileName(name);
    const std::string what = "could not read the history in " + dir_;
    git_object* raw = nullptr;
    // Only what names a commit: an id, a branch, HEAD~2; never a path
    // ("main:press-1.txt") or a range.
    const bool plain = !commit.empty() && commit.find(':') == std::string::npos &&
                       commit.find("..") == std::string::npos && commit.front() != '-';
    // A refused text gets the code of an unknown revision, so it ends in the same "no commit"
    // message without reaching libgit2's parser.
    const int rc = plain ? git_revparse_single(&raw, repo, commit.c_str()) : GIT_ENOTFOUND;
    if (rc == GIT_EAMBIGUOUS)
        fail(HistoryError::Kind::NotFound,
             "\"" + commit + "\" names more than one commit in " + dir_ + "; give more of its id");
    if (rc == GIT_ENOTFOUND || rc == GIT_EINVALIDSPEC || rc == GIT_EUNBORNBRANCH)
        fail(HistoryError::Kind::NotFound, "no commit \"" + commit + "\" in " + dir_);
    check(rc, what);
    const Owned<git_object, git_object_free> object(raw);
    git_object* peeled = nullptr;
    // An annotated tag peels to the commit it marks; the id of a tree or blob cannot be peeled and
    // is refused. The result is a separate object with its own owner, so both are freed.
    if (git_object_peel(&peeled, object.get(), GIT_OBJECT_COMMIT) < 0)
        fail(HistoryError::Kind::NotFound, "\"" + commit + "\" in " + dir_ + " is not a commit");
    const Commit found(reinterpret_cast<git_commit*>(peeled));
    std::optional<StoredVersion> version = fileOfCommit(repo, found.get(), file, what);
    if (!version) {
        char hex[GIT_OID_HEXSZ + 1];
        git_oid_tostr(hex, sizeof hex, git_commit_id(found.get()));
        fail(HistoryError::Kind::NotFound,
             "the commit " + std::string(hex).substr(0, 7) + " of " + dir_ + " holds no " + file);
    }
    return *version;
}

// Returns nullopt when HEAD has no commit, when every commit is later than the time, or when the
// commit chosen does not hold the file.
std::optional<StoredVersion> HistoryRepo::versionAtTime(const std::string& name,
                                                        std::int64_t time) const {
    git_repository* repo = impl_->repo.get();
    const std::string what = "could not read the history in " + dir_;
    git_revwalk* rawWalk = nullptr;
    check(git_revwalk_new(&rawWalk, repo), what);
    const RevWalk walk(rawWalk);
    check(git_revwalk_sorting(walk.get(), GIT_SORT_TOPOLOGICAL), what);
    git_revwalk_simplify_first_parent(walk.get());
    const int pushed = git_revwalk_push_head(walk.get());
    if (pushed == GIT_EUNBORNBRANCH || pushed == GIT_ENOTFOUND) return std::nullopt;
    check(pushed, what);
    git_oid id;
    int rc;
    // Newest first along main: the first commit made by then is the one
    // the history held at that time.
    while ((rc = git_revwalk_next(&id, walk.get())) == 0) {
        git_commit* raw = nullptr;
        check(git_commit_lookup(&raw, repo, &id), what);
        const Commit commit(raw);
        // Author times are compared, the same ones historyOf reports, and an equal time counts.
        // With commits at 300, 200 and 100, a time of 250 skips the first and takes the one at
        // 200.
        if (static_cast<std::int64_t>(git_commit_author(commit.get())->when.time) > time) continue;
        // The first match decides even if the file is missing from it: going on to older commits
        // would bring back a file that had been removed by then.
        return fileOfCommit(repo, commit.get(), fileName(name), what);
    }
    if (rc != GIT_ITEROVER) check(rc, what);
    return std::nullopt;
}

}  // namespace qx84r::history
