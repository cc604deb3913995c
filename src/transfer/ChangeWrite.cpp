/*
 * Runs a write and its read-back as one operation over one link. run() sorts the chosen cells
 * once, sends them through a WriteSequence, then hands the same list to a ReadSequence, whose
 * answers pass through checkCell() into checked_. sent_ and checked_ are members filled from the
 * callbacks, so they still tell how far a run got after it throws.
 */
#include "transfer/ChangeWrite.h"

#include "table/CellRule.h"
#include "table/Phrase.h"
#include "transfer/ReadSequence.h"
#include "transfer/WriteSequence.h"

namespace qx84r {

std::string CellCheck::describe() const {
    return say(QX84R_TEXT("qx84r::ChangeWrite", "%1: wrote %2, the controller holds %3"),
               {cellLabel(field, channel), wrote, holds});
}

CellCheck checkCell(const ChannelTable& written, CellAt cell, std::string holds) {
    const SpeedUnit unit = written.speedUnit();
    CellCheck check{cell.field, cell.channel,
                    canonicalCell(cell.field, unit, written.cell(cell.field, cell.channel)),
                    std::move(holds), false};
    // holds was moved into check above, so the comparison has to use check.holds.
    check.confirmed = sameCellValue(cell.field, unit, check.wrote, check.holds);
    return check;
}

int ChangeWriteResult::unconfirmed() const {
    int count = 0;
    for (const CellCheck& check : checks) count += check.confirmed ? 0 : 1;
    return count;
}

ChangeWrite::ChangeWrite(Link& link, ProgressSink onProgress)
    : link_(link), onProgress_(std::move(onProgress)) {}

int ChangeWrite::lineCount(const std::vector<CellAt>& cells) {
    const std::vector<CellAt> ordered = WriteSequence::inWriteOrder(cells);
    return WriteSequence::commandCount(ordered) + ReadSequence::lineCount(ordered);
}

ChangeWriteResult ChangeWrite::run(const ChannelTable& table, const std::vector<CellAt>& chosen,
                                   const CancelToken& cancel) {
    // Cleared first, so that sentSoFar() and checksSoFar() never show an earlier run.
    sent_ = 0;
    checked_.clear();
    const std::vector<CellAt> cells = WriteSequence::inWriteOrder(chosen);
    const int writeLines = WriteSequence::commandCount(cells);
    const int total = writeLines + ReadSequence::lineCount(cells);
    const SpeedUnit unit = table.speedUnit();

    ChangeWriteResult result;
    WriteSequence write(link_, [&](int done, int) {
        sent_ = done;
        if (onProgress_) onProgress_(done, total);
    });
    const WriteResult written = write.runCells(table, cells, cancel);
    result.sent = written.sent;
    // No read-back follows a cancelled write, so checks stays empty even for cells that went out.
    if (written.cancelled) {
        result.cancelled = true;
        return result;
    }

    ReadSequence read(
        link_, [unit] { return unit; },
        [&](ParameterField field, int channel, const std::string& text) {
            checked_.push_back(checkCell(table, {field, channel}, text));
        },
        [&](int done, int) {
            // Read lines count on from the write's: one byte cell makes a total of 2, the write
            // ending at 1 and the read-back at 2.
            if (onProgress_) onProgress_(writeLines + done, total);
        });
    if (read.readCells(cells, unit, cancel) == ReadSequence::StepResult::Cancelled) {
        result.cancelled = true;
        return result;
    }
    // The read-back goes through the cells in the order of a pass, the
    // write's own order.
    result.checks = checked_;
    return result;
}

}  // namespace qx84r
