// Whether another program holds a file open so that it cannot be replaced.
// On Windows a file that a program opened without letting others delete it
// (an editor, a spreadsheet) cannot be replaced nor, often, read, and the
// save would fail only at its very end ("Sharing violation"). Elsewhere a
// file can always be replaced whoever holds it open.
#pragma once

#include <string>

namespace qx84r {

// Empty when `path` (an existing regular file) can be replaced now as far as
// other programs are concerned; else the reason: "it is in use by
// EXCEL.EXE (pid 4242)", or "it is in use by another program" when Windows
// does not tell which (Restart Manager). Always empty on POSIX systems.
std::string inUseBy(const std::string& path);

}  // namespace qx84r
