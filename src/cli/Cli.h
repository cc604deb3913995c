// qx84rctl: reads, writes, shows and compares QX84R parameter sets from the
// command line.
#pragma once

#include <QStringList>

namespace qx84r::cli {

enum ExitCode {
    kSuccess = 0,
    kDeviceFailure = 1,  // port, controller, writing a file or stdout, an interrupted transfer
    kBadInput = 2,       // bad usage, an unreadable or invalid file, invalid cells
    kCellsDiffer = 3,    // a comparison found cells that differ (diff, write --verify)
};

// Runs one command line (arguments()[0] is the program); returns the exit code.
// Output goes to stdout, the one line of any failure to stderr.
int run(const QStringList& arguments);

}  // namespace qx84r::cli
