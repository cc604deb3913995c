// qx84rctl approve NAME [--from COMMIT]: the last backed-up version of
// NAME.txt (or COMMIT's) made the controller's golden file, after the cells
// that change in it are shown; the golden file replaced whole, read back,
// the inventory made to name it where it named none (its text edited, its
// comments and order kept), and the approval journalled.
#include <QDir>
#include <QFileInfo>
#include <filesystem>
#include <stdexcept>

#include "cli/Failure.h"
#include "cli/Fleet.h"
#include "cli/Journaling.h"
#include "cli/Output.h"
#include "cli/StoredVersions.h"
#include "cli/commands/Commands.h"
#include "files/FileText.h"
#include "files/ParameterFile.h"
#include "fleet/InventoryEdit.h"
#include "io/OutputPath.h"
#include "io/QtText.h"
#include "table/TableDiff.h"
#include "transfer/WriteSequence.h"

namespace qx84r::cli {

namespace {

// The file's bytes now, or nullopt when it cannot be read.
std::optional<std::string> bytesOf(const std::string& path) {
    try {
        // The bound is 64 times the largest parameter file, so a golden file or an inventory well
        // above that limit can still be read. Anything larger counts as unreadable, like a file
        // that cannot be opened: the FileTextError ends here and its text is dropped.
        return readBoundedFile(path, ParameterFile::kMaxFileSize * 64, "too large");
    } catch (const FileTextError&) {
        return std::nullopt;
    }
}

// Replaces `path` whole with `text` and reads it back; "" or why not.
std::string saveAndConfirm(const std::string& path, const std::string& text) {
    // An empty string from save means success, and this function passes the same convention on.
    // The read-back is compared byte for byte, so a difference in line endings alone is told as a
    // failure.
    if (const std::string why = OutputPath::save(path, text); !why.empty()) return why;
    const std::optional<std::string> back = bytesOf(path);
    if (!back) return "it could not be read back";
    if (*back != text) return "it does not read back as written";
    return {};
}

// The approval as a journal entry: every cell that changed in the golden
// file (all of them for a new one), each read back from the file.
JournalEntry approvalEntry(const fleet::InventoryEntry& entry, const std::string& golden,
                           const Version& v, const std::vector<CellDifference>& changed,
                           bool wasThere) {
    JournalEntry e;
    e.port = entry.port;
    e.command = "approve";
    e.file = golden;
    e.commit = v.commitId;
    e.unit = v.table.speedUnit();
    e.kind = JournalEntry::Kind::Golden;
    e.outcome = JournalEntry::Outcome::Done;
    for (const CellDifference& d : changed) {
        JournalCell cell;
        cell.field = d.field;
        cell.channel = d.channel;
        // For a new golden file d.left is only the empty string runApprove filled in. Leaving
        // `before` unset keeps "there was no file" apart from "the cell was blank".
        if (wasThere) cell.before = d.left;
        cell.after = d.right;
        // Saved holds because runApprove builds this entry only after the file was read back and
        // the inventory loaded again with matching cells.
        cell.check = JournalCell::Check::Saved;
        e.cells.push_back(std::move(cell));
    }
    return e;
}

}  // namespace

// Everything that can refuse the version or the path comes before the first write. Then the golden
// file is saved, the inventory is edited if it named none, and both are loaded again. Only when
// that load agrees is the approval journalled. A failure after the first write has to undo what
// was written so far, so a new step belongs before the saves or needs its own undo.
int runApprove(const Request& request, const RunContext& /*context*/) {
    const std::string& name = request.controller;
    const fleet::Inventory inventory = loadRunInventory(request.inventory);
    // A copy, taken before any edit: its golden path, golden table and line number describe the
    // inventory as it stood at the start, also after the file is changed below.
    const fleet::InventoryEntry entry = chooseControllers(inventory, {name}).front();
    const std::string dir = historyDir(request.backupDir);
    const Version v = storedVersion(dir, name, request.commit.empty() ? "HEAD" : request.commit,
                                    std::nullopt, "; nothing was changed");
    try {
        // A golden file has to pass the same validation as a table about to be written to a
        // controller. The message names only the first offending cell.
        WriteSequence::validate(v.table);
    } catch (const WriteRefused& e) {
        std::string message = v.label(name) + ": " + e.what();
        if (!e.cells().empty()) message += " (" + e.cells().front().describe() + ")";
        throwFailure(kBadInput, message + "; it cannot be a golden file; nothing was changed");
    }

    // The golden file: the inventory's, or golden/NAME.txt beside it.
    const bool named = !entry.golden.empty();
    // Two spellings of one place: `written` is relative to the inventory and goes into its text,
    // `golden` is the path opened here. For the controller kiln3 and the inventory
    // plant/fleet.toml they are golden/kiln3.txt and plant/golden/kiln3.txt; for a bare fleet.toml
    // the folder is empty and both are the same.
    const std::string written = "golden/" + name + ".txt";
    const std::filesystem::path folder = pathFromUtf8(inventory.path).parent_path();
    const std::string golden =
        named ? entry.golden
              : (folder.empty() ? written : utf8FromPath(folder / pathFromUtf8(written)));
    // Besides protecting a file nobody named, this lets the undo steps below simply remove
    // `golden`: when the inventory named none, the file was not there before this run.
    if (!named && QFileInfo::exists(toQString(golden)))
        throwFailure(kBadInput, golden + " exists, but the inventory names no golden file for " +
                                    name + "; name it there (golden = \"" + written +
                                    "\") or move it away; nothing was changed");

    // What changes in the golden file.
    ChannelTable empty;
    empty.setSpeedUnit(v.table.speedUnit());
    const ChannelTable& before = entry.goldenTable ? *entry.goldenTable : empty;
    std::vector<CellDifference> changed;
    for (CellDifference d : differingCells(before, v.table)) changed.push_back(std::move(d));
    // With no earlier table the comparison is thrown away and every cell listed, so that the
    // journal holds the whole new file and not only the cells that differ from an empty table.
    if (!entry.goldenTable) {
        changed.clear();
        for (int i = 0; i < kCellCount; ++i) {
            const CellAt c = cellAt(i);
            changed.push_back({c.field, c.channel, "", v.table.cell(c.field, c.channel)});
        }
    }
    // The unit is compared apart from the cells; without this, a version that differs in its unit
    // alone could pass for one already approved.
    const bool unitChanges =
        entry.goldenTable && entry.goldenTable->speedUnit() != v.table.speedUnit();
    // Taken before the save replaces the file, since these bytes are what the undo writes back.
    const std::optional<std::string> oldBytes = named ? bytesOf(golden) : std::nullopt;
    // Cells and unit decide here, not bytes: a golden file whose text differs only elsewhere is
    // left alone, and nothing is journalled.
    if (named && !unitChanges && changed.empty()) {
        printLines({golden + " already holds the cells of " + v.label(name) + "; nothing changed"});
        return kSuccess;
    }
    std::vector<std::string> lines;
    lines.push_back("approving " + v.label(name) + " (" + localDate(v.time) + ", " + v.subject +
                    ") as the golden file of " + name + ": " + golden);
    if (!named)
        lines.push_back("  a new golden file (" + name +
                        " had none): " + std::to_string(kCellCount) + " cells");
    if (unitChanges)
        lines.push_back("  Speed unit " + std::string(unitName(entry.goldenTable->speedUnit())) +
                        " -> " + std::string(unitName(v.table.speedUnit())));
    if (named)
        for (const CellDifference& d : changed)
            lines.push_back("  " + cellLabel(d.field, d.channel) + ": " + d.left + " -> " +
                            d.right);
    printLines(lines);

    // The golden folder may not exist yet; mkpath makes each missing level and also succeeds when
    // the folder is already there.
    if (!named) QDir().mkpath(QFileInfo(toQString(golden)).absolutePath());
    // The stored text goes in as it is, not a table formatted anew. It is saved before the
    // inventory is edited, so the inventory does not name a file still to be written.
    if (const std::string why = saveAndConfirm(golden, v.text); !why.empty())
        throwFailure(kDeviceFailure, "could not save the golden file " + golden + ": " + why +
                                         "; the golden file of " + name +
                                         (named ? " is as it was" : " is still none"));

    // The inventory names the new golden file: its text with one line more.
    std::string inventoryNote;
    std::string text;  // the inventory before, when it was edited
    if (!named) {
        std::string edited;
        try {
            text = readBoundedFile(inventory.path, fleet::kMaxInventorySize, "too large");
            const std::optional<std::string> added =
                fleet::withGoldenKey(text, entry.line, written);
            // Thrown only to reach the handler just below, which removes the new golden file for
            // this case and for an inventory that cannot be read.
            if (!added)
                throw std::runtime_error(inventory.path + ":" + std::to_string(entry.line) + ": " +
                                         name + " is not a [controllers." + name +
                                         "] table of its own; add golden = \"" + written +
                                         "\" to it by hand");
            edited = *added;
        } catch (const std::exception& e) {
            QFile::remove(toQString(golden));
            throwFailure(kBadInput, std::string(e.what()) + "; nothing was changed");
        }
        if (const std::string why = saveAndConfirm(inventory.path, edited); !why.empty()) {
            QFile::remove(toQString(golden));
            throwFailure(kDeviceFailure, "could not save " + inventory.path + ": " + why +
                                             "; it is as it was, and " + name +
                                             " still has no golden file");
        }
        inventoryNote = inventory.path + " now names it (golden = \"" + written + "\")";
    }

    // Read back as check will read it: the inventory and its golden file.
    std::string refused;
    try {
        // A fresh load, not the edited text in memory, shows whether the new key landed in the
        // right table and its relative path leads to the file just saved.
        const fleet::Inventory after = fleet::loadInventory(inventory.path);
        const fleet::InventoryEntry* now = after.find(name);
        if (now == nullptr || !now->goldenTable)
            refused = "the inventory names no golden file for " + name;
        else if (now->goldenTable->speedUnit() != v.table.speedUnit() ||
                 !differingCells(*now->goldenTable, v.table).empty())
            refused = "the golden file the inventory names does not hold " + v.label(name);
    } catch (const fleet::InventoryError& e) {
        refused = e.what();
    }
    // Load errors and mismatches are both gathered in `refused`, so one place undoes them.
    if (!refused.empty()) {
        // Both files put back as they were.
        if (oldBytes)
            OutputPath::save(golden, *oldBytes);
        else
            QFile::remove(toQString(golden));
        // Only when this run edited the inventory: otherwise `text` is still empty, and saving it
        // would wipe the file.
        if (!named) OutputPath::save(inventory.path, text);
        throwFailure(kBadInput, "the approval of " + v.label(name) + " did not take: " + refused +
                                    "; the golden file and the inventory were put back");
    }

    const std::string journalProblem =
        appendToJournal(approvalEntry(entry, golden, v, changed, named));
    std::vector<std::string> done{"approved: " + golden + " holds " + v.label(name) + " (" +
                                  (named ? countOf(changed.size(), "cell", "cells") + " changed"
                                         : std::string("a new golden file")) +
                                  ")"};
    if (!inventoryNote.empty()) done.push_back(inventoryNote);
    printLines(done);
    // A journal that could not be written is told on stderr but undoes nothing, and the exit
    // status stays success.
    if (!journalProblem.empty())
        std::fprintf(stderr, "%s: %s; the approval itself is not affected by this\n", kProgram,
                     journalProblem.c_str());
    return kSuccess;
}

}  // namespace qx84r::cli
