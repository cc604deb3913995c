// A controller's table held against its golden file: which cells drifted,
// and how the check tells it as a line (its JSON document is
// report/JsonReport.h's checkDocument).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "table/ChannelTable.h"
#include "table/TableDiff.h"

namespace qx84r::fleet {

enum class CheckStatus {
    Ok,        // read whole, every cell checked is as in the golden file
    Drift,     // read whole, some cells differ from the golden file
    Failed,    // not read whole (no answer, a lost line, interrupted)
    NoGolden,  // read whole, but there is no golden file to hold it against
};

// "ok", "drift", "failed", "no-golden" (as --json gives it).
std::string_view statusName(CheckStatus status);

// How one controller's check ended, made from its read's outcome
// (fleet::BackupOutcome) and apart from it because what it found differs: a
// check compares with a golden file and saves nothing, so it has a status of
// four and the cells that drifted where a backup has ok and a saved file.
struct CheckResult {
    std::string name;
    std::string port;
    CheckStatus status = CheckStatus::Failed;
    double seconds = 0;  // from the start of the read to its end (or its failure)
    // Drift: the cells that differ, left the golden file's text, right the
    // controller's, in the order of a pass over the table.
    std::vector<CellDifference> cells;
    std::string error;  // Failed: one line
};

// The cells of `read` that differ from `golden`, leaving out the columns in
// `ignore`; values compare as `diff` compares them (hex without regard to
// case, 24-bit values by value).
std::vector<CellDifference> driftFrom(const ChannelTable& golden, const ChannelTable& read,
                                      const std::vector<ParameterField>& ignore);

// How many drifted cells a line names before "and N more".
inline constexpr std::size_t kCellsNamed = 3;

// "press-1  ok       3.6 s", "press-2  drift    1 cell: CH3 Rate 0F (golden 1F)",
// "lathe-7  failed   REASON", "mill-4   no golden file"; the name padded to
// `nameWidth`.
std::string checkLine(const CheckResult& result, std::size_t nameWidth);

}  // namespace qx84r::fleet
