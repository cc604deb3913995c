// A custom action of the MSI (msi-running-check.dll, kept in the package,
// never installed): before an install, an upgrade or a removal touches the
// programs' folder, it refuses while a qx84r.exe of that folder runs, so
// that msiexec does not report success while the program and its libraries
// stay behind. A qx84r.exe elsewhere (from the zip) is no obstacle; one whose
// path cannot be read, or any when the folder is not known, is taken as the
// installed one. What it saw goes into msiexec's log (/l*v).
#include <windows.h>
// clang-format off
#include <msi.h>
#include <msiquery.h>
#include <tlhelp32.h>
// clang-format on
#include <wchar.h>

#include <string>

namespace {

void logLine(MSIHANDLE install, const std::wstring& text) {
    MSIHANDLE record = MsiCreateRecord(1);
    MsiRecordSetStringW(record, 0, (L"qx84r running check: " + text).c_str());
    MsiProcessMessage(install, INSTALLMESSAGE_INFO, record);
    MsiCloseHandle(record);
}

// Whether the path lies directly in `folder` (which ends in a backslash);
// any path when no folder is known.
bool inFolder(const wchar_t* path, const wchar_t* folder) {
    const size_t length = wcslen(folder);
    if (length == 0) return true;
    return _wcsnicmp(path, folder, length) == 0 && wcschr(path + length, L'\\') == nullptr;
}

enum class Found { none, running, unknown };

// Whether a qx84r.exe runs from `folder`; unknown when the processes cannot
// be listed.
Found programRuns(MSIHANDLE install, const wchar_t* folder) {
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) {
        logLine(install,
                L"the processes cannot be listed (error " + std::to_wstring(GetLastError()) + L")");
        return Found::unknown;
    }
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    Found found = Found::none;
    for (BOOL more = Process32FirstW(snapshot, &entry); more && found == Found::none;
         more = Process32NextW(snapshot, &entry)) {
        if (_wcsicmp(entry.szExeFile, L"qx84r.exe") != 0) continue;
        const std::wstring id = L"process " + std::to_wstring(entry.th32ProcessID);
        HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, entry.th32ProcessID);
        if (process == nullptr) {
            logLine(install, id + L" qx84r.exe: its path cannot be read (error " +
                                 std::to_wstring(GetLastError()) +
                                 L"), taken as the installed one");
            found = Found::running;
            continue;
        }
        wchar_t path[MAX_PATH * 4];
        DWORD length = sizeof path / sizeof path[0];
        if (!QueryFullProcessImageNameW(process, 0, path, &length)) {
            logLine(install,
                    id + L" qx84r.exe: its path cannot be read, taken as the installed one");
            found = Found::running;
        } else {
            const bool here = inFolder(path, folder);
            logLine(install,
                    id + L" runs " + path + (here ? L": the installed one" : L": another copy"));
            if (here) found = Found::running;
        }
        CloseHandle(process);
    }
    CloseHandle(snapshot);
    return found;
}

}  // namespace

extern "C" __declspec(dllexport) UINT __stdcall RefuseWhileRunning(MSIHANDLE install) {
    // The programs' folder as the installer resolved it (a removal need not
    // set the property INSTALLDIR: Wine's msiexec /x does not); without
    // either, every qx84r.exe counts.
    wchar_t folder[MAX_PATH * 4];
    DWORD length = sizeof folder / sizeof folder[0];
    if (MsiGetTargetPathW(install, L"INSTALLDIR", folder, &length) != ERROR_SUCCESS ||
        folder[0] == L'\0') {
        length = sizeof folder / sizeof folder[0];
        if (MsiGetPropertyW(install, L"INSTALLDIR", folder, &length) != ERROR_SUCCESS)
            folder[0] = L'\0';
    }
    const size_t end = wcslen(folder);
    if (end > 0 && folder[end - 1] != L'\\' && end + 1 < sizeof folder / sizeof folder[0]) {
        folder[end] = L'\\';
        folder[end + 1] = L'\0';
    }
    logLine(install, folder[0] == L'\0'
                         ? std::wstring(L"the programs' folder is not known: any qx84r.exe counts")
                         : std::wstring(L"looking for qx84r.exe of ") + folder);
    const Found found = programRuns(install, folder);
    if (found == Found::none) return ERROR_SUCCESS;
    MSIHANDLE record = MsiCreateRecord(1);
    MsiRecordSetStringW(
        record, 0,
        found == Found::running
            ? L"qx84r is running. Close it, then try again."
            : L"Whether qx84r is running cannot be told. Close it, then try again.");
    MsiProcessMessage(install, INSTALLMESSAGE(INSTALLMESSAGE_ERROR | MB_OK | MB_ICONERROR), record);
    MsiCloseHandle(record);
    return ERROR_INSTALL_FAILURE;
}
