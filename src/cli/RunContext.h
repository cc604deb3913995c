// What one run of qx84rctl carries from command to command besides its
// request: the trace of the wire, and whether the progress line may show.
#pragma once

#include <memory>

#include "io/TraceFile.h"

namespace qx84r::cli {

struct RunContext {
    // The trace of this run, when --trace asked for one: written out and its
    // failure told once, whatever way the run ends.
    std::shared_ptr<TraceFile> trace;
    // The progress line would break the trace's lines on standard error.
    bool progressAllowed = true;
};

}  // namespace qx84r::cli
