#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cwctype>
#include <exception>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "files/FileText.h"
#include "history/GitProgram.h"
#include "link/Deadline.h"

namespace qx84r::history {

namespace {

// After TerminateJobObject, how long Windows has to end git.
constexpr DWORD kGraceMs = 2000;

std::wstring wide(const std::string& text) {
    return pathFromUtf8(text).wstring();
}

std::string systemText(DWORD code) {
    wchar_t* text = nullptr;
    const DWORD n = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::wstring said(text != nullptr ? text : L"", n);
    if (text != nullptr) LocalFree(text);
    while (!said.empty() && (said.back() == L'\n' || said.back() == L'\r' || said.back() == L'.'))
        said.pop_back();
    if (said.empty()) return "error " + std::to_string(code);
    return utf8FromPath(std::filesystem::path(said));
}

std::wstring environmentValue(const wchar_t* name) {
    std::wstring value(256, L'\0');
    for (;;) {
        const DWORD n = GetEnvironmentVariableW(name, value.data(), DWORD(value.size()));
        if (n == 0) return {};
        if (n < value.size()) {
            value.resize(n);
            return value;
        }
        value.resize(n);
    }
}

// git.exe in a folder of PATH, searched by this program: CreateProcessW (and
// SearchPathW without a path) look first in this program's own folder and in
// the current folder, where a git.exe would be taken by surprise. Folders in
// quotes are taken without them; an empty or relative entry is skipped (it
// would name a folder below the current one). "" when there is none.
std::wstring findGit() {
    const std::wstring path = environmentValue(L"PATH");
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find(L';', start);
        if (end == std::wstring::npos) end = path.size();
        std::wstring folder;
        for (std::size_t i = start; i < end; ++i)
            if (path[i] != L'"') folder += path[i];
        start = end + 1;
        const bool absolute = (folder.size() >= 3 && folder[1] == L':' &&
                               (folder[2] == L'\\' || folder[2] == L'/')) ||
                              folder.rfind(L"\\\\", 0) == 0;
        if (!absolute) continue;
        if (folder.back() != L'\\' && folder.back() != L'/') folder += L'\\';
        const std::wstring candidate = folder + L"git.exe";
        const DWORD attributes = GetFileAttributesW(candidate.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
            return candidate;
    }
    return {};
}

bool sameName(const wchar_t* entry, const wchar_t* name) {
    for (; *name != L'\0'; ++entry, ++name)
        if (std::towupper(*entry) != std::towupper(*name)) return false;
    return *entry == L'=';
}

// This program's environment with GIT_TERMINAL_PROMPT=0 and an empty
// GIT_ASKPASS (no prompt on a console, no askpass program) in place of any
// values it has (names compared as Windows does, without case), in the
// order Windows keeps a block: entries such as "=C:=C:\work" first, then by
// name without case.
std::vector<wchar_t> environmentBlock() {
    static const std::vector<std::pair<std::wstring, std::wstring>> kOverrides = {
        {L"GIT_ASKPASS", L"GIT_ASKPASS="}, {L"GIT_TERMINAL_PROMPT", L"GIT_TERMINAL_PROMPT=0"}};
    std::vector<std::wstring> entries;
    wchar_t* all = GetEnvironmentStringsW();
    for (const wchar_t* e = all; e != nullptr && *e != L'\0'; e += wcslen(e) + 1) {
        bool overridden = false;
        for (const auto& o : kOverrides) overridden = overridden || sameName(e, o.first.c_str());
        if (!overridden) entries.emplace_back(e);
    }
    if (all != nullptr) FreeEnvironmentStringsW(all);
    for (const auto& o : kOverrides) entries.push_back(o.second);
    // The names before "=", compared without case; a leading "=" sorts first.
    const auto name = [](const std::wstring& e) {
        return e.substr(0, e.find(L'=', e.empty() ? 0 : 1));
    };
    std::stable_sort(entries.begin(), entries.end(),
                     [&](const std::wstring& a, const std::wstring& b) {
                         const bool aDrive = !a.empty() && a[0] == L'=';
                         const bool bDrive = !b.empty() && b[0] == L'=';
                         if (aDrive != bDrive) return aDrive;
                         if (aDrive) return false;
                         return _wcsicmp(name(a).c_str(), name(b).c_str()) < 0;
                     });
    std::vector<wchar_t> block;
    for (const std::wstring& e : entries)
        block.insert(block.end(), e.c_str(), e.c_str() + e.size() + 1);
    block.push_back(L'\0');
    return block;
}

class Handle {
public:
    Handle() = default;
    explicit Handle(HANDLE h) : h_(h == INVALID_HANDLE_VALUE ? nullptr : h) {}
    ~Handle() { reset(); }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    Handle& operator=(HANDLE h) {
        reset();
        h_ = h == INVALID_HANDLE_VALUE ? nullptr : h;
        return *this;
    }
    HANDLE get() const { return h_; }
    explicit operator bool() const { return h_ != nullptr; }
    void reset() {
        if (h_ != nullptr) CloseHandle(h_);
        h_ = nullptr;
    }

private:
    HANDLE h_ = nullptr;
};

// One of git's standard streams: a named pipe whose end here is overlapped
// (a read and the write wait together, so neither blocks the other) and
// whose other end, inheritable and synchronous, is git's.
struct Stream {
    Handle ours;
    Handle theirs;
    Handle event;
    OVERLAPPED overlapped{};
    bool pending = false;
    char buffer[4096];
};

std::atomic<unsigned> pipeCount{0};

// False with `why` set when the pipe could not be made.
bool makeStream(Stream& s, bool gitReads, std::string& why) {
    const std::wstring name = L"\\\\.\\pipe\\qx84r-git-" + std::to_wstring(GetCurrentProcessId()) +
                              L"-" + std::to_wstring(++pipeCount);
    s.ours = CreateNamedPipeW(
        name.c_str(),
        (gitReads ? PIPE_ACCESS_OUTBOUND : PIPE_ACCESS_INBOUND) | FILE_FLAG_OVERLAPPED |
            FILE_FLAG_FIRST_PIPE_INSTANCE,
        PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1, 65536,
        65536, 0, nullptr);
    if (!s.ours) {
        why = systemText(GetLastError());
        return false;
    }
    SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
    // The access of CreatePipe's ends, which some programs look at.
    s.theirs = CreateFileW(
        name.c_str(),
        gitReads ? GENERIC_READ | FILE_WRITE_ATTRIBUTES : GENERIC_WRITE | FILE_READ_ATTRIBUTES, 0,
        &inherited, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (!s.theirs) {
        why = systemText(GetLastError());
        return false;
    }
    s.event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (!s.event) {
        why = systemText(GetLastError());
        return false;
    }
    s.overlapped.hEvent = s.event.get();
    return true;
}

// Starts a read; false once the pipe has ended or failed.
bool startRead(Stream& s) {
    s.overlapped.Internal = s.overlapped.InternalHigh = 0;
    s.overlapped.Offset = s.overlapped.OffsetHigh = 0;
    ResetEvent(s.event.get());
    // Done at once or not, the event tells, and the overlapped result gives
    // the bytes.
    if (ReadFile(s.ours.get(), s.buffer, sizeof s.buffer, nullptr, &s.overlapped) ||
        GetLastError() == ERROR_IO_PENDING) {
        s.pending = true;
        return true;
    }
    return false;
}

// A read whose event is set: its bytes appended to `to`; false once the
// pipe has ended or failed.
bool finishRead(Stream& s, std::string& to) {
    DWORD n = 0;
    s.pending = false;
    if (!GetOverlappedResult(s.ours.get(), &s.overlapped, &n, FALSE)) return false;
    to.append(s.buffer, n);
    return true;
}

// Takes back a read or write still waiting, so that its buffer may go: what
// a read got meanwhile is appended to `to`.
void cancel(Stream& s, std::string* to) {
    if (!s.pending) return;
    CancelIoEx(s.ours.get(), &s.overlapped);
    DWORD n = 0;
    if (GetOverlappedResult(s.ours.get(), &s.overlapped, &n, TRUE) && to != nullptr)
        to->append(s.buffer, n);
    s.pending = false;
}

}  // namespace

Ran runGit(const std::vector<std::string>& args, const std::string& input,
           std::chrono::milliseconds bound) {
    const Deadline deadline = Deadline::in(bound);
    Ran ran;
    const auto notStarted = [&ran](const std::string& why) {
        ran.err = "git could not be started: " + why;
        return ran;
    };
    const std::wstring git = findGit();
    if (git.empty()) return notStarted("no git.exe in a folder of PATH");
    std::wstring commandLine;
    try {
        std::vector<std::string> words{"git"};
        words.insert(words.end(), args.begin(), args.end());
        commandLine = wide(windowsCommandLine(words));
    } catch (const std::exception&) {
        return notStarted("an argument is not UTF-8 text");
    }
    Stream in, out, err;
    std::string why;
    if (!makeStream(in, true, why) || !makeStream(out, false, why) || !makeStream(err, false, why))
        return notStarted(why);

    // Only the three pipes are inherited, whatever else this program holds
    // as inheritable.
    HANDLE inheritedHandles[3] = {in.theirs.get(), out.theirs.get(), err.theirs.get()};
    SIZE_T size = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    std::vector<char> attributeSpace(size);
    auto* attributes = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attributeSpace.data());
    if (!InitializeProcThreadAttributeList(attributes, 1, 0, &size))
        return notStarted(systemText(GetLastError()));
    if (!UpdateProcThreadAttribute(attributes, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST,
                                   inheritedHandles, sizeof inheritedHandles, nullptr, nullptr)) {
        const DWORD code = GetLastError();
        DeleteProcThreadAttributeList(attributes);
        return notStarted(systemText(code));
    }
    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = sizeof startup;
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = in.theirs.get();
    startup.StartupInfo.hStdOutput = out.theirs.get();
    startup.StartupInfo.hStdError = err.theirs.get();
    startup.lpAttributeList = attributes;
    std::vector<wchar_t> environment = environmentBlock();
    PROCESS_INFORMATION process{};
    // Suspended until it is in its job, so that nothing it starts escapes the
    // job; no console window for it, also when this is a window program.
    const BOOL created =
        CreateProcessW(git.c_str(), commandLine.data(), nullptr, nullptr, TRUE,
                       CREATE_NO_WINDOW | CREATE_UNICODE_ENVIRONMENT | CREATE_SUSPENDED |
                           EXTENDED_STARTUPINFO_PRESENT,
                       environment.data(), nullptr, &startup.StartupInfo, &process);
    const DWORD createError = GetLastError();
    DeleteProcThreadAttributeList(attributes);
    in.theirs.reset();
    out.theirs.reset();
    err.theirs.reset();
    if (!created) return notStarted(systemText(createError));
    Handle gitProcess(process.hProcess);
    Handle gitThread(process.hThread);
    // git and the helpers it starts, ended together when the bound passes. A
    // job that cannot be had (this program's own job forbids it) leaves git
    // alone to end.
    Handle job(CreateJobObjectW(nullptr, nullptr));
    if (job && !AssignProcessToJobObject(job.get(), gitProcess.get())) job.reset();
    ResumeThread(gitThread.get());
    ran.started = true;

