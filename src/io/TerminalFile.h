// Whether a path names a terminal or a serial port: a FILE argument that is
// one would be read for ever (a serial line never ends) and would hold the
// port meanwhile. Platform code: TerminalFile_posix.cpp, TerminalFile_win.cpp.
#pragma once

#include <string>

namespace qx84r {

// True when `path` opens a terminal or a serial port (/dev/ttyUSB0, a
// pseudo-terminal, \\.\COM10, the console). False for everything else,
// devices such as /dev/null and NUL included, and when it cannot be opened.
// Opens the device for a moment without taking it as a controlling
// terminal and without waiting for a modem line.
bool isTerminalOrSerialPort(const std::string& path);

}  // namespace qx84r
