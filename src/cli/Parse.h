// qx84rctl's command line, turned into a Request before anything is opened.
#pragma once

#include <QStringList>

#include "cli/Request.h"

namespace qx84r::cli {

// Parses one command line (arguments[0] is the program). --help gives
// Command::Help with the text, --version Command::Version. Bad usage throws
// a Failure (exit 2): "REASON; try 'qx84rctl --help'", or the port URL's
// own message for a malformed one.
Request parseRequest(const QStringList& arguments);

// The command line asks for sheet, which lays out pages and so needs Qt Gui:
// told before the application object is made. False for any bad usage
// (parseRequest() tells it later) and for --help and --version.
bool wantsPages(int argc, char** argv);

}  // namespace qx84r::cli