    std::size_t written = 0;
    const auto startWrite = [&] {
        in.overlapped.Internal = in.overlapped.InternalHigh = 0;
        in.overlapped.Offset = in.overlapped.OffsetHigh = 0;
        ResetEvent(in.event.get());
        const DWORD chunk = DWORD(std::min<std::size_t>(input.size() - written, 65536));
        if (WriteFile(in.ours.get(), input.data() + written, chunk, nullptr, &in.overlapped) ||
            GetLastError() == ERROR_IO_PENDING) {
            in.pending = true;
            return true;
        }
        return false;
    };
    if (input.empty() || !startWrite()) in.ours.reset();
    if (!startRead(out)) out.ours.reset();
    if (!startRead(err)) err.ours.reset();

    bool ended = false;  // git has ended: what it wrote is in the pipes
    while (out.ours || err.ours) {
        HANDLE waits[4];
        Stream* streams[4] = {};
        DWORD count = 0;
        for (Stream* s : {&in, &out, &err})
            if (s->ours && s->pending) {
                streams[count] = s;
                waits[count++] = s->event.get();
            }
        waits[count++] = gitProcess.get();
        const DWORD which =
            WaitForMultipleObjects(count, waits, FALSE, DWORD(deadline.remainingMs()));
        if (which == WAIT_TIMEOUT) {
            if (deadline.expired()) break;
            continue;
        }
        if (which >= WAIT_OBJECT_0 + count) break;
        const DWORD i = which - WAIT_OBJECT_0;
        if (i == count - 1) {
            // Whatever else (a helper git left behind) still holds the pipes,
            // git's own output is all there.
            ended = true;
            for (Stream* s : {&out, &err}) {
                std::string& to = s == &out ? ran.out : ran.err;
                while (s->ours && s->pending &&
                       WaitForSingleObject(s->event.get(), 0) == WAIT_OBJECT_0 &&
                       finishRead(*s, to) && startRead(*s)) {
                }
            }
            break;
        }
        Stream& s = *streams[i];
        if (&s == &in) {
            DWORD n = 0;
            in.pending = false;
            if (GetOverlappedResult(in.ours.get(), &in.overlapped, &n, FALSE))
                written += n;
            else
                written = input.size();  // git closed its standard input
            if (written == input.size() || !startWrite()) in.ours.reset();
        } else if (!finishRead(s, &s == &out ? ran.out : ran.err) || !startRead(s)) {
            s.ours.reset();
        }
    }
    cancel(in, nullptr);
    cancel(out, &ran.out);
    cancel(err, &ran.err);
    in.ours.reset();
    out.ours.reset();
    err.ours.reset();
    if (!ended)
        ended =
            WaitForSingleObject(gitProcess.get(), DWORD(deadline.remainingMs())) == WAIT_OBJECT_0;
    if (!ended) {
        ran.timedOut = true;
        if (!job || !TerminateJobObject(job.get(), 1)) TerminateProcess(gitProcess.get(), 1);
        WaitForSingleObject(gitProcess.get(), kGraceMs);
        const std::string said = ran.err;
        ran.err = gitTimedOutText(bound) + (said.empty() ? "" : "\n" + said);
        return ran;
    }
    DWORD code = 0;
    if (GetExitCodeProcess(gitProcess.get(), &code)) ran.status = int(code);
    return ran;
}

}  // namespace qx84r::history
