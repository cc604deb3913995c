// qx84rctl's exit statuses, the same for every command.
#pragma once

namespace qx84r::cli {

enum ExitCode {
    kSuccess = 0,
    kDeviceFailure = 1,  // port, controller, writing a file or stdout, an interrupted transfer
    kBadInput = 2,       // bad usage, an unreadable or invalid file, invalid cells
    kCellsDiffer = 3,    // cells differ: diff, verify, write --verify, apply's read-back
    kDrift = 3,          // check: a controller's cells differ from its golden file
};

}  // namespace qx84r::cli
