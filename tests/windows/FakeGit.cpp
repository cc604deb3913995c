// Not a test: git.exe as the Windows tests of the git program need it (the
// cross-build cannot ship the git program). Copied as git.exe into a scratch
// folder that the test puts first on PATH. It writes what it was given into
// the folder QX84R_FAKE_GIT_RECORD names:
//
//   args    its arguments after argv[0] as the C runtime read them, UTF-16,
//           each ended by a NUL
//   stdin   its standard input up to its end, as it came
//   prompt  the value of each entry named GIT_TERMINAL_PROMPT (in any case)
//           in its environment, UTF-16, each ended by a NUL
//   probe   "not inherited", "inherited" or "another handle": what the
//           handle number QX84R_FAKE_GIT_PROBE is in this process
//   console "a console window" or "no console window"
//   git.pid its process id
//   calls   one block per run, appended: "git ARGS" (beyond ASCII as ?),
//           then its standard input, then "--"
//
// and then does what QX84R_FAKE_GIT_MODE says:
//
//   (none)  answers `credential fill` (after `-C DIR`, when given) with its input's fields and
//           "username=backup", "password=s3cret"; exits with the status
//           QX84R_FAKE_GIT_EXIT (0), writing "fatal: told to fail" first
//           when that is not 0
//   flood   before it reads its input, writes QX84R_FAKE_GIT_FLOOD bytes to
//           its output and as many to its errors, in turns
//   hang    starts a helper, a copy of itself holding its standard streams,
//           writes the helper's id to helper.pid and waits for it; the helper
//           waits for ever
//   linger  answers as without a mode, and leaves such a helper behind
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cwchar>
#include <string>

namespace {

std::wstring variable(const wchar_t* name) {
    wchar_t buffer[32768];
    const DWORD n = GetEnvironmentVariableW(name, buffer, 32768);
    return n > 0 && n < 32768 ? std::wstring(buffer, n) : std::wstring();
}

std::wstring recordPath(const std::wstring& name) {
    return variable(L"QX84R_FAKE_GIT_RECORD") + L"\\" + name;
}

void writeFile(const std::wstring& name, const void* bytes, std::size_t size) {
    HANDLE h = CreateFileW(recordPath(name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return;
    DWORD written = 0;
    WriteFile(h, bytes, DWORD(size), &written, nullptr);
    CloseHandle(h);
}

void appendText(const std::wstring& name, const std::string& text) {
    HANDLE h = CreateFileW(recordPath(name).c_str(), FILE_APPEND_DATA, 0, nullptr, OPEN_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return;
    DWORD written = 0;
    WriteFile(h, text.data(), DWORD(text.size()), &written, nullptr);
    CloseHandle(h);
}

void writeText(const std::wstring& name, const std::string& text) {
    writeFile(name, text.data(), text.size());
}

void writeWide(const std::wstring& name, const std::wstring& text) {
    writeFile(name, text.data(), text.size() * sizeof(wchar_t));
}

void writeAll(HANDLE to, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        DWORD n = 0;
        if (!WriteFile(to, bytes.data() + done, DWORD(bytes.size() - done), &n, nullptr)) return;
        done += n;
    }
}

std::string readAll(HANDLE from) {
    std::string all;
    char buffer[4096];
    DWORD n = 0;
    while (ReadFile(from, buffer, sizeof buffer, &n, nullptr) && n > 0) all.append(buffer, n);
    return all;
}

std::wstring probe() {
    const std::wstring number = variable(L"QX84R_FAKE_GIT_PROBE");
    if (number.empty()) return L"no probe";
    HANDLE h = reinterpret_cast<HANDLE>(
        static_cast<std::uintptr_t>(std::wcstoull(number.c_str(), nullptr, 10)));
    DWORD flags = 0;
    if (!GetHandleInformation(h, &flags)) return L"not inherited";
    wchar_t name[1024];
    const DWORD n = GetFinalPathNameByHandleW(h, name, 1024, 0);
    return n > 0 && n < 1024 && std::wstring(name, n).find(L"probe") != std::wstring::npos
               ? L"inherited"
               : L"another handle";
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc == 2 && std::wstring(argv[1]) == L"--helper-that-hangs") {
        Sleep(INFINITE);
        return 0;
    }
    std::wstring args;
    for (int i = 1; i < argc; ++i) args += std::wstring(argv[i]) + L'\0';
    writeWide(L"args", args);
    std::wstring prompt;
    if (wchar_t* all = GetEnvironmentStringsW()) {
        constexpr wchar_t kName[] = L"GIT_TERMINAL_PROMPT=";
        for (const wchar_t* e = all; *e != L'\0'; e += wcslen(e) + 1)
            if (_wcsnicmp(e, kName, wcslen(kName)) == 0)
                prompt += std::wstring(e + wcslen(kName)) + L'\0';
        FreeEnvironmentStringsW(all);
    }
    writeWide(L"prompt", prompt);
    writeWide(L"probe", probe() + L'\0');
    writeText(L"console", GetConsoleWindow() != nullptr ? "a console window" : "no console window");
    writeText(L"git.pid", std::to_string(GetCurrentProcessId()));

    HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
    HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
    const std::wstring mode = variable(L"QX84R_FAKE_GIT_MODE");
    if (mode == L"hang" || mode == L"linger") {
        wchar_t self[MAX_PATH];
        GetModuleFileNameW(nullptr, self, MAX_PATH);
        std::wstring line = L"\"" + std::wstring(self) + L"\" --helper-that-hangs";
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = in;
        startup.hStdOutput = out;
        startup.hStdError = err;
        PROCESS_INFORMATION helper{};
        if (!CreateProcessW(self, line.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr,
                            nullptr, &startup, &helper))
            return 9;
        writeText(L"helper.pid", std::to_string(helper.dwProcessId));
        if (mode == L"hang") {
            WaitForSingleObject(helper.hProcess, INFINITE);
            return 0;
        }
    }
    if (mode == L"flood") {
        const std::size_t size =
            std::wcstoull(variable(L"QX84R_FAKE_GIT_FLOOD").c_str(), nullptr, 10);
        const std::string chunk(4096, 'x');
        for (std::size_t done = 0; done < size; done += chunk.size()) {
            const std::string piece = chunk.substr(0, std::min(chunk.size(), size - done));
            writeAll(out, piece);
            writeAll(err, piece);
        }
    }
    const std::string input = readAll(in);
    writeText(L"stdin", input);
    std::string call = "git";
    for (int i = 1; i < argc; ++i) {
        call += ' ';
        for (const wchar_t* c = argv[i]; *c != L'\0'; ++c) call += *c < 128 ? char(*c) : '?';
    }
    appendText(L"calls", call + "\n" + input + "--\n");
    const int status = _wtoi(variable(L"QX84R_FAKE_GIT_EXIT").c_str());
    if (status != 0) {
        writeAll(err, "fatal: told to fail\n");
        return status;
    }
    // As git does, "-C DIR" first names the folder it runs in.
    const int command = argc >= 3 && std::wstring(argv[1]) == L"-C" ? 3 : 1;
    if ((mode.empty() || mode == L"linger") && argc >= command + 2 &&
        std::wstring(argv[command]) == L"credential" &&
        std::wstring(argv[command + 1]) == L"fill") {
        // Its input's fields, without the empty line that ends them.
        std::string fields = input;
        while (!fields.empty() && fields.back() == '\n' &&
               (fields.size() < 2 || fields[fields.size() - 2] == '\n'))
            fields.pop_back();
        writeAll(out, fields + "username=backup\npassword=s3cret\n");
    }
    return 0;
}
