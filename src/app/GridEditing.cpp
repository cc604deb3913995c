// The operator's edits of the grid, a job of AppController of its own:
// typing, Data Clear, paste and copy, the checks on leaving a cell, undo and
// redo. Nothing here is sent to the controller.
#include <QString>

#include "app/AppController.h"
#include "app/FileActions.h"
#include "app/TransferReports.h"
#include "io/QtText.h"
#include "table/GridText.h"

namespace qx84r {

void AppController::editCell(ParameterField field, int channel, const QString& text) {
    if (writing_ || channel < 0 || channel >= kChannelCount) return;
    const std::string before = table_.cell(field, channel);
    setCellText(field, channel, text.toStdString());
    // The new text is read back from the table instead of taken from `text`, so the history
    // records what the table really holds.
    history_.typed(field, channel, before, table_.cell(field, channel));
}

void AppController::clearTable() {
    if (writing_) return;
    setStatus({});
    // The copy must be taken before the first cell changes, since recordEdit() finds the edit by
    // comparing it with the table as it stands afterwards.
    const ChannelTable before = table_;
    for (ParameterField f : kAllFields)
        for (int ch = 0; ch < kChannelCount; ++ch) setCellText(f, ch, " ");
    setSource(GridSource::Kind::None);
    recordEdit(tr("Data Clear").toStdString(), before);
}

// Builds one undo step from the difference between `before` and the present table. A cell that was
// set to the text it already had is left out: clearing a grid in which only three cells differ
// from a single blank records three cells. The units stay unset when the speed unit did not
// change, which applyEdit() reads as "leave the unit alone".
void AppController::recordEdit(std::string what, const ChannelTable& before) {
    GridEdit edit{std::move(what), {}, {}, {}};
    for (ParameterField f : kAllFields)
        for (int ch = 0; ch < kChannelCount; ++ch)
            if (before.cell(f, ch) != table_.cell(f, ch))
                edit.cells.push_back({f, ch, before.cell(f, ch), table_.cell(f, ch)});
    if (before.speedUnit() != table_.speedUnit()) {
        edit.unitBefore = before.speedUnit();
        edit.unitAfter = table_.speedUnit();
    }
    history_.record(std::move(edit));
}

void AppController::checkNow(const std::vector<CellAt>& cells, bool blankToo) {
    // The signal goes out only when check() returns true, so a check without effect causes no
    // redrawing.
    if (flags_.check(table_, cells, blankToo)) emit flagsChanged();
}

void AppController::leaveCell(ParameterField field, int channel, bool edited) {
    // Comes before the guards, so that the run of typing ends on leaving the cell even when the
    // cell was not edited or a write is running.
    history_.endTyping();
    if (!edited || writing_ || channel < 0 || channel >= kChannelCount) return;
    // A cell the operator edited and left is checked with blankToo set; paste, undo, redo and
    // taking a file's values pass false.
    checkNow({{field, channel}}, true);
    // The reason also goes to the status line, where the eye is; it goes
    // again once that cell is mended.
    const QString reason = flagReason(field, channel);
    if (!reason.isEmpty()) {
        setStatus(reason);
        leftCellReason_ = reason;
    } else if (!leftCellReason_.isEmpty() && status_ == leftCellReason_ &&
               leftCellReason_.startsWith(toQString(cellLabel(field, channel)) +
                                          QLatin1Char(':'))) {
        // The line is cleared only while it still shows the reason put there on leaving a cell,
        // and only when that reason begins with this cell's label. The colon in the test keeps a
        // label from matching a longer one that starts with it. A newer message, or another cell's
        // reason, stays.
        setStatus({});
    }
}

// The result tells the caller what is left to do. A text is for the cell itself to put in: the
// single value, or an empty string when no rows remain after the headings are dropped. No value
// means the paste was dealt with here, whether the block was set or refused.
std::optional<QString> AppController::pasteBlock(ParameterField field, int channel,
                                                 const QString& text) {
    std::vector<std::vector<std::string>> rows = parseTabText(toStdString(text));
    dropHeadings(rows);
    if (rows.empty()) return QString();
    if (rows.size() == 1 && rows.front().size() == 1) return toQString(rows.front().front());
    if (writing_ || channel < 0 || channel >= kChannelCount) return std::nullopt;
    // The whole block is tested before any cell is set, so a refused paste changes nothing. The
    // indexing into kAllFields below relies on this test.
    if (const std::string why = blockDoesNotFit(rows, {field, channel}); !why.empty()) {
        setStatus(toQString(why));
        return std::nullopt;
    }
    const auto firstColumn = static_cast<size_t>(fieldIndex(field));
    setStatus({});
    const ChannelTable before = table_;
    std::vector<CellAt> cells;
    for (size_t r = 0; r < rows.size(); ++r) {
        for (size_t c = 0; c < rows[r].size(); ++c) {
            // Columns advance in the order of kAllFields, not by the numbers in the cells' names.
            // In a block pasted at Hspd of channel 4, the text in row 1, column 2 (counted from 0)
            // goes to Lspd of channel 5.
            const CellAt at{kAllFields[firstColumn + c], channel + static_cast<int>(r)};
            setCellText(at.field, at.channel, rows[r][c]);
            cells.push_back(at);
        }
    }
    const QString count = cellsWord(static_cast<int>(cells.size()));
    const QString at = toQString(cellLabel(field, channel));
    // Recorded once after all cells are set, so a single undo takes back the whole block.
    recordEdit(tr("the paste of %1 at %2").arg(count, at).toStdString(), before);
    checkNow(cells, false);
    logMessage(tr("Pasted %1 at %2").arg(count, at));
    return std::nullopt;
}

QString AppController::copyTable() {
    logMessage(tr("Copied the whole table to the clipboard"));
    return toQString(tableAsTabText(table_));
}

int AppController::takeControllerValues(const std::vector<CellAt>& cells) {
    if (writing_) return 0;
    const ChannelTable before = table_;
    int taken = 0;
    for (const CellAt cell : cells) {
        // Skips cells that have no value to take, and so guards the unchecked dereference on the
        // next line. The result counts only the cells that were set.
        if (!canTakeControllerValue(cell.field, cell.channel)) continue;
        setCellText(cell.field, cell.channel, *controllerHolds(cell.field, cell.channel));
        ++taken;
    }
    // Returning here keeps an empty step out of the undo history.
    if (taken == 0) return 0;
    const QString count = cellsWord(taken);
    recordEdit(tr("taking the controller's value of %1").arg(count).toStdString(), before);
    logMessage(tr("Took the controller's value of %1").arg(count));
    return taken;
}

void AppController::compare(const QString& directory, const QString& selectedName) {
    const FileActions::Result r = FileActions::load(directory, selectedName);
    if (!r.loaded) {
        setStatus(r.status);  // the grid and what it is compared with stay
        return;
    }
    compareWith(selectedName, *r.loaded);
}

void AppController::compareWith(const QString& name, const ChannelTable& other) {
    // Set before the signals and before compareSummary(), which all work from comparison_. A
    // comparison already active is replaced.
    comparison_ = Comparison(name.toStdString(), other);
    setStatus({});
    emit comparisonChanged();
    emit marksChanged();
    QString said = compareSummary();
    if (comparison_.speedsLeftOut(table_))
        said = tr("%1; the speeds are left out: %2 holds them in %3, the grid in %4")
                   .arg(said, name, toQString(unitName(other.speedUnit())),
                        toQString(unitName(table_.speedUnit())));
    logMessage(said);
}

void AppController::endCompare() {
    if (!comparison_.active()) return;
    comparison_ = Comparison();
    emit comparisonChanged();
    emit marksChanged();
}

QString AppController::compareSummary() const {
    if (!comparison_.active()) return {};
    const int count = static_cast<int>(comparedCells().size());
    const QString name = comparedName();
    const QString differ = count == 0   ? tr("%1 holds the grid").arg(name)
                           : count == 1 ? tr("1 cell differs from %1").arg(name)
                                        : tr("%1 cells differ from %2").arg(count).arg(name);
    return comparison_.speedsLeftOut(table_) ? tr("%1 (speeds left out)").arg(differ) : differ;
}

int AppController::takeComparedValues(const std::vector<CellAt>& cells) {
    if (writing_ || !comparison_.active()) return 0;
    const ChannelTable before = table_;
    std::vector<CellAt> taken;
    for (const CellAt cell : cells) {
        // A cell that already agrees with the file is passed over, so it adds nothing to the
        // count, the undo step or the check.
        if (!differsFromCompared(cell.field, cell.channel)) continue;
        setCellText(cell.field, cell.channel, *comparedHolds(cell.field, cell.channel));
        taken.push_back(cell);
    }
    if (taken.empty()) return 0;
    const QString count = cellsWord(static_cast<int>(taken.size()));
    recordEdit(tr("taking the value of %1 from %2").arg(count, comparedName()).toStdString(),
               before);
    checkNow(taken, false);
    emit marksChanged();
    logMessage(tr("Took the value of %1 from %2").arg(count, comparedName()));
    return static_cast<int>(taken.size());
}

void AppController::applyEdit(const GridEdit& edit, bool back) {
    const std::optional<SpeedUnit> unit = back ? edit.unitBefore : edit.unitAfter;
    // The unit goes first. The recorded texts belong to that unit, so setting them afterwards
    // makes them stand whatever the change of unit did to the speeds.
    if (unit) changeSpeedUnit(*unit);
    std::vector<CellAt> cells;
    for (const EditedCell& change : edit.cells) {
        setCellText(change.field, change.channel, back ? change.before : change.after);
        cells.push_back({change.field, change.channel});
    }
    checkNow(cells, false);
}

void AppController::undo() {
    takeStep(true);
}

void AppController::redo() {
    takeStep(false);
}

void AppController::takeStep(bool back) {
    // Tested before history_ is touched, so a refused step is still there once the transfer has
    // ended. Undo and redo wait for any transfer, while the editing functions above test writing_
    // alone.
    if (isBusy()) {
        setStatus(back ? tr("Nothing can be undone while a transfer runs; undo once it has ended")
                       : tr("Nothing can be redone while a transfer runs; redo once it has ended"));
        return;
    }
    const std::optional<GridEdit> edit = back ? history_.undo() : history_.redo();
    if (!edit) {
        setStatus(back ? tr("Nothing to undo") : tr("Nothing to redo"));
        return;
    }
    setStatus({});
    applyEdit(*edit, back);
    logMessage((back ? tr("Undid %1") : tr("Redid %1")).arg(toQString(edit->what)));
}

}  // namespace qx84r
