// A custom action of the MSI (msi-running-check.dll, kept in the package,
// never installed): before an install, an upgrade or a removal touches the
// programs' folder, it refuses while a qx84r.exe of that folder runs, so
// that msiexec does not report success while the program and its libraries
// stay behind. A qx84r.exe elsewhere (from the zip) is no obstacle.
#include <windows.h>
// clang-format off
#include <msi.h>
#include <msiquery.h>
#include <tlhelp32.h>
// clang-format on
#include <wchar.h>

namespace {

// Whether a process of that file name runs from `folder` (ending in a
// backslash); false when the processes cannot be listed.
bool programRuns(const wchar_t* name, const wchar_t* folder) {
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return false;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    bool found = false;
    for (BOOL more = Process32FirstW(snapshot, &entry); more && !found;
         more = Process32NextW(snapshot, &entry)) {
        if (_wcsicmp(entry.szExeFile, name) != 0) continue;
        HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, entry.th32ProcessID);
        if (process == nullptr) continue;
        wchar_t path[MAX_PATH * 4];
        DWORD length = sizeof path / sizeof path[0];
        if (QueryFullProcessImageNameW(process, 0, path, &length))
            found = _wcsnicmp(path, folder, wcslen(folder)) == 0 &&
                    wcschr(path + wcslen(folder), L'\\') == nullptr;
        CloseHandle(process);
    }
    CloseHandle(snapshot);
    return found;
}

}  // namespace

extern "C" __declspec(dllexport) UINT __stdcall RefuseWhileRunning(MSIHANDLE install) {
    wchar_t folder[MAX_PATH * 4];
    DWORD length = sizeof folder / sizeof folder[0];
    if (MsiGetPropertyW(install, L"INSTALLDIR", folder, &length) != ERROR_SUCCESS ||
        folder[0] == L'\0')
        return ERROR_SUCCESS;
    if (!programRuns(L"qx84r.exe", folder)) return ERROR_SUCCESS;
    MSIHANDLE record = MsiCreateRecord(1);
    MsiRecordSetStringW(record, 0, L"qx84r is running. Close it, then try again.");
    MsiProcessMessage(install, INSTALLMESSAGE(INSTALLMESSAGE_ERROR | MB_OK | MB_ICONERROR), record);
    MsiCloseHandle(record);
    return ERROR_INSTALL_FAILURE;
}
