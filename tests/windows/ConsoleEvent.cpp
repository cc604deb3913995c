// Not a test: delivers a console control event to a running program the way
// Windows does, for tools/windows/run-tests.sh. Windows runs the program's
// control handlers on a new thread at kernel32's CtrlRoutine; this starts
// that thread in the program (CreateRemoteThread), so that Ctrl-Break, a
// close, a logoff and a shutdown arrive as they would (GenerateConsoleCtrlEvent
// reaches only some of them, and not under Wine). As Windows does, once the
// handlers have returned from a close, logoff or shutdown, the program is
// ended (TerminateProcess), as it is after the seconds Windows allows.
//
//   console_event.exe EXE_NAME EVENT [SECONDS]
//
// EXE_NAME: the program's file name (qx84rctl.exe), the newest one running;
// EVENT: c, break, close, logoff or shutdown; SECONDS: how long the handlers
// may take (default 5 for close, else 20). Prints one line: "handled" (the
// thread returned), "ended by itself" (the program ended while its handler
// held it) or "held too long" (it was ended at the bound); exit status 0,
// else 1 with the reason.
#include <windows.h>
// after windows.h, which it needs
#include <tlhelp32.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

int fail(const char* what) {
    std::printf("%s (error %lu)\n", what, GetLastError());
    return 1;
}

DWORD newestProcess(const char* exe) {
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return 0;
    PROCESSENTRY32 entry{};
    entry.dwSize = sizeof entry;
    DWORD found = 0;
    for (BOOL more = Process32First(snapshot, &entry); more;
         more = Process32Next(snapshot, &entry)) {
        if (_stricmp(entry.szExeFile, exe) == 0 && entry.th32ProcessID > found)
            found = entry.th32ProcessID;
    }
    CloseHandle(snapshot);
    return found;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::printf("usage: console_event EXE_NAME c|break|close|logoff|shutdown [SECONDS]\n");
        return 2;
    }
    struct Named {
        const char* name;
        DWORD event;
    };
    const Named events[] = {{"c", CTRL_C_EVENT},
                            {"break", CTRL_BREAK_EVENT},
                            {"close", CTRL_CLOSE_EVENT},
                            {"logoff", CTRL_LOGOFF_EVENT},
                            {"shutdown", CTRL_SHUTDOWN_EVENT}};
    const Named* chosen = nullptr;
    for (const Named& e : events)
        if (_stricmp(argv[2], e.name) == 0) chosen = &e;
    if (chosen == nullptr) {
        std::printf("unknown event\n");
        return 2;
    }
    const bool ends = chosen->event != CTRL_C_EVENT && chosen->event != CTRL_BREAK_EVENT;
    const DWORD seconds = argc > 3 ? static_cast<DWORD>(std::strtoul(argv[3], nullptr, 10))
                                   : (chosen->event == CTRL_CLOSE_EVENT ? 5 : 20);

    const DWORD pid = newestProcess(argv[1]);
    if (pid == 0) return fail("no such program runs");
    HANDLE process =
        OpenProcess(PROCESS_CREATE_THREAD | PROCESS_QUERY_INFORMATION | PROCESS_VM_OPERATION |
                        PROCESS_VM_WRITE | PROCESS_VM_READ | PROCESS_TERMINATE | SYNCHRONIZE,
                    FALSE, pid);
    if (process == nullptr) return fail("could not open the program");
    // kernel32 is at the same address in every process.
    const auto routine = reinterpret_cast<LPTHREAD_START_ROUTINE>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "CtrlRoutine")));
    if (routine == nullptr) return fail("kernel32 has no CtrlRoutine");
    HANDLE thread = CreateRemoteThread(
        process, nullptr, 0, routine,
        reinterpret_cast<void*>(static_cast<ULONG_PTR>(chosen->event)), 0, nullptr);
    if (thread == nullptr) return fail("could not start the handler thread");
    HANDLE both[] = {thread, process};
    const DWORD waited = WaitForMultipleObjects(2, both, FALSE, seconds * 1000);
    const char* said = "handled";
    if (waited != WAIT_TIMEOUT && WaitForSingleObject(process, 0) == WAIT_OBJECT_0) {
        said = "ended by itself";
    } else if (waited == WAIT_TIMEOUT) {
        said = "held too long";
        if (!ends) {
            std::printf("%s\n", said);
            return 1;
        }
    }
    if (ends) TerminateProcess(process, STATUS_CONTROL_C_EXIT);
    std::printf("%s\n", said);
    CloseHandle(thread);
    CloseHandle(process);
    return 0;
}
