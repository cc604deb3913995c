// qx84rctl history NAME: every commit of a backup history that changed
// NAME.txt, newest first, with the cells it changed.
#include "cli/BackupHistory.h"
#include "cli/Failure.h"
#include "cli/commands/Commands.h"

#ifdef QX84R_HAVE_HISTORY
#include "cli/Output.h"
#include "cli/StoredVersions.h"
#include "history/HistoryRepo.h"
#include "report/Json.h"
#include "report/JsonReport.h"
#endif

namespace qx84r::cli {

#ifdef QX84R_HAVE_HISTORY

namespace {

// The lines under a commit's heading: what happened to the file.
std::vector<std::string> changeLines(const history::FileChange& c) {
    // One change can yield several lines: a kind line, a problem, a unit change and then its
    // cells. A Modified change gets no kind line, as the lines that follow say what changed. A set
    // unitBefore requires a set unitAfter, which is dereferenced without a test of its own.
    std::vector<std::string> lines;
    if (c.kind == history::FileChange::Kind::Added) lines.push_back("first version");
    if (c.kind == history::FileChange::Kind::Removed) lines.push_back("removed");
    if (!c.problem.empty()) lines.push_back(c.problem);
    if (c.unitBefore)
        lines.push_back("Speed unit " + std::string(unitName(*c.unitBefore)) + " -> " +
                        std::string(unitName(*c.unitAfter)));
    for (const history::CellChange& cell : c.cells) lines.push_back(history::cellChangeText(cell));
    return lines;
}

// Modified leaves the switch and takes the final return, as would a value outside the enumerators.
std::string_view changeName(history::FileChange::Kind kind) {
    switch (kind) {
        case history::FileChange::Kind::Added:
            return "added";
        case history::FileChange::Kind::Removed:
            return "removed";
        case history::FileChange::Kind::Modified:
            break;
    }
    return "changed";
}

// Keeps the commits in the order of `changes`. The "cells" array is there even when empty, while
// "unit" and "problem" appear only for a commit that has them, so a reader of the document must
// expect them to be absent.
std::string jsonDocument(const std::string& name, const std::vector<history::FileChange>& changes) {
    using report::Json;
    Json commits = Json::array();
    for (const history::FileChange& c : changes) {
        Json cells = Json::array();
        for (const history::CellChange& cell : c.cells) {
            // cellJson supplies the object that places the cell; the two values are added to it
            // here.
            Json one = report::cellJson(cell.field, cell.channel);
            one["before"] = cell.before;
            one["after"] = cell.after;
            cells.push_back(std::move(one));
        }
        Json commit = {{"id", c.id},           {"date", localDate(c.time)},    {"author", c.author},
                       {"subject", c.subject}, {"change", changeName(c.kind)}, {"cells", cells}};
        if (c.unitBefore)
            commit["unit"] = {{"before", unitName(*c.unitBefore)},
                              {"after", unitName(*c.unitAfter)}};
        if (!c.problem.empty()) commit["problem"] = c.problem;
        commits.push_back(std::move(commit));
    }
    return report::documentText(Json{{"controller", name}, {"commits", commits}});
}

// --show COMMIT: the version as show prints a file; its document also
// names the commit.
int showVersion(const std::string& dir, const Request& request) {
    const std::string& name = request.controller;
    // The empty time makes the commit the only selector here; restore uses the same lookup with a
    // time as well.
    const Version v = storedVersion(dir, name, request.commit, std::nullopt, "");
    if (!request.json) return showTable(v.table);
    // showDocument returns finished text, so it is parsed again to add the two commit keys and
    // then written out anew. This keeps the document in step with what show prints for a file.
    report::Json doc = report::Json::parse(report::showDocument(name + ".txt", v.table));
    doc["commit"] = v.commitId;
    doc["date"] = localDate(v.time);
    writeStdout(report::documentText(doc));
    return kSuccess;
}

// --diff A B: the cells that differ from A's version to B's, as diff tells
// them of two files.
int diffVersions(const std::string& dir, const Request& request) {
    const std::string& name = request.controller;
    // Both versions are looked up before diffTables prints, and its status is passed on:
    // kCellsDiffer when the two versions differ.
    const Version a = storedVersion(dir, name, request.commit, std::nullopt, "");
    const Version b = storedVersion(dir, name, request.otherCommit, std::nullopt, "");
    return diffTables(a.label(name), a.table, b.label(name), b.table, request.json);
}

}  // namespace

// Branches to a single version or a comparison first, and show wins if both are set. Only the
// plain listing walks the history, and it gathers all changes before it prints the first line.
int runHistory(const Request& request, const RunContext& /*context*/) {
    const std::string dir = historyDir(request.backupDir);
    if (request.show) return showVersion(dir, request);
    if (request.diff) return diffVersions(dir, request);
    const std::string& name = request.controller;
    std::vector<history::FileChange> changes;
    try {
        changes = history::HistoryRepo::openForReading(dir).historyOf(name);
    } catch (const history::HistoryError& e) {
        // A history that is not usable counts as bad input; the other kinds of history error give
        // the device failure status.
        throwFailure(
            e.kind() == history::HistoryError::Kind::NotUsable ? kBadInput : kDeviceFailure,
            e.what());
    }
    // An empty result is a failure in both output forms, so a mistyped name does not pass for a
    // controller without changes.
    if (changes.empty())
        throwFailure(kDeviceFailure,
                     "no history of " + name + " in " + dir + ": no commit holds " + name + ".txt");
    if (request.json) {
        writeStdout(jsonDocument(name, changes));
        return kSuccess;
    }
    std::vector<std::string> lines;
    for (const history::FileChange& c : changes) {
        // The list is empty only at the first commit, so a blank line separates commits and none
        // leads the output.
        if (!lines.empty()) lines.emplace_back();
        // The heading shows the first seven characters of the id; the JSON document carries it
        // whole.
        lines.push_back(c.id.substr(0, 7) + "  " + localDate(c.time) + "  " + c.author + "  " +
                        c.subject);
        for (const std::string& line : changeLines(c)) lines.push_back("  " + line);
    }
    printLines(lines);
    return kSuccess;
}

#else

// Without QX84R_HAVE_HISTORY the command keeps its signature, so callers need no condition of
// their own, and each call ends in kBadInput.
int runHistory(const Request& /*request*/, const RunContext& /*context*/) {
    throwFailure(kBadInput, kHistoryNeedsLinux);
}

#endif

}  // namespace qx84r::cli
