// Writing the table to the controller: the whole of it (eleven column passes
// over channels 0..15, 272 commands) or a chosen set of its cells, a 50 ms
// pause before every command, no replies read.
#pragma once

#include <chrono>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "protocol/Link.h"
#include "table/CellOrder.h"
#include "table/CellProblem.h"
#include "table/ChannelTable.h"
#include "table/Phrase.h"

namespace qx84r {

// The table may not be written; nothing was sent.
class WriteRefused : public std::runtime_error {
public:
    WriteRefused(const std::string& message, std::vector<CellProblem> cells, bool unitMismatch)
        : std::runtime_error(message), cells_(std::move(cells)), unitMismatch_(unitMismatch) {}
    const std::vector<CellProblem>& cells() const { return cells_; }
    // True when it was channel 0's HSPD cell that did not fit the unit; the
    // message is then exactly kUnitMismatch.
    bool unitMismatch() const { return unitMismatch_; }

private:
    std::vector<CellProblem> cells_;
    bool unitMismatch_;
};

struct WriteResult {
    int sent = 0;            // commands handed to the link
    bool cancelled = false;  // stopped early by a cancel request
};

class WriteSequence {
public:
    using ProgressSink = std::function<void(int done, int total)>;

    static constexpr int kTotalCommands = kFullWriteCommands;
    static constexpr std::chrono::milliseconds kPause{50};
    static constexpr Phrase kUnitMismatch =
        QX84R_TEXT("qx84r::WriteSequence", "Speed data doesn't mach to Unit");

    // Throws WriteRefused unless the table may go out as it stands: first
    // channel 0's HSPD length against the unit (kUnitMismatch), then every
    // cell against the cell rule (table/CellRule.h).
    static void validate(const ChannelTable& table);
    // "not written: CH0 Position ...; nothing was sent": why cells with these
    // problems are not written.
    static std::string refusedWrite(const std::vector<CellProblem>& problems);

    // The 272 command texts, in the order they go out, for a table that passed
    // validate(). The unit is the table's; hex goes out in upper case.
    static std::vector<std::string> commands(const ChannelTable& table);

    // The commands of one cell as a write sends them: three byte writes for a
    // 24-bit cell, one command for any other. `text` must meet the cell rule.
    static std::vector<std::string> cellCommands(ParameterField field, int channel, SpeedUnit unit,
                                                 std::string_view text);

    // `cells` in the order a full write visits them, each once.
    static std::vector<CellAt> inWriteOrder(std::vector<CellAt> cells);
    // The commands a write of `cells` sends.
    static int commandCount(const std::vector<CellAt>& cells);

    explicit WriteSequence(Link& link, ProgressSink onProgress = {});

    // validate(), then pause and send for every command. Stops when cancel is
    // raised, but only between two cells: the three commands of a 24-bit
    // value always go out together. Throws WriteRefused (nothing sent) or
    // LinkError (some commands may have gone out; see sentSoFar()).
    WriteResult run(const ChannelTable& table, const CancelToken& cancel);

    // A write of the chosen cells only: the same commands as the full write
    // for those cells, in the full write's order whatever the order given,
    // each after the same pause, cancelled only between two cells. Only the
    // chosen cells are checked by the cell rule (WriteRefused, nothing sent).
    // Progress counts toward commandCount(cells).
    WriteResult runCells(const ChannelTable& table, const std::vector<CellAt>& cells,
                         const CancelToken& cancel);

    int sentSoFar() const { return sent_; }

private:
    WriteResult send(const std::vector<std::vector<std::string>>& cells, int total,
                     const CancelToken& cancel);

    Link& link_;
    ProgressSink onProgress_;
    int sent_ = 0;
};

}  // namespace qx84r
