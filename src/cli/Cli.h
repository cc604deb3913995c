// qx84rctl: reads, writes, shows and compares QX84R parameter sets from the
// command line.
#pragma once

#include <QStringList>

#include "cli/ExitCodes.h"

namespace qx84r::cli {

// Runs one command line (arguments()[0] is the program); returns the exit code.
// Output goes to stdout, the one line of any failure to stderr.
int run(const QStringList& arguments);

}  // namespace qx84r::cli
