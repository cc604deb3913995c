// What the history's files share of libgit2, inside history/ only: its
// objects freed with their own functions, the library set up while a
// repository is open, its errors as HistoryError, a commit's tree and a
// small file of it, and the cells two versions of a parameter file differ in.
#pragma once

#include <git2.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "history/HistoryRepo.h"
#include "history/RunLock.h"
#include "table/ChannelTable.h"

namespace qx84r::history {
namespace git {

// libgit2 objects freed with their own functions.
template <class T, void (*Free)(T*)>
struct Freer {
    void operator()(T* p) const { Free(p); }
};
template <class T, void (*Free)(T*)>
using Owned = std::unique_ptr<T, Freer<T, Free>>;
using Repository = Owned<git_repository, git_repository_free>;
using Reference = Owned<git_reference, git_reference_free>;
using Commit = Owned<git_commit, git_commit_free>;
using Tree = Owned<git_tree, git_tree_free>;
using TreeBuilder = Owned<git_treebuilder, git_treebuilder_free>;
using Blob = Owned<git_blob, git_blob_free>;
using Signature = Owned<git_signature, git_signature_free>;
using Index = Owned<git_index, git_index_free>;
using RevWalk = Owned<git_revwalk, git_revwalk_free>;
using Odb = Owned<git_odb, git_odb_free>;

// libgit2 set up for as long as one repository is open (counted by libgit2).
struct Library {
    Library() { git_libgit2_init(); }
    ~Library() { git_libgit2_shutdown(); }
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;
};

// The last libgit2 error as text.
std::string gitError(int code);

[[noreturn]] void fail(HistoryError::Kind kind, const std::string& message);

// Throws HistoryError(Failed) "WHAT: <libgit2's reason>" when `code` < 0.
void check(int code, const std::string& what);

std::string fileName(const std::string& name);

// The commit HEAD names, or null while the branch has none.
Commit headCommit(git_repository* repo);

Tree treeOf(const git_commit* commit);

// The content of a blob of at most ParameterFile::kMaxFileSize bytes, or
// nullopt with `why` set for a larger one (left unread).
std::optional<std::string> smallBlob(git_repository* repo, const git_oid& id, std::string& why);

struct Cells {
    std::optional<SpeedUnit> unitBefore, unitAfter;
    std::vector<CellChange> cells;
    std::string problem;
};

// The cells that differ between two versions of a parameter file.
Cells compareFiles(const std::string& before, const std::string& after);

}  // namespace git

struct HistoryRepo::Impl {
    git::Library library;  // first in, last out
    git::Repository repo;
    RunLock lock;
};

}  // namespace qx84r::history
