// Writing only the cells that differ from what the controller holds, then
// reading them back to prove they arrived: the window's "Write Changes" and
// `qx84rctl apply`. A full write sends 272 commands in 13.6 s; one changed
// byte cell costs one command and one read-back.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "protocol/Link.h"
#include "table/CellOrder.h"
#include "table/ChannelTable.h"

namespace qx84r {

// One written cell after its read-back.
struct CellCheck {
    ParameterField field;
    int channel;
    std::string wrote;  // the text written, in the form it went out
    std::string holds;  // what the controller answered when read back
    bool confirmed;     // the two mean the same value

    // "CH3 Rate: wrote 1F, the controller holds 0F"
    std::string describe() const;
};

// `cell` of `written` held against `holds`, what a read of the controller
// answered for it in the table's unit: the canonical text written, and
// whether the two mean the same value.
CellCheck checkCell(const ChannelTable& written, CellAt cell, std::string holds);

struct ChangeWriteResult {
    int sent = 0;            // write commands handed to the link
    bool cancelled = false;  // stopped by a cancel request, between two cells
    // Every cell read back, in the order of a pass; empty when cancelled
    // before the read-back ended.
    std::vector<CellCheck> checks;

    int unconfirmed() const;
};

class ChangeWrite {
public:
    // Lines handed to the link so far (write commands, then read-back lines)
    // of the whole: WriteSequence::commandCount(cells) + ReadSequence::lineCount(cells).
    using ProgressSink = std::function<void(int done, int total)>;

    explicit ChangeWrite(Link& link, ProgressSink onProgress = {});

    // The lines a change write of `cells` sends, write and read-back together.
    static int lineCount(const std::vector<CellAt>& cells);

    // Writes `cells` of `table` as WriteSequence::runCells does (throws
    // WriteRefused, nothing sent, when one breaks the cell rule), then reads
    // the same cells back as ReadSequence::readCells does and compares each
    // with what was written by value. A cancel stops between two cells of
    // the write or the read-back. Throws LinkError from the write (see
    // sentSoFar()) and ReadError from the read-back.
    ChangeWriteResult run(const ChannelTable& table, const std::vector<CellAt>& cells,
                          const CancelToken& cancel);

    int sentSoFar() const { return sent_; }
    // The cells of the last run() read back so far, in the order of a pass:
    // what run() returns once its read-back is complete, and what a
    // read-back that stopped (cancelled, or a ReadError) had shown by then.
    const std::vector<CellCheck>& checksSoFar() const { return checked_; }

private:
    Link& link_;
    ProgressSink onProgress_;
    int sent_ = 0;
    std::vector<CellCheck> checked_;
};

}  // namespace qx84r
