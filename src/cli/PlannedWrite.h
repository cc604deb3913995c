// What apply, check --fix and restore share: the cells a controller is to be
// given (those that differ from what a read found, an ignored field never),
// written and read back, journalled; check --fix and restore tell it in one
// line per controller ("press-2  fixed  1 cell: CH3 Rate 0F -> 1F; confirmed"),
// apply in lines of its own.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "cli/Journaling.h"
#include "cli/Progress.h"
#include "protocol/Link.h"
#include "table/CellOrder.h"
#include "table/ChannelTable.h"
#include "table/TableDiff.h"
#include "transfer/ChangeWrite.h"

namespace qx84r::cli {

// The cells to write to one controller.
struct CellPlan {
    // Left: what the read found on the controller; right: the wanted text.
    std::vector<CellDifference> differences;
    std::vector<CellAt> cells;  // the same cells, in the order a write sends them
    int commands = 0;
};

// The cells of `held` that differ from `wanted` (as diff compares), but for
// the fields in `leaveOut`.
CellPlan planFor(const ChannelTable& held, const ChannelTable& wanted,
                 const std::vector<ParameterField>& leaveOut = {});

// "CH3 Rate: 0F -> 1F": a cell as the controller holds it -> as it is wanted.
std::string changeLine(const CellDifference& difference);

// "press-2: CH3 Rate: 0F -> 1F", one line for each cell of the plan.
std::vector<std::string> planLines(const std::string& name, const CellPlan& plan);

// How a planned write to one controller ended, as observed.
struct PlannedOutcome {
    int sent = 0;              // write commands handed to the link
    bool interrupted = false;  // stopped by Ctrl-C (or another ending signal)
    std::string failure;       // the port could not be opened, the link or the read-back failed
    // What failed, when `failure` is set, and that error's own sentence
    // (`failure` adds where it stopped to it).
    enum class Stop { None, Open, Refused, Link, ReadBack };
    Stop stop = Stop::None;
    std::string cause;
    bool readBackComplete = false;
    // The cells read back so far, in the order of a pass.
    std::vector<CellCheck> checks;
    double seconds = 0;

    std::size_t confirmed() const;
    std::size_t notTaken() const;
    // Every planned cell read back as written.
    bool allConfirmed(const CellPlan& plan) const;
};

// Writes `plan`'s cells of `wanted` over `link` and reads them back
// (ChangeWrite); never throws for the link. Adds the journal entry (with
// `origin`) when a command went out and `journal` is set; a journal that
// cannot be written is told on stderr. `progress`, when given, is shown
// while the lines go out and cleared before the journal is written.
PlannedOutcome writePlanned(Link& link, const std::string& port, const ChannelTable& held,
                            const ChannelTable& wanted, const CellPlan& plan,
                            const CancelToken& cancel, const std::function<bool()>& interrupted,
                            bool journal, const JournalOrigin& origin,
                            Progress* progress = nullptr);

// The same on a link opened to `port` for the write (on the calling thread).
PlannedOutcome openAndWritePlanned(const std::string& port, std::chrono::milliseconds timeout,
                                   const ChannelTable& held, const ChannelTable& wanted,
                                   const CellPlan& plan, const CancelToken& cancel,
                                   const std::function<bool()>& interrupted, bool journal,
                                   const JournalOrigin& origin);

// The table the controller is known to hold after the write: `held` with
// every cell read back as the read-back showed it. nullopt when the
// read-back did not reach every written cell (the controller is then not
// known whole).
std::optional<ChannelTable> heldAfter(const ChannelTable& held, const CellPlan& plan,
                                      const PlannedOutcome& outcome);

// "press-2  fixed  1 cell: CH3 Rate 0F -> 1F; confirmed"; `done` is the word
// of a write whose every cell was confirmed ("fixed", "restored"); else
// "not fixed"/"not restored" naming each cell that is not as written, or
// "failed"/"interrupted" with where the write left the controller.
std::string outcomeLine(const std::string& name, std::size_t width, const std::string& done,
                        const CellPlan& plan, const PlannedOutcome& outcome);

// Whether the outcome is a failure of the link (exit status 1), a cell that
// was not taken (3), or neither.
bool writeFailed(const PlannedOutcome& outcome);

// The question of a plan on a terminal: asks `question` there and returns
// true for y or yes. Without a terminal on standard input: `yes`.
bool standardInputIsTerminal();
bool askOnTerminal(const std::string& question);

}  // namespace qx84r::cli
