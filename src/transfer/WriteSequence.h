// Writing the whole table to the controller: eleven column passes over
// channels 0..15, 272 commands, a 50 ms pause before every one, no replies read.
#pragma once

#include <chrono>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "protocol/Link.h"
#include "table/CellProblem.h"
#include "table/ChannelTable.h"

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

    static constexpr int kTotalCommands = 272;
    static constexpr std::chrono::milliseconds kPause{50};
    static constexpr std::string_view kUnitMismatch = "Speed data doesn't mach to Unit";

    // Throws WriteRefused unless the table may go out as it stands: first
    // channel 0's HSPD length against the unit (kUnitMismatch), then every
    // cell against the cell rule (table/CellRule.h).
    static void validate(const ChannelTable& table);

    // The 272 command texts, in the order they go out, for a table that passed
    // validate(). The unit is the table's; hex goes out in upper case.
    static std::vector<std::string> commands(const ChannelTable& table);

    // What a write that ended after `sent` commands left on the controller:
    // "Position of CH0–CHA written, everything from CHB Position on not
    // written; the controller now holds a mix of old and new values".
    static std::string describeStop(int sent);

    explicit WriteSequence(Link& link, ProgressSink onProgress = {});

    // validate(), then pause and send for every command. Stops when cancel is
    // raised, but only between two cells: the three commands of a 24-bit
    // value always go out together. Throws WriteRefused (nothing sent) or
    // LinkError (some commands may have gone out; see sentSoFar()).
    WriteResult run(const ChannelTable& table, const CancelToken& cancel);

    int sentSoFar() const { return sent_; }

private:
    Link& link_;
    ProgressSink onProgress_;
    int sent_ = 0;
};

}  // namespace qx84r
