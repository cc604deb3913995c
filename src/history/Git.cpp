/*
 * Helpers over libgit2 for the parameter files kept in a repository. Return codes go through
 * `check`, which turns a negative one into a HistoryError, and each raw object is handed to a
 * wrapper type as soon as the call has succeeded. Content that is merely unsuitable, such as an
 * oversized blob or text that does not decode, is reported in the result instead of thrown.
 */
#include "history/Git.h"

#include "files/FileText.h"
#include "files/ParameterFile.h"
#include "table/TableDiff.h"

namespace qx84r::history::git {

// The last libgit2 error as text.
std::string gitError(int code) {
    // libgit2 keeps only its latest error, so this must run before another libgit2 call. Without a
    // usable message, the code itself is given.
    const git_error* e = git_error_last();
    if (e != nullptr && e->message != nullptr && *e->message != '\0') return e->message;
    return "libgit2 error " + std::to_string(code);
}

[[noreturn]] void fail(HistoryError::Kind kind, const std::string& message) {
    throw HistoryError(kind, message);
}

// Throws HistoryError(Failed) "WHAT: <libgit2's reason>" when `code` < 0.
void check(int code, const std::string& what) {
    if (code < 0) fail(HistoryError::Kind::Failed, what + ": " + gitError(code));
}

std::string fileName(const std::string& name) {
    return name + ".txt";
}

// The commit HEAD names, or null while the branch has none.
Commit headCommit(git_repository* repo) {
    git_reference* ref = nullptr;
    const int rc = git_repository_head(&ref, repo);
    // Both codes are negative, so they must be sorted out before `check`, which would throw. They
    // are the normal state of a repository without commits.
    if (rc == GIT_EUNBORNBRANCH || rc == GIT_ENOTFOUND) return nullptr;
    check(rc, "could not read HEAD");
    Reference head(ref);
    git_object* object = nullptr;
    // Peeling to GIT_OBJECT_COMMIT is what makes the cast below valid.
    check(git_reference_peel(&object, head.get(), GIT_OBJECT_COMMIT), "could not read HEAD");
    return Commit(reinterpret_cast<git_commit*>(object));
}

// `commit` must not be null, so a null from `headCommit` has to be handled before calling this.
Tree treeOf(const git_commit* commit) {
    git_tree* tree = nullptr;
    check(git_commit_tree(&tree, commit), "could not read the tree of a commit");
    return Tree(tree);
}

// The content of a blob of at most ParameterFile::kMaxFileSize bytes, or
// nullopt with `why` set for a larger one (left unread).
std::optional<std::string> smallBlob(git_repository* repo, const git_oid& id, std::string& why) {
    git_odb* rawOdb = nullptr;
    check(git_repository_odb(&rawOdb, repo), "could not open the object database");
    Odb odb(rawOdb);
    std::size_t size = 0;
    git_object_t type = GIT_OBJECT_INVALID;
    // Type and size are asked for before the blob is looked up, so that an oversized one is
    // refused without fetching its content here. A blob of exactly the limit still passes.
    check(git_odb_read_header(&size, &type, odb.get(), &id), "could not read an object");
    if (type != GIT_OBJECT_BLOB) {
        why = "not a file";
        return std::nullopt;
    }
    if (size > ParameterFile::kMaxFileSize) {
        why = parameterFileTooLarge();
        return std::nullopt;
    }
    git_blob* raw = nullptr;
    check(git_blob_lookup(&raw, repo, &id), "could not read a file of the history");
    Blob blob(raw);
    // Copied by length, since the content may hold zero bytes and its buffer belongs to `blob`,
    // which ends with this function.
    return std::string(static_cast<const char*>(git_blob_rawcontent(blob.get())),
                       static_cast<std::size_t>(git_blob_rawsize(blob.get())));
}

// The cells that differ between two versions of a parameter file.
Cells compareFiles(const std::string& before, const std::string& after) {
    Cells out;
    ChannelTable a, b;
    // Decoded in separate steps so that the problem tells which version is bad; if both are, the
    // one before is named. `cells` stays empty in either case.
    try {
        a = ParameterFile::decode(before);
    } catch (const ParameterFile::Error& e) {
        out.problem = std::string("the version before is not a parameter file: ") + e.what();
        return out;
    }
    try {
        b = ParameterFile::decode(after);
    } catch (const ParameterFile::Error& e) {
        out.problem = std::string("not a parameter file: ") + e.what();
        return out;
    }
    // The units are filled in only when they differ; otherwise both keep their initial state.
    if (a.speedUnit() != b.speedUnit()) {
        out.unitBefore = a.speedUnit();
        out.unitAfter = b.speedUnit();
    }
    for (const CellDifference& d : differingCells(a, b))
        out.cells.push_back({d.channel, d.field, d.left, d.right});
    return out;
}

}  // namespace qx84r::history::git
