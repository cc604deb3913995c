/*
 * Runs a write and a read-back of the same cells over one link and pairs the two results cell by
 * cell. The read-back starts only after a write that was not cancelled, and the checks are built
 * only after a complete read-back. Both halves report into one progress count, while sent_ follows
 * the write alone.
 */
#include "transfer/ChangeWrite.h"

#include <map>

#include "table/CellRule.h"
#include "table/Phrase.h"
#include "transfer/ReadSequence.h"
#include "transfer/WriteSequence.h"

namespace qx84r {

std::string CellCheck::describe() const {
    return say(QX84R_TEXT("qx84r::ChangeWrite", "%1: wrote %2, the controller holds %3"),
               {cellLabel(field, channel), wrote, holds});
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
    sent_ = 0;
    const std::vector<CellAt> cells = WriteSequence::inWriteOrder(chosen);
    const int writeLines = WriteSequence::commandCount(cells);
    const int total = writeLines + ReadSequence::lineCount(cells);
    const SpeedUnit unit = table.speedUnit();

    ChangeWriteResult result;
    // The count is kept in sent_ even without a sink: when runCells() throws, the result is lost
    // and sentSoFar() is what still tells how many commands went out.
    WriteSequence write(link_, [&](int done, int) {
        sent_ = done;
        if (onProgress_) onProgress_(done, total);
    });
    const WriteResult written = write.runCells(table, cells, cancel);
    result.sent = written.sent;
    if (written.cancelled) {
        result.cancelled = true;
        return result;
    }

    // Keyed by field and channel, so the comparison below does not depend on the order in which
    // the read delivers its cells.
    std::map<std::pair<int, int>, std::string> readBack;
    ReadSequence read(
        link_, [unit] { return unit; },
        [&](ParameterField field, int channel, const std::string& text) {
            readBack[{fieldIndex(field), channel}] = text;
        },
        [&](int done, int) {
            // The read counts its lines from 0 again, so the write lines are added: for one byte
            // cell it goes on at 1 of 2 and ends at 2 of 2.
            if (onProgress_) onProgress_(writeLines + done, total);
        });
    // The write is already complete here, so a cancelled result still carries the full sent count.
    if (read.readCells(cells, unit, cancel) == ReadSequence::StepResult::Cancelled) {
        result.cancelled = true;
        return result;
    }
    for (CellAt cell : cells) {
        CellCheck check{cell.field, cell.channel,
                        canonicalCell(cell.field, unit, table.cell(cell.field, cell.channel)),
                        readBack[{fieldIndex(cell.field), cell.channel}], false};
        check.confirmed = sameCellValue(cell.field, unit, check.wrote, check.holds);
        result.checks.push_back(std::move(check));
    }
    return result;
}

}  // namespace qx84r
