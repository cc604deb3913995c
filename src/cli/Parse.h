// qx84rctl's command line, turned into a Request before anything is opened.
#pragma once

#include <QStringList>

#include "Request.h"

namespace qx84r::cli {

// Parses one command line (arguments[0] is the program). --help gives
// Command::Help with the text, --version Command::Version. Bad usage throws
// a Failure (exit 2): "REASON; try 'qx84rctl --help'", or the port URL's
// own message for a malformed one.
Request parseRequest(const QStringList& arguments);

}  // namespace qx84r::cli
