#include "history/HistoryRepo.h"

#include <git2.h>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <map>
#include <system_error>
#include <utility>

#include "files/FileText.h"
#include "files/ParameterFile.h"
#include "history/Git.h"
#include "history/RunLock.h"
#include "table/TableDiff.h"

namespace qx84r::history {

using namespace git;

namespace {

namespace fs = std::filesystem;

// Besides its use to git, this file is the mark by which openExisting knows a history made here.
const char* const kAttributesFile = ".gitattributes";

const std::string kAttributesText =
    "# Parameter files shown as tables by git log -p and git diff, once\n"
    "#   git config diff.qx84r.textconv \"qx84rctl show\"\n"
    "# is set.\n"
    "*.txt " +
    std::string(kDiffAttribute) + "\n";

// A parameter file (or .gitattributes) read whole, with the bound of every
// parameter file; throws HistoryError(Failed) when it cannot be read.
std::string readSmallFile(const fs::path& path) {
    try {
        return readParameterFileText(utf8FromPath(path));
    } catch (const FileTextError& e) {
        fail(HistoryError::Kind::Failed, e.what());
    }
}

// Does the tree's .gitattributes name the diff driver qx84r?
bool marksHistory(git_repository* repo, const git_tree* tree) {
    const git_tree_entry* entry = git_tree_entry_byname(tree, kAttributesFile);
    if (entry == nullptr || git_tree_entry_type(entry) != GIT_OBJECT_BLOB) return false;
    std::string why;
    const auto text = smallBlob(repo, *git_tree_entry_id(entry), why);
    return text && text->find(kDiffAttribute) != std::string::npos;
}

// "alice" and "alice@host" as a signature accepts them: no angle brackets
// or line ends, never empty.
std::string signatureText(std::string text) {
    // Brackets and line ends delimit the fields of a git signature. " Al<ice> " loses its brackets
    // here and its outer spaces below, giving "Alice".
    text.erase(
        std::remove_if(text.begin(), text.end(),
                       [](char c) { return c == '<' || c == '>' || c == '\n' || c == '\r'; }),
        text.end());
    const auto first = text.find_first_not_of(' ');
    if (first == std::string::npos) return "unknown";
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

std::string countText(const RunRecord& r, const std::string& command) {
    return command + ": " + std::to_string(r.changed) + " changed, " + std::to_string(r.unchanged) +
           " unchanged, " + std::to_string(r.failed) + " failed";
}

bool isEmptyFolder(const fs::path& dir) {
    // A folder that cannot be listed counts as not empty, so openForBackup refuses it instead of
    // making a repository there.
    std::error_code error;
    fs::directory_iterator it(dir, error);
    return !error && it == fs::directory_iterator();
}

// Brings the index in line with `tree` (the last commit), so that git status
// in the work tree is clean: entries that differ are set from the tree, the
// others keep what git knows of their files. Written only when one differed.
// Returns "" or why the index could not be written.
std::string syncIndex(git_repository* repo, const git_tree* tree) {
    // Errors are returned as text because the commit already stands when this runs; a stale index
    // is worth a warning, not a failed backup.
    try {
        git_index* rawIndex = nullptr;
        check(git_repository_index(&rawIndex, repo), "could not open the index");
        const Index index(rawIndex);
        // The 0 means no forced read: the index is loaded again only if its file changed on disk.
        check(git_index_read(index.get(), 0), "could not read the index");
        bool changed = false;
        const std::size_t count = git_tree_entrycount(tree);
        // Only files at the top level of the tree are looked at. Index entries the tree does not
        // have are left in place.
        for (std::size_t i = 0; i < count; ++i) {
            const git_tree_entry* e = git_tree_entry_byindex(tree, i);
            if (git_tree_entry_type(e) != GIT_OBJECT_BLOB) continue;
            const auto mode = static_cast<std::uint32_t>(git_tree_entry_filemode(e));
            const git_index_entry* held =
                git_index_get_bypath(index.get(), git_tree_entry_name(e), 0);
            // An equal entry is left alone because it holds the file times by which git skips
            // unchanged files.
            if (held != nullptr && git_oid_equal(&held->id, git_tree_entry_id(e)) &&
                held->mode == mode)
                continue;
            // Zeroed, the entry carries no file times or size, so git looks at the file itself the
            // next time.
            git_index_entry entry{};
            entry.path = git_tree_entry_name(e);
            entry.mode = mode;
            entry.id = *git_tree_entry_id(e);
            check(git_index_add(index.get(), &entry), "could not update the index");
            changed = true;
        }
        if (changed) check(git_index_write(index.get()), "could not write the index");
        return {};
    } catch (const HistoryError& e) {
        return e.what();
    }
}

// The branch every backup extends.
const char* const kMainRef = "refs/heads/main";

// The repository of `repo` opened anew, so that what it reads comes from the
// disk and not from what `repo` holds in memory.
Repository reopened(git_repository* repo, const std::string& what) {
    git_repository* raw = nullptr;
    check(git_repository_open_ext(&raw, git_repository_path(repo), GIT_REPOSITORY_OPEN_NO_SEARCH,
                                  nullptr),
          what);
    return Repository(raw);
}

// Reads the commit `commitId` back from the object database, with its tree
// `treeId` and every file of it (libgit2 checks each object's hash as it
// reads it). Throws HistoryError(Failed) when one of them is not there whole.
void confirmWritten(git_repository* repo, const git_oid& commitId, const git_oid& treeId,
                    const std::string& what) {
    const Repository fresh = reopened(repo, what);
    git_odb* rawOdb = nullptr;
    check(git_repository_odb(&rawOdb, fresh.get()), what);
    const Odb odb(rawOdb);
    const std::string lost = what + ": the commit did not read back from the object database";
    const auto readBack = [&](const git_oid& id, git_object_t type) {
        git_odb_object* raw = nullptr;
        const int rc = git_odb_read(&raw, odb.get(), &id);
        if (rc < 0) fail(HistoryError::Kind::Failed, lost + " (" + gitError(rc) + ")");
        const bool right = git_odb_object_type(raw) == type;
        git_odb_object_free(raw);
        if (!right) fail(HistoryError::Kind::Failed, lost);
    };
    readBack(commitId, GIT_OBJECT_COMMIT);
    git_commit* rawCommit = nullptr;
    check(git_commit_lookup(&rawCommit, fresh.get(), &commitId), lost);
    const Commit commit(rawCommit);
    if (!git_oid_equal(git_commit_tree_id(commit.get()), &treeId))
        fail(HistoryError::Kind::Failed, lost);
    readBack(treeId, GIT_OBJECT_TREE);
    const Tree tree = treeOf(commit.get());
    for (std::size_t i = 0; i < git_tree_entrycount(tree.get()); ++i) {
        const git_tree_entry* e = git_tree_entry_byindex(tree.get(), i);
        readBack(*git_tree_entry_id(e), git_tree_entry_type(e));
    }
}

// A reflog as it was before a branch was moved, to be put back when the move
// fails: libgit2 appends to the logs before it replaces the branch's file.
// Cutting a file back needs no free space, so this works on a full disk too.
class LogMark {
public:
    explicit LogMark(fs::path path) : path_(std::move(path)) {
        std::error_code error;
        size_ = fs::file_size(path_, error);
        existed_ = !error;
    }
    void restore() const {
        std::error_code error;
        if (!existed_) {
            fs::remove(path_, error);
        } else if (fs::file_size(path_, error) != size_ && !error) {
            fs::resize_file(path_, size_, error);
        }
    }

private:
    fs::path path_;
    bool existed_ = false;
    std::uintmax_t size_ = 0;
};

// Why main does not name `commitId` with HEAD on it, as read from the disk;
// "" when it does.
std::string mainProblem(git_repository* repo, const git_oid& commitId, const std::string& what) {
    const Repository fresh = reopened(repo, what);
    git_oid now;
    const int rc = git_reference_name_to_id(&now, fresh.get(), kMainRef);
    if (rc < 0) return gitError(rc);
    if (!git_oid_equal(&now, &commitId)) return "main names another commit";
    git_reference* raw = nullptr;
    const int headRc = git_reference_lookup(&raw, fresh.get(), "HEAD");
    if (headRc < 0) return gitError(headRc);
    const Reference head(raw);
    if (git_reference_type(head.get()) != GIT_REFERENCE_SYMBOLIC ||
        std::string(git_reference_symbolic_target(head.get())) != kMainRef)
        return "HEAD is no longer on main";
    return {};
}

// Moves main from `parent` (null: main is not there yet) to `commitId`, and
// confirms from the disk that it points there. Otherwise main and the logs
// stay as they were, and HistoryError(Failed) says why.
void moveMain(git_repository* repo, const git_commit* parent, const git_oid& commitId,
              const std::string& logMessage, const std::string& what) {
    const fs::path gitDir = pathFromUtf8(git_repository_path(repo));
    const LogMark logs[] = {LogMark(gitDir / "logs" / "HEAD"),
                            LogMark(gitDir / "logs" / "refs" / "heads" / "main")};
    git_reference* raw = nullptr;
    const int rc =
        parent != nullptr
            ? git_reference_create_matching(&raw, repo, kMainRef, &commitId, 1,
                                            git_commit_id(parent), logMessage.c_str())
            : git_reference_create(&raw, repo, kMainRef, &commitId, 0, logMessage.c_str());
    std::string why = rc < 0 ? gitError(rc) : std::string();
    git_reference_free(raw);
    if (why.empty()) why = mainProblem(repo, commitId, what);
    if (why.empty()) return;
    for (const LogMark& log : logs) log.restore();
    fail(HistoryError::Kind::Failed,
         what + ": the branch main could not be moved to the commit (" + why + ")");
}

// On Windows libgit2 names a repository's files in the system's short form,
// of at most MAX_PATH (260) characters with the final NUL; the longest it
// makes in a history is "\.git\objects\ab\" and 38 hex digits after the
// folder. A folder too long for them is refused before anything is made
// there (libgit2 would fail half-way and leave an empty .git).
void refuseTooLongOnWindows(const std::string& dir, const fs::path& path) {
#ifdef _WIN32
    constexpr std::size_t kMaxPath = 260;
    constexpr std::size_t kLongestInside = 56;
    std::error_code error;
    const fs::path full = fs::absolute(path, error);
    const std::size_t length = (error ? path : full).native().size();
    if (length + kLongestInside > kMaxPath)
        fail(HistoryError::Kind::NotUsable,
             "could not use " + dir + " as the backup history: its path is " +
                 std::to_string(length) +
                 " characters long, too long for git's files in it on Windows; give a folder "
                 "whose full path has at most " +
                 std::to_string(kMaxPath - kLongestInside) + " characters");
#else
    (void)dir;
    (void)path;
#endif
}

// A history's HEAD must be on main, where the backups go. A repository that
// has no commit yet on the branch of its HEAD (git init's master) is put
// there. Throws HistoryError(OffMain) for a HEAD on another branch or on
// no branch.
void requireMain(git_repository* repo, const std::string& dir) {
    git_reference* raw = nullptr;
    check(git_reference_lookup(&raw, repo, "HEAD"), "could not read HEAD of " + dir);
    const Reference head(raw);
    std::string held;
    if (git_reference_type(head.get()) == GIT_REFERENCE_SYMBOLIC) {
        const std::string target = git_reference_symbolic_target(head.get());
        if (target == kMainRef) return;
        git_oid ignored;
        const bool born = git_reference_name_to_id(&ignored, repo, target.c_str()) == 0;
        const bool mainThere = git_reference_name_to_id(&ignored, repo, kMainRef) == 0;
        if (!born && !mainThere) {
            check(git_repository_set_head(repo, kMainRef), "could not set HEAD of " + dir);
            return;
        }
        const std::string prefix = "refs/heads/";
        held =
            "the branch " + (target.rfind(prefix, 0) == 0 ? target.substr(prefix.size()) : target);
    } else {
        char hex[8];
        git_oid_tostr(hex, sizeof hex, git_reference_target(head.get()));
        held = std::string("the commit ") + hex + " (on no branch)";
    }
    fail(HistoryError::Kind::OffMain, dir + " has " + held +
                                          " checked out; the backups go on main: git -C " + dir +
                                          " checkout main");
}

}  // namespace

// The controller's name is not part of the text; commitRun puts it in front.
std::string cellChangeText(const CellChange& change) {
    return rowCaption(change.channel) + " " + std::string(fieldLabel(change.field)) + " " +
           change.before + " -> " + change.after;
}

HistoryRepo::HistoryRepo(std::unique_ptr<Impl> impl, std::string dir)
    : impl_(std::move(impl)), dir_(std::move(dir)) {}
// Defaulted here, where Impl is complete, since unique_ptr has to be able to destroy it.
HistoryRepo::HistoryRepo(HistoryRepo&&) noexcept = default;
HistoryRepo& HistoryRepo::operator=(HistoryRepo&&) noexcept = default;
HistoryRepo::~HistoryRepo() = default;

namespace {

// Opens the repository at DIR (the checks of openForBackup and
// openForReading); null when DIR holds none.
Repository openExisting(const std::string& dir, const fs::path& path) {
    const std::string prefix = "could not use " + dir + " as the backup history: ";
    git_repository* raw = nullptr;
    const int rc =
        git_repository_open_ext(&raw, dir.c_str(), GIT_REPOSITORY_OPEN_NO_SEARCH, nullptr);
    std::error_code error;
    // libgit2 refuses a repository of another user (as git does), and
    // version 1.5 tells it as "not found": a .git that is there says which.
    if (rc == GIT_EOWNER || (rc == GIT_ENOTFOUND && fs::exists(path / ".git", error)))
        fail(HistoryError::Kind::NotUsable,
             prefix +
                 "its git repository could not be opened: it belongs to another user, or it is "
                 "damaged; run qx84rctl as the folder's owner, or mark the folder safe with git "
                 "config --global --add safe.directory " +
                 dir);
    if (rc == GIT_ENOTFOUND) return nullptr;
    check(rc, "could not open the backup history " + dir);
    Repository repo(raw);
    if (git_repository_is_bare(repo.get()))
        fail(HistoryError::Kind::NotUsable,
             prefix + "it is a bare git repository; give a new or empty folder");
    // Opened without a search, DIR is the repository's work tree exactly when
    // the .git is in it (DIR may also be a .git folder, whose work tree is
    // the folder above). No comparison of paths: Windows spells them in
    // more than one way.
    if (git_repository_workdir(repo.get()) == nullptr || !fs::exists(path / ".git", error))
        fail(HistoryError::Kind::NotUsable,
             prefix + "it is not the top folder of its git repository; give a new or empty folder");
    if (Commit head = headCommit(repo.get())) {
        const Tree tree = treeOf(head.get());
        if (!marksHistory(repo.get(), tree.get()))
            fail(HistoryError::Kind::NotUsable,
                 prefix +
                     "it is a git repository that backup --history did not make (its last commit "
                     "has no .gitattributes with " +
                     std::string(kDiffAttribute) + "); give a new or empty folder");
    }
    return repo;
}

}  // namespace

bool HistoryRepo::isHistory(const std::string& dir) {
    try {
        // The opened repository is dropped at once. Any HistoryError counts as no, a read failure
        // included.
        openForReading(dir);
        return true;
    } catch (const HistoryError&) {
        return false;
    }
}

HistoryRepo HistoryRepo::openForReading(const std::string& dir) {
    auto impl = std::make_unique<Impl>();
    const fs::path path = pathFromUtf8(dir);
    std::error_code error;
    if (!fs::is_directory(path, error))
        fail(HistoryError::Kind::NotUsable,
             dir + " is not a backup history: " +
                 (fs::exists(path, error) ? "it is not a folder" : "there is no such folder"));
    impl->repo = openExisting(dir, path);
    if (!impl->repo)
        fail(HistoryError::Kind::NotUsable,
             dir + " is not a backup history: it holds no git repository");
    return HistoryRepo(std::move(impl), dir);
}

HistoryRepo HistoryRepo::openForBackup(const std::string& dir) {
    auto impl = std::make_unique<Impl>();
    const fs::path path = pathFromUtf8(dir);
    const std::string prefix = "could not use " + dir + " as the backup history: ";
    refuseTooLongOnWindows(dir, path);
    std::error_code error;
    const fs::file_status status = fs::status(path, error);
    if (fs::exists(status) && !fs::is_directory(status))
        fail(HistoryError::Kind::NotUsable, prefix + "it is not a folder");
    if (fs::exists(status)) impl->repo = openExisting(dir, path);
    if (impl->repo) requireMain(impl->repo.get(), dir);
    if (!impl->repo) {
        if (fs::exists(status) && !isEmptyFolder(path))
            fail(HistoryError::Kind::NotUsable,
                 prefix +
                     "it holds files but no git repository; give a new or empty folder, or the "
                     "folder of an earlier backup --history");
        git_repository_init_options options = GIT_REPOSITORY_INIT_OPTIONS_INIT;
        options.flags = GIT_REPOSITORY_INIT_MKPATH | GIT_REPOSITORY_INIT_MKDIR;
        options.initial_head = "main";
        git_repository* raw = nullptr;
        const int rc = git_repository_init_ext(&raw, dir.c_str(), &options);
        if (rc < 0)
            fail(HistoryError::Kind::Failed,
                 "could not make the backup history " + dir + ": " + gitError(rc));
        impl->repo.reset(raw);
    }
    const std::string lockPath =
        std::string(git_repository_path(impl->repo.get())) + "qx84r-backup.lock";
    std::string why;
    switch (impl->lock.take(lockPath, why)) {
        case RunLock::Result::Held:
            break;
        case RunLock::Result::Busy:
            fail(HistoryError::Kind::Busy, "another backup is writing " + dir + "; try again");
        case RunLock::Result::Failed:
            fail(HistoryError::Kind::Failed, prefix + why);
    }
    return HistoryRepo(std::move(impl), dir);
}

RunRecord HistoryRepo::commitRun(const std::vector<ControllerResult>& results,
                                 const RunAuthor& author, const SaveFile& save,
                                 const std::string& command) {
    git_repository* repo = impl_->repo.get();
    const fs::path root = pathFromUtf8(dir_);
    const std::string what = "could not record the backup in " + dir_;
    const Commit head = headCommit(repo);
    const Tree headTree = head ? treeOf(head.get()) : nullptr;

    git_treebuilder* rawBuilder = nullptr;
    check(git_treebuilder_new(&rawBuilder, repo, headTree.get()), what);
    TreeBuilder builder(rawBuilder);

    RunRecord record;
    std::vector<std::string> changes, failures;
    if (!head) {
        // The first commit brings the attributes that show the files as tables.
        const fs::path file = root / kAttributesFile;
        std::error_code error;
        std::string text;
        if (fs::exists(file, error)) text = readSmallFile(file);
        if (text.find(kDiffAttribute) == std::string::npos) {
            if (!text.empty() && text.back() != '\n') text += '\n';
            text += kAttributesText;
            if (const std::string why = save(utf8FromPath(file), text); !why.empty())
                fail(HistoryError::Kind::Failed,
                     "could not write " + utf8FromPath(file) + ": " + why);
        }
        git_oid id;
        check(git_blob_create_from_buffer(&id, repo, text.data(), text.size()), what);
        check(
            git_treebuilder_insert(nullptr, builder.get(), kAttributesFile, &id, GIT_FILEMODE_BLOB),
            what);
    }
    for (const ControllerResult& r : results) {
        if (!r.ok) {
            ++record.failed;
            failures.push_back(r.name + ": failed: " + r.reason);
            continue;
        }
        const std::string name = fileName(r.name);
        const std::string text = readSmallFile(root / pathFromUtf8(name));
        git_oid id;
        check(git_odb_hash(&id, text.data(), text.size(), GIT_OBJECT_BLOB), what);
        const git_tree_entry* old =
            headTree ? git_tree_entry_byname(headTree.get(), name.c_str()) : nullptr;
        if (old != nullptr && git_oid_equal(git_tree_entry_id(old), &id) &&
            git_tree_entry_filemode(old) == GIT_FILEMODE_BLOB) {
            ++record.unchanged;
            continue;
        }
        ++record.changed;
        check(git_blob_create_from_buffer(&id, repo, text.data(), text.size()), what);
        check(git_treebuilder_insert(nullptr, builder.get(), name.c_str(), &id, GIT_FILEMODE_BLOB),
              what);
        if (old == nullptr) {
            changes.push_back(r.name + ": first version");
            continue;
        }
        std::string why;
        const auto before = smallBlob(repo, *git_tree_entry_id(old), why);
        const Cells cells = before ? compareFiles(*before, text)
                                   : Cells{{}, {}, {}, "the version before is " + why};
        if (!cells.problem.empty()) changes.push_back(r.name + ": " + cells.problem);
        if (cells.unitBefore)
            changes.push_back(r.name + ": Speed unit " + std::string(unitName(*cells.unitBefore)) +
                              " -> " + std::string(unitName(*cells.unitAfter)));
        for (const CellChange& c : cells.cells)
            changes.push_back(r.name + ": " + cellChangeText(c));
    }
    record.subject = countText(record, command);
    for (const auto* lines : {&changes, &failures})
        for (const std::string& line : *lines) record.body += line + "\n";
    if (record.changed == 0) {
        if (headTree) record.indexWarning = syncIndex(repo, headTree.get());
        return record;
    }

    git_oid treeId;
    check(git_treebuilder_write(&treeId, builder.get()), what);
    git_tree* rawTree = nullptr;
    check(git_tree_lookup(&rawTree, repo, &treeId), what);
    const Tree tree(rawTree);
    git_signature* rawSignature = nullptr;
    const std::string user = signatureText(author.user);
    check(git_signature_now(&rawSignature, user.c_str(),
                            (user + "@" + signatureText(author.host)).c_str()),
          what);
    const Signature signature(rawSignature);
    const std::string message = record.subject + "\n\n" + record.body;
    const git_commit* parents[1] = {head.get()};
    git_oid commitId;
    // The commit is written without moving the branch; the branch moves only
    // once the commit and everything it names read back (libgit2 has been
    // seen to report a loose object written that a full disk refused).
    check(git_commit_create(&commitId, repo, nullptr, signature.get(), signature.get(), nullptr,
                            message.c_str(), tree.get(), head ? 1 : 0, parents),
          what);
    confirmWritten(repo, commitId, treeId, what);
    moveMain(repo, head.get(), commitId,
             std::string(head ? "commit: " : "commit (initial): ") + record.subject, what);
    record.committed = true;
    char hex[GIT_OID_HEXSZ + 1];
    git_oid_tostr(hex, sizeof hex, &commitId);
    record.commitId = hex;

    record.indexWarning = syncIndex(repo, tree.get());
    return record;
}

}  // namespace qx84r::history
