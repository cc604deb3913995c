// What the window program tells before (or instead of) opening its window:
// --help, --version and mistakes on the command line.
#pragma once

#include <QString>
#include <cstdio>

namespace qx84r {

// Writes `text` to `stream` (stdout or stderr) and flushes it; false when it
// did not get there (a full disk, a closed stream).
//
// On Windows the window program has no console: started from Explorer, or
// from a console without a redirection, it has no standard streams at all.
// Then the text is shown in a message box instead (an error box for stderr),
// which counts as told. A stream that leads somewhere (a redirection, a pipe)
// gets the text as on every other system.
bool tellUser(std::FILE* stream, const QString& text);

}  // namespace qx84r
