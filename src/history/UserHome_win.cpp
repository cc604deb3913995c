/*
 * Reads the home folder and login name from environment variables, converted from UTF-16 to UTF-8.
 */
#include <windows.h>

#include <string>

#include "history/UserHome.h"

namespace qx84r::history {

namespace {

// An environment variable as UTF-8; "" when it is not set.
std::string environment(const wchar_t* name) {
    wchar_t buffer[32768];
    const DWORD n = GetEnvironmentVariableW(name, buffer, DWORD(std::size(buffer)));
    // 0 covers unset and empty; for a value too long the call returns the size needed, never less
    // than the buffer's.
    if (n == 0 || n >= std::size(buffer)) return {};
    // This call only measures; n leaves out the terminating null, so bytes does too.
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, buffer, int(n), nullptr, 0, nullptr, nullptr);
    std::string out(std::size_t(bytes > 0 ? bytes : 0), '\0');
    if (bytes > 0)
        WideCharToMultiByte(CP_UTF8, 0, buffer, int(n), out.data(), bytes, nullptr, nullptr);
    return out;
}

}  // namespace

std::string homeDir() {
    if (std::string home = environment(L"HOME"); !home.empty()) return home;
    return environment(L"USERPROFILE");
}

std::string currentUser() {
    return environment(L"USERNAME");
}

}  // namespace qx84r::history
