#include <windows.h>

#include <QString>

#include "io/TerminalFile.h"

namespace qx84r {

bool isTerminalOrSerialPort(const std::string& path) {
    const std::wstring name = QString::fromStdString(path).toStdWString();
    // Shared, so that a port another program holds is told all the same
    // where the driver allows it; a port that cannot be opened is left to
    // the open that follows, which names its error.
    const HANDLE handle =
        ::CreateFileW(name.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return false;
    bool terminal = false;
    if (::GetFileType(handle) == FILE_TYPE_CHAR) {
        // NUL is a character device too, read as empty; a serial port
        // answers GetCommState, the console GetConsoleMode.
        DCB settings{};
        settings.DCBlength = sizeof settings;
        DWORD mode = 0;
        terminal = ::GetCommState(handle, &settings) != 0 || ::GetConsoleMode(handle, &mode) != 0;
    }
    ::CloseHandle(handle);
    return terminal;
}

}  // namespace qx84r
