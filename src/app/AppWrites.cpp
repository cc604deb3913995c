// The window's controller, its writes: Data Write and Write Changes, the
// question before a write during a read, the cells checked before anything
// goes out, what went out taken as written and not confirmed until a read
// shows it, the writes' ends, and the close that waits for them.
#include <algorithm>

#include "app/AppController.h"
#include "app/TransferReports.h"
#include "io/QtText.h"
#include "table/CellRule.h"
#include "transfer/ChangeWrite.h"
#include "transfer/ReadSequence.h"
#include "transfer/WriteOutcome.h"
#include "transfer/WriteSequence.h"

namespace qx84r {

void AppController::wroteCells(const ChannelTable& written, const std::vector<CellAt>& inWriteOrder,
                               int sent, const QString& why) {
    // What the controller was read to hold stays what it is known to hold:
    // only a read shows what a write did.
    const int whole = cellsSentWhole(inWriteOrder, sent);
    int commands = 0;
    for (int i = 0; i < whole; ++i) {
        const CellAt cell = inWriteOrder[static_cast<size_t>(i)];
        commands += commandsPerCell(cell.field);
        baseline_.wrote(
            cell,
            canonicalCell(cell.field, written.speedUnit(), written.cell(cell.field, cell.channel)),
            written.speedUnit(), table_.speedUnit(), why.toStdString());
    }
    // A write stops between two cells unless the link fails inside a 24-bit
    // one: such a torn cell holds a mix of its old and new bytes.
    if (whole < static_cast<int>(inWriteOrder.size()) && commands < sent) {
        const CellAt torn = inWriteOrder[static_cast<size_t>(whole)];
        baseline_.wrote(
            torn,
            canonicalCell(torn.field, written.speedUnit(), written.cell(torn.field, torn.channel)),
            written.speedUnit(), table_.speedUnit(),
            tr("only %1 of its %2 bytes went out")
                .arg(sent - commands)
                .arg(commandsPerCell(torn.field))
                .toStdString());
    }
    // Told once: a whole table cell by cell would keep the window busy.
    if (sent > 0) emit marksChanged();
}

bool AppController::canWriteChanges() const {
    return canVerify() && (markedCount() > 0 || !unknownCells().empty());
}

KnownCells AppController::knownCells() const {
    return baseline_.known(table_.speedUnit());
}

bool AppController::checkWritable() {
    try {
        WriteSequence::validate(table_);
    } catch (const WriteRefused& e) {
        flagCells(e.cells());
        setStatus(toQString(e.what()));
        return false;
    }
    return true;
}

QString AppController::writeDuringReadQuestion() const {
    const int fresh = std::min(readCells_ / kChannelCount, ReadSequence::kSteps);
    if (!reading_ && fresh == ReadSequence::kSteps)
        return tr("The read has ended: every column is fresh. Write the table as it stands?");
    return (reading_ ? tr("A read is under way: %1 of %2 columns are fresh, the others "
                          "hold earlier values. Write the table as it stands?")
                     : tr("The read has stopped: %1 of %2 columns are fresh, the others "
                          "hold earlier values. Write the table as it stands?"))
        .arg(fresh)
        .arg(ReadSequence::kSteps);
}

void AppController::refreshQuestion() {
    if (question_.isEmpty()) return;
    const QString now = writeDuringReadQuestion();
    if (now == question_) return;
    question_ = now;
    emit questionChanged(question_);
}

bool AppController::confirm(const QString& question) {
    return confirmer_ && confirmer_(question);
}

void AppController::requestWrite() {
    if (shutDown_ || !worker_ || writing_ || verifying_) return;
    if (refuseWithoutPort()) return;
    if (!checkWritable()) return;
    if (reading_) {
        // Between two steps of a read the grid holds fresh and earlier values
        // side by side. The question follows the read while it is open.
        question_ = writeDuringReadQuestion();
        const bool yes = confirm(question_);
        question_.clear();
        if (!yes) return;
        // The question waited for the operator while the read went on: the
        // window may have closed, the link may have gone, the table changed.
        if (shutDown_ || refuseWithoutPort() || !checkWritable()) return;
    }
    setStatus(writingText());
    writing_ = true;
    writeId_ = nextId_++;
    writeCancel_ = std::make_shared<CancelToken>();
    setProgress(0, WriteSequence::kTotalCommands);
    emit busyChanged();
    QMetaObject::invokeMethod(
        worker_,
        [w = worker_, id = writeId_, table = table_, cancel = writeCancel_,
         seen = reading_ ? readCells_ : -1,
         before = knownCells()] { w->runWrite(id, table, cancel, seen, before); },
        Qt::QueuedConnection);
}

void AppController::requestWriteChanges() {
    if (shutDown_ || !worker_ || isBusy()) return;
    if (link_.state() != LinkState::Open) {
        setStatus(TransferWorker::noPortMessage());
        return;
    }
    // A cell whose value on the controller is not known is written as a
    // changed one is: it is never taken for matching.
    const std::vector<CellAt> marked = markedCells();
    const std::vector<CellAt> unknown = unknownCells();
    std::vector<CellAt> both = marked;
    both.insert(both.end(), unknown.begin(), unknown.end());
    const std::vector<CellAt> cells = WriteSequence::inWriteOrder(both);
    if (cells.empty()) {
        setStatus(gridMatches() ? tr("Nothing to write: the grid matches the controller")
                  : hasBaseline()
                      ? tr("Nothing to write: no cell differs from what was read; press Verify "
                           "to confirm what was written since")
                      : tr("Nothing is known of the controller yet: press Data Read "
                           "or Verify first"));
        return;
    }
    std::vector<CellProblem> problems;
    for (const CellAt cell : cells) {
        std::string reason =
            cellRuleProblem(cell.field, table_.speedUnit(), table_.cell(cell.field, cell.channel));
        if (!reason.empty()) problems.push_back({cell.field, cell.channel, std::move(reason)});
    }
    if (!problems.empty()) {
        flagCells(problems);
        setStatus(toQString(WriteSequence::refusedWrite(problems)));
        return;
    }
    if (!unknown.empty()) {
        const QString unit = toQString(std::string(unitName(speedUnit())));
        const int count = static_cast<int>(unknown.size());
        const QString question =
            (marked.empty()
                 ? tr("What the controller holds in %1 is not known in %2: nothing has read "
                      "them in this unit.")
                       .arg(cellsWord(count), unit)
                 : (marked.size() == 1
                        ? tr("Besides 1 cell that differs from the controller, what it holds "
                             "in %1 is not known in %2: nothing has read them in this unit.")
                              .arg(cellsWord(count), unit)
                        : tr("Besides %1 cells that differ from the controller, what it holds "
                             "in %2 is not known in %3: nothing has read them in this unit.")
                              .arg(static_cast<int>(marked.size()))
                              .arg(cellsWord(count), unit))) +
            QStringLiteral("\n\n") +
            tr("Write them too, or Verify first (a read in %1 that changes no cell; then the "
               "marks show what differs)?")
                .arg(unit);
        const QStringList choices = {tr("Write them too"), tr("Verify first")};
        switch (chooser_ ? chooser_(question, choices) : -1) {
            case 0:
                break;
            case 1:
                requestVerify();
                return;
            default:
                setStatus(tr("Write Changes cancelled; nothing was sent"));
                return;
        }
        // The question waited for the operator: the window may have closed,
        // the link may have gone, a transfer may have started.
        if (shutDown_ || !worker_ || isBusy() || link_.state() != LinkState::Open) {
            if (!shutDown_ && link_.state() != LinkState::Open)
                setStatus(TransferWorker::noPortMessage());
            return;
        }
        logMessage(tr("Write Changes: %1 changed and %2 whose value on the "
                      "controller is not known in %3")
                       .arg(cellsWord(static_cast<int>(marked.size())), cellsWord(count), unit));
    }
    startWriteChanges(cells, static_cast<int>(unknown.size()));
}

void AppController::startWriteChanges(const std::vector<CellAt>& cells, int unknown) {
    setStatus(writingText());
    writing_ = true;
    writingChanges_ = true;
    writeId_ = nextId_++;
    writeCancel_ = std::make_shared<CancelToken>();
    changeTable_ = table_;
    changeCells_ = cells;
    changeUnknown_ = unknown;
    setProgress(0, ChangeWrite::lineCount(cells));
    emit busyChanged();
    QMetaObject::invokeMethod(
        worker_,
        [w = worker_, id = writeId_, table = table_, cells, cancel = writeCancel_,
         before = knownCells()] { w->runChangeWrite(id, table, cells, cancel, before); },
        Qt::QueuedConnection);
}

void AppController::onWriteEnded(int id, TransferOutcome outcome, int sent,
                                 const QString& message) {
    if (id != writeId_ || !writing_) return;
    writing_ = false;
    // At its end the grid holds what was written: cells cannot be edited
    // while a write runs, and the cells of a read that the write took in
    // reached the grid before this end did.
    const bool whole = outcome == TransferOutcome::Finished;
    wroteCells(table_, fullWriteCells(), whole ? WriteSequence::kTotalCommands : sent,
               tr("Data Write reads nothing back"));
    if (whole) markClean();
    const bool readBack = whole && readBackAfterWrite_ && !closePending_ && !reading_ &&
                          link_.state() == LinkState::Open;
    tell(fullWriteReport(outcome, sent, message, link_.port(), readBack));
    emit busyChanged();
    emit transferEnded();
    if (closePending_) emit closeReady();
    // The read-back that was asked for: a Verify of every cell.
    if (readBack) requestVerify();
}

void AppController::onChangeWriteEnded(int id, TransferOutcome outcome,
                                       const ChangeWriteReport& report, const QString& message) {
    if (id != writeId_ || !writingChanges_) return;
    writing_ = false;
    writingChanges_ = false;
    // Cells that went out are written, not confirmed, until their read-back shows them.
    const QString why = !report.readBackFault.isEmpty()
                            ? tr("the read-back failed: %1").arg(report.readBackFault)
                        : outcome == TransferOutcome::Cancelled
                            ? tr("Write Changes was cancelled before it read the cell back")
                            : tr("Write Changes stopped before it read the cell back");
    wroteCells(changeTable_, changeCells_, report.sent, why);
    for (const CellCheck& check : report.checks)
        learn(check.field, check.channel, check.holds, changeTable_.speedUnit(), false);
    if (!report.checks.empty()) emit marksChanged();
    if (outcome == TransferOutcome::Finished) markClean();
    tell(changeWriteReport(outcome, report, changeCells_, changeUnknown_, message));
    emit busyChanged();
    emit transferEnded();
    if (closePending_) emit closeReady();
}

bool AppController::deferClose() {
    if (!writing_ || shutDown_) return false;
    if (!closePending_) {
        closePending_ = true;
        setStatus(tr("--- Writing --- the window closes when the write has ended"));
    }
    return true;
}

}  // namespace qx84r
