// Reading the whole table from the controller: eleven steps, one column each,
// one step per 200 ms tick, every channel 0..15 within a step.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "protocol/Link.h"
#include "table/CellOrder.h"
#include "table/ChannelTable.h"

namespace qx84r {

// A read that stopped: names the channel, the command and what came back, and
// how far the read got, e.g. "no reply from the controller to S4A2 (CHA);
// read stopped after CH9 MSPD; fresh: ...; earlier values: ...".
class ReadError : public std::runtime_error {
public:
    enum class Cause { NoReply, BadReply, LinkLost, Io };
    // `fault`: what went wrong alone, without how far the read got ("no
    // reply from the controller to S4A2 (CHA)"); the whole message when empty.
    // `link`: the link's failure the read stopped on, when it stopped on one.
    ReadError(Cause cause, const std::string& message, std::string fault = {},
              std::optional<LinkError> link = std::nullopt)
        : std::runtime_error(message),
          cause_(cause),
          fault_(fault.empty() ? message : std::move(fault)),
          link_(std::move(link)) {}
    Cause cause() const { return cause_; }
    const std::string& fault() const { return fault_; }
    // The link's own error, with its parts (reason() for the connection
    // panel); none for a reply the read could not use.
    const std::optional<LinkError>& linkError() const { return link_; }

private:
    Cause cause_;
    std::string fault_;
    std::optional<LinkError> link_;
};

class ReadSequence {
public:
    // Receives each cell as soon as its reply (or its three replies) are in.
    using CellSink =
        std::function<void(ParameterField field, int channel, const std::string& text)>;
    // Asked once at the start of each speed step (4 to 6) for the command form.
    using UnitSource = std::function<SpeedUnit()>;
    // Lines sent so far of kTotalLines.
    using ProgressSink = std::function<void(int done, int total)>;

    enum class StepResult { More, Finished, Cancelled };

    static constexpr int kSteps = 11;
    // The S1R pair each channel gets before its Position, without a reply read.
    static constexpr int kResetsPerChannel = 2;
    // The lines of a whole read in either unit: its replies and the S1R pairs.
    static constexpr int kTotalLines = kFullReadReplies + kResetsPerChannel * kChannelCount;
    static constexpr std::chrono::milliseconds kTick{200};

    ReadSequence(Link& link, UnitSource unit, CellSink onCell, ProgressSink onProgress = {});

    // "Data Read": ReadStep = 1 and progress back to zero. Sends nothing.
    void start();

    // Runs the step chosen by ReadStep for all 16 channels: steps 1..10 first
    // advance ReadStep, any other value runs the backlash step and sets it back
    // to 1. Stops between two commands when cancel is raised. Throws ReadError;
    // cells already handed to the sink stay.
    StepResult step(const CancelToken& cancel);

    // start(), then one step per tick: the first step one tick after the start,
    // each later one a tick after the previous one began, or at once when the
    // previous one took longer. Returns Finished or Cancelled; throws ReadError.
    StepResult run(const CancelToken& cancel);

    // A read of chosen cells only, as a read-back after writing them: for
    // each cell the same commands as the full read (a Position cell preceded
    // by the two S1R lines), the cells in the full read's order, each once.
    // `unit` gives the form of the speed cells. Progress counts toward
    // lineCount(cells). Stops between two commands when cancel is raised
    // (Cancelled); throws ReadError, naming how many cells were read back.
    StepResult readCells(const std::vector<CellAt>& cells, SpeedUnit unit,
                         const CancelToken& cancel);
    // The lines a read of `cells` sends.
    static int lineCount(const std::vector<CellAt>& cells);

    int readStep() const { return readStep_; }
    int linesSent() const { return linesSent_; }
    int columnsDone() const { return columnsDone_; }
    // Cells of the current read handed to the sink, in the order of the pass.
    int cellsDone() const { return cellsDone_; }

    // Where a read that handed `cellsDone` cells to the sink stopped, and
    // which cells now hold fresh values: "read stopped after CH5 Position;
    // fresh: Position of CH0–CH5; earlier values: everything from CH6
    // Position on". `what` begins the text.
    static std::string describeReadStop(int cellsDone, std::string_view what = {});

    // How a read that stops on an error tells how far it got, from the
    // cells it handed to the sink and `what` ("read stopped at S400 (CH0)"):
    // describeReadStop (which speaks of the cells the sink keeps) unless set.
    using StopTeller = std::function<std::string(int cellsDone, std::string_view what)>;
    void tellStopsBy(StopTeller teller) { stopTeller_ = std::move(teller); }

private:
    Link& link_;
    UnitSource unit_;
    CellSink onCell_;
    ProgressSink onProgress_;
    StopTeller stopTeller_;
    int readStep_ = 0;
    int linesSent_ = 0;
    int columnsDone_ = 0;
    int cellsDone_ = 0;
};

}  // namespace qx84r
