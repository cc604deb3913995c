/*
 * Tests whether a file can be replaced by opening it for deletion, the access that a holder may
 * have refused to others. When Windows answers with a sharing or lock violation, Restart Manager
 * is asked which programs hold the file, and their names go into the sentence returned. The path
 * is made absolute and native first, and both steps use that one form.
 */
#include <windows.h>
// after windows.h, which it needs
#include <restartmanager.h>

#include <QDir>
#include <QFileInfo>
#include <QString>
#include <string>
#include <vector>

#include "io/FileInUse.h"
#include "io/OutputPath.h"
#include "table/Phrase.h"

namespace qx84r {

namespace {

std::wstring systemPath(const std::string& path) {
    QString absolute = QDir::toNativeSeparators(
        QFileInfo(QString::fromStdString(OutputPath::plainPath(path))).absoluteFilePath());
    // MAX_PATH is 260 with the closing null, so a path of 260 characters or more needs the prefix.
    // Windows takes a prefixed path literally, hence the absolute form and the backslashes made
    // above.
    if (absolute.size() >= MAX_PATH && !absolute.startsWith(QLatin1String("\\\\")))
        absolute.prepend(QLatin1String("\\\\?\\"));
    return absolute.toStdWString();
}

// The programs that hold `path`, as Restart Manager names them; empty when
// it cannot tell.
std::string holders(const std::wstring& path) {
    DWORD session = 0;
    WCHAR key[CCH_RM_SESSION_KEY + 1] = {};
    if (RmStartSession(&session, 0, key) != ERROR_SUCCESS) return {};
    std::string named;
    LPCWSTR files[] = {path.c_str()};
    if (RmRegisterResources(session, 1, files, 0, nullptr, 0, nullptr) == ERROR_SUCCESS) {
        std::vector<RM_PROCESS_INFO> found(4);
        // The list can grow between two calls, so one that was too small is fetched again, with
        // three tries in all. With 6 holders the first call has room for 4 and fails, and the
        // second has room for 7.
        for (int attempt = 0; attempt < 3; ++attempt) {
            UINT needed = 0;
            // Room in the list going in, entries filled coming out; set anew on each try because
            // the call overwrites it.
            auto count = static_cast<UINT>(found.size());
            DWORD reasons = 0;
            const DWORD rc = RmGetList(session, &needed, &count, found.data(), &reasons);
            if (rc == ERROR_MORE_DATA) {
                found.resize(needed + 1);
                continue;
            }
            if (rc != ERROR_SUCCESS) break;
            for (UINT i = 0; i < count; ++i) {
                if (!named.empty()) named += ", ";
                named += say(QX84R_TEXT("qx84r::FileInUse", "%1 (pid %2)"),
                             {QString::fromWCharArray(found[i].strAppName).toStdString(),
                              std::to_string(found[i].Process.dwProcessId)});
            }
            break;
        }
    }
    RmEndSession(session);
    return named;
}

}  // namespace

std::string inUseBy(const std::string& path) {
    const std::wstring native = systemPath(path);
    // What replacing it takes: deleting the old file while others hold it.
    HANDLE h =
        CreateFileW(native.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
        CloseHandle(h);
        return {};
    }
    const DWORD error = GetLastError();
    // Other failures, such as a missing file or denied access, do not show that a program holds
    // it, so no reason is given.
    if (error != ERROR_SHARING_VIOLATION && error != ERROR_LOCK_VIOLATION) return {};
    const std::string who = holders(native);
    if (who.empty())
        return words(QX84R_TEXT("qx84r::FileInUse", "it is in use by another program"));
    return say(QX84R_TEXT("qx84r::FileInUse", "it is in use by %1"), {who});
}

}  // namespace qx84r
