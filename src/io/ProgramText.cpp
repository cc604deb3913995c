#include "io/ProgramText.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <cstdio>
#include <utility>
#endif

namespace qx84r {

QStringList programArguments(int argc, char** argv) {
    QStringList arguments;
#ifdef _WIN32
    int count = 0;
    if (wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count)) {
        for (int i = 0; i < count; ++i) arguments << QString::fromWCharArray(wide[i]);
        LocalFree(wide);
        return arguments;
    }
#endif
    for (int i = 0; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
    return arguments;
}

#ifdef _WIN32
namespace {
bool isConsole(DWORD which) {
    const HANDLE handle = GetStdHandle(which);
    DWORD mode = 0;
    return handle != nullptr && handle != INVALID_HANDLE_VALUE &&
           GetFileType(handle) == FILE_TYPE_CHAR && GetConsoleMode(handle, &mode);
}
}  // namespace

Utf8Console::Utf8Console() {
    const bool out = isConsole(STD_OUTPUT_HANDLE);
    const bool err = isConsole(STD_ERROR_HANDLE);
    if (!out && !err) return;
    const UINT now = GetConsoleOutputCP();
    if (now != 0 && now != CP_UTF8 && SetConsoleOutputCP(CP_UTF8)) before_ = now;
    // The C runtime's text mode would turn each byte into a character of
    // its own locale on the way to a console (Ã¼ for ü); in binary mode the
    // bytes reach the console as written, and it reads them as UTF-8. The
    // console takes each write on its own, so a character must not be split
    // between two: the streams are buffered (the runtime's printf writes
    // byte by byte to an unbuffered one) and flushed where output must show
    // at once (a progress line, the end of a listing) and at the end.
    for (const auto& [console, stream] : {std::pair{out, stdout}, std::pair{err, stderr}}) {
        if (!console) continue;
        std::fflush(stream);
        _setmode(_fileno(stream), _O_BINARY);
        std::setvbuf(stream, nullptr, _IOFBF, 16384);
    }
}

Utf8Console::~Utf8Console() {
    std::fflush(stdout);
    std::fflush(stderr);
    if (before_ != 0) SetConsoleOutputCP(before_);
}
#else
Utf8Console::Utf8Console() = default;
Utf8Console::~Utf8Console() = default;
#endif

}  // namespace qx84r
