#include "app/ProgramMessages.h"

#include <QByteArray>

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#endif

namespace qx84r {

namespace {
#ifdef _WIN32
// A window program's standard stream leads nowhere unless it was redirected:
// the C runtime then has no descriptor for it, or Windows no handle.
bool leadsNowhere(std::FILE* stream) {
    const int fd = _fileno(stream);
    if (fd < 0) return true;
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
    return handle == nullptr || handle == INVALID_HANDLE_VALUE;
}

void showInBox(std::FILE* stream, const QString& text) {
    const QString shown = text.trimmed();
    const bool error = stream == stderr;
    MessageBoxW(nullptr, reinterpret_cast<const wchar_t*>(shown.utf16()), L"qx84r",
                MB_OK | MB_SETFOREGROUND | (error ? MB_ICONERROR : MB_ICONINFORMATION));
}
#endif
}  // namespace

bool tellUser(std::FILE* stream, const QString& text) {
#ifdef _WIN32
    if (leadsNowhere(stream)) {
        showInBox(stream, text);
        return true;
    }
#endif
    const QByteArray bytes = text.toLocal8Bit();
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stream);
    return std::fflush(stream) == 0 && !std::ferror(stream);
}

}  // namespace qx84r
