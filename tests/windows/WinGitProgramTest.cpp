// The git program on Windows, as backup --push runs it for git's credential
// helpers: a stand-in git.exe (win_fake_git.exe, beside this test) copied
// into a scratch folder put first on PATH, which writes down what it was
// given, answers, floods its pipes or hangs with a helper it started.
#include <windows.h>
// after windows.h
#include <gtest/gtest.h>
#include <shellapi.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "TempDir.h"
#include "WindowsCommandLineCases.h"
#include "files/FileText.h"
#include "history/GitCredential.h"
#include "history/GitProgram.h"

using namespace qx84r::history;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

std::wstring wide(const std::string& text) {
    return qx84r::pathFromUtf8(text).wstring();
}

std::string bytesOf(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
}

// A record of UTF-16 texts each ended by a NUL.
std::vector<std::wstring> widesOf(const fs::path& file) {
    const std::string bytes = bytesOf(file);
    std::wstring text(bytes.size() / sizeof(wchar_t), L'\0');
    bytes.copy(reinterpret_cast<char*>(text.data()), text.size() * sizeof(wchar_t));
    std::vector<std::wstring> texts;
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = text.find(L'\0', start);
        if (end == std::wstring::npos) end = text.size();
        texts.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return texts;
}

std::string firstLine(const std::string& text) {
    return text.substr(0, text.find('\n'));
}

// The process `pid` has ended (or is gone) within 10 s.
bool endsSoon(DWORD pid) {
    HANDLE h = OpenProcess(SYNCHRONIZE, FALSE, pid);
    if (h == nullptr) return true;
    const bool ended = WaitForSingleObject(h, 10000) == WAIT_OBJECT_0;
    CloseHandle(h);
    return ended;
}

fs::path thisProgramsFolder() {
    wchar_t self[MAX_PATH];
    const DWORD n = GetModuleFileNameW(nullptr, self, MAX_PATH);
    return fs::path(std::wstring(self, n)).parent_path();
}

const char* const kVariables[] = {"PATH",
                                  "QX84R_FAKE_GIT_RECORD",
                                  "QX84R_FAKE_GIT_MODE",
                                  "QX84R_FAKE_GIT_FLOOD",
                                  "QX84R_FAKE_GIT_EXIT",
                                  "QX84R_FAKE_GIT_PROBE",
                                  "GIT_TERMINAL_PROMPT"};

class WinGitProgram : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* name : kVariables) {
            const std::wstring w = wide(name);
            wchar_t buffer[32768];
            const DWORD n = GetEnvironmentVariableW(w.c_str(), buffer, 32768);
            saved_.emplace_back(
                w, n > 0 ? std::optional<std::wstring>(std::wstring(buffer, n)) : std::nullopt);
        }
        root_ = fs::path(wide(scratch_.path())).make_preferred();
        fs::create_directories(root_ / L"bin");
        fs::create_directories(root_ / L"record");
        fs::copy_file(thisProgramsFolder() / L"win_fake_git.exe", root_ / L"bin" / L"git.exe");
        setPath((root_ / L"bin").wstring() + L";" + saved(L"PATH"));
        before_ = fs::current_path();
        SetEnvironmentVariableW(L"QX84R_FAKE_GIT_RECORD", (root_ / L"record").c_str());
    }
    void TearDown() override {
        for (const auto& [name, value] : saved_)
            SetEnvironmentVariableW(name.c_str(), value ? value->c_str() : nullptr);
        std::error_code ignored;
        fs::current_path(before_, ignored);
        fs::remove(thisProgramsFolder() / L"git.exe", ignored);
    }

    std::wstring saved(const std::wstring& name) const {
        for (const auto& [n, value] : saved_)
            if (n == name) return value.value_or(L"");
        return {};
    }
    static void setPath(const std::wstring& path) {
        SetEnvironmentVariableW(L"PATH", path.c_str());
    }
    fs::path record(const wchar_t* name) const { return root_ / L"record" / name; }

    qx84r::test::TempDir scratch_{"git-program"};
    fs::path root_;
    fs::path before_;
    std::vector<std::pair<std::wstring, std::optional<std::wstring>>> saved_;
};

const std::string kAsked = "protocol=https\nhost=git.example.org\n\n";

TEST(WinCommandLine, EachHardWordReadsBackThroughCommandLineToArgvW) {
    const std::string program = R"(C:\Program Files\Git\cmd\git.exe)";
    std::vector<std::string> all{program};
    for (const auto& c : qx84r::test::windowsCommandLineCases()) {
        SCOPED_TRACE(c.what);
        all.push_back(c.word);
        int count = 0;
        wchar_t** argv =
            CommandLineToArgvW(wide(windowsCommandLine({program, c.word})).c_str(), &count);
        ASSERT_NE(argv, nullptr);
        ASSERT_EQ(count, 2);
        EXPECT_EQ(std::wstring(argv[0]), wide(program));
        EXPECT_EQ(std::wstring(argv[1]), wide(c.word));
        LocalFree(argv);
    }
    // All at once: no word runs into the next.
    int count = 0;
    wchar_t** argv = CommandLineToArgvW(wide(windowsCommandLine(all)).c_str(), &count);
    ASSERT_NE(argv, nullptr);
    ASSERT_EQ(count, int(all.size()));
    for (int i = 0; i < count; ++i) EXPECT_EQ(std::wstring(argv[i]), wide(all[i])) << i;
    LocalFree(argv);
}

// The answer, and exactly what git was given: every hard word as its C
// runtime reads it, the input, GIT_TERMINAL_PROMPT=0 alone (whatever case
// and value this program's own had), and no handle but the three pipes.
TEST_F(WinGitProgram, GitGetsTheArgumentsInputAndEnvironmentExactlyAndItsAnswerIsTaken) {
    SetEnvironmentVariableW(L"GIT_TERMINAL_PROMPT", nullptr);
    SetEnvironmentVariableW(L"git_terminal_prompt", L"1");
    // An inheritable handle of this program's that git must not get.
    SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
    HANDLE probe = CreateFileW((root_ / L"probe.txt").c_str(), GENERIC_WRITE, 0, &inheritable,
                               CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(probe, INVALID_HANDLE_VALUE);
    SetEnvironmentVariableW(L"QX84R_FAKE_GIT_PROBE",
                            std::to_wstring(reinterpret_cast<std::uintptr_t>(probe)).c_str());
    std::vector<std::string> args{"credential", "fill"};
    for (const auto& c : qx84r::test::windowsCommandLineCases()) args.push_back(c.word);

    const Ran ran = runGit(args, kAsked);
    CloseHandle(probe);
    ASSERT_TRUE(ran.started) << ran.err;
    EXPECT_FALSE(ran.timedOut);
    EXPECT_EQ(ran.status, 0) << ran.err;
    EXPECT_EQ(ran.out, "protocol=https\nhost=git.example.org\nusername=backup\npassword=s3cret\n");
    const std::vector<std::wstring> got = widesOf(record(L"args"));
    ASSERT_EQ(got.size(), args.size());
    for (std::size_t i = 0; i < args.size(); ++i)
        EXPECT_EQ(got[i], wide(args[i])) << "argument " << i << ": " << args[i];
    EXPECT_EQ(bytesOf(record(L"stdin")), kAsked);
    EXPECT_EQ(widesOf(record(L"prompt")), std::vector<std::wstring>{L"0"});
    EXPECT_EQ(widesOf(record(L"probe")), std::vector<std::wstring>{L"not inherited"});

    SCOPED_TRACE("through fillCredential");
    const auto asked = credentialFor("https://git.example.org/halls/hall2.git");
    ASSERT_TRUE(asked);
    std::string why;
    const auto filled = fillCredential(*asked, why);
    ASSERT_TRUE(filled) << why;
    EXPECT_EQ(filled->username, "backup");
    EXPECT_EQ(filled->password, "s3cret");
}

// No console window for git, also when this program has one (a window
// program's git would otherwise pop one up).
TEST_F(WinGitProgram, GitShowsNoConsoleWindow) {
    const HANDLE streams[3] = {GetStdHandle(STD_INPUT_HANDLE), GetStdHandle(STD_OUTPUT_HANDLE),
                               GetStdHandle(STD_ERROR_HANDLE)};
    FreeConsole();
    const bool windowed = AllocConsole() && GetConsoleWindow() != nullptr;
    const Ran ran = runGit({"credential", "fill"}, kAsked);
    FreeConsole();
    SetStdHandle(STD_INPUT_HANDLE, streams[0]);
    SetStdHandle(STD_OUTPUT_HANDLE, streams[1]);
    SetStdHandle(STD_ERROR_HANDLE, streams[2]);
    ASSERT_TRUE(windowed) << "no console window to begin with";
    ASSERT_TRUE(ran.started) << ran.err;
    EXPECT_EQ(bytesOf(record(L"console")), "no console window");
}

TEST_F(WinGitProgram, AnExitStatusAndWhatGitSaidArriveAsTheyWere) {
    SetEnvironmentVariableW(L"QX84R_FAKE_GIT_EXIT", L"3");
    const Ran ran = runGit({"credential", "fill"}, kAsked);
    ASSERT_TRUE(ran.started) << ran.err;
    EXPECT_FALSE(ran.timedOut);
    EXPECT_EQ(ran.status, 3);
    EXPECT_EQ(ran.err, "fatal: told to fail\n");
    EXPECT_EQ(ran.out, "");
}

// git writes 4 MiB to each of its output and errors before it reads any of
// its 4 MiB of input: nothing waits on the other.
TEST_F(WinGitProgram, ALargeInputAndOutputAtOnceDoNotStopEachOther) {
    constexpr std::size_t kSize = 4 * 1024 * 1024;
    SetEnvironmentVariableW(L"QX84R_FAKE_GIT_MODE", L"flood");
    SetEnvironmentVariableW(L"QX84R_FAKE_GIT_FLOOD", std::to_wstring(kSize).c_str());
    std::string input;
    for (int i = 0; input.size() < kSize; ++i) input += "line " + std::to_string(i) + "\n";
    const Ran ran = runGit({"credential", "fill"}, input);
    ASSERT_TRUE(ran.started) << ran.err;
    EXPECT_FALSE(ran.timedOut);
    EXPECT_EQ(ran.status, 0);
    EXPECT_EQ(ran.out.size(), kSize);
    EXPECT_EQ(ran.err.size(), kSize);
    EXPECT_TRUE(bytesOf(record(L"stdin")) == input);
}

// A helper that never answers (one waiting on a keyring's unlock dialog):
// git and the helper are ended at the bound, and the run says so.
TEST_F(WinGitProgram, AHangingHelperIsEndedWithGitAtTheBoundAndSaidSo) {
    SetEnvironmentVariableW(L"QX84R_FAKE_GIT_MODE", L"hang");
    const Ran ran = runGit({"credential", "fill"}, kAsked, 3s);
    EXPECT_TRUE(ran.started) << ran.err;
    EXPECT_TRUE(ran.timedOut);
    EXPECT_EQ(ran.status, -1);
    EXPECT_EQ(firstLine(ran.err), "git did not answer within 3 s") << ran.err;
    const std::string gitPid = bytesOf(record(L"git.pid"));
    const std::string helperPid = bytesOf(record(L"helper.pid"));
    ASSERT_FALSE(gitPid.empty());
    ASSERT_FALSE(helperPid.empty()) << "git started no helper";
    EXPECT_TRUE(endsSoon(DWORD(std::stoul(gitPid)))) << "git still runs";
    EXPECT_TRUE(endsSoon(DWORD(std::stoul(helperPid)))) << "the helper still runs";

    SCOPED_TRACE("through fillCredential");
    const auto asked = credentialFor("https://git.example.org/halls/hall2.git");
    ASSERT_TRUE(asked);
    std::string why;
    EXPECT_FALSE(fillCredential(*asked, why, {}, 3s));
    EXPECT_EQ(why,
              "could not get a credential: git credential fill was ended, as git did not answer "
              "within 3 s (a credential helper may be waiting for a keyring to be unlocked)");
    EXPECT_TRUE(endsSoon(DWORD(std::stoul(bytesOf(record(L"helper.pid"))))));
}

// An answer is taken as soon as git has ended, also when a helper it left
// behind still holds its output and errors open.
TEST_F(WinGitProgram, AnAnswerIsTakenWhenGitEndsWhateverItLeftBehind) {
    SetEnvironmentVariableW(L"QX84R_FAKE_GIT_MODE", L"linger");
    const Ran ran = runGit({"credential", "fill"}, kAsked);
    const std::string helperPid = bytesOf(record(L"helper.pid"));
    ASSERT_FALSE(helperPid.empty()) << "git started no helper";
    HANDLE helper =
        OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, DWORD(std::stoul(helperPid)));
    ASSERT_NE(helper, nullptr);
    // It held the pipes all along.
    EXPECT_EQ(WaitForSingleObject(helper, 0), WAIT_TIMEOUT);
    TerminateProcess(helper, 1);
    CloseHandle(helper);
    ASSERT_TRUE(ran.started) << ran.err;
    EXPECT_FALSE(ran.timedOut) << ran.err;
    EXPECT_EQ(ran.status, 0);
    EXPECT_EQ(ran.out, "protocol=https\nhost=git.example.org\nusername=backup\npassword=s3cret\n");
}

// git.exe only from a folder of PATH: not one beside this program nor in the
// current folder, not from a relative PATH entry; a folder in quotes or with
// a closing backslash is one.
TEST_F(WinGitProgram, GitIsFoundInTheFoldersOfPathOnly) {
    const fs::path bin = root_ / L"bin";
    fs::create_directories(root_ / L"empty");
    for (const fs::path& folder : {thisProgramsFolder(), root_})
        fs::copy_file(thisProgramsFolder() / L"win_fake_git.exe", folder / L"git.exe",
                      fs::copy_options::overwrite_existing);
    fs::current_path(root_);
    struct Case {
        const char* what;
        std::wstring path;
        bool found;
    };
    const std::wstring system = saved(L"PATH");
    const Case cases[] = {
        {"a folder without git.exe, and git.exe beside this program and in the current folder",
         (root_ / L"empty").wstring() + L";" + system, false},
        {"a relative entry", L"bin;" + system, false},
        {"an empty entry and a folder in quotes", L";;\"" + bin.wstring() + L"\";" + system, true},
        {"a folder with a closing backslash", bin.wstring() + L"\\;" + system, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        setPath(c.path);
        const Ran ran = runGit({"credential", "fill"}, kAsked);
        EXPECT_EQ(ran.started, c.found) << ran.err;
        if (!c.found) {
            EXPECT_EQ(ran.err, "git could not be started: no git.exe in a folder of PATH");
        }
    }
    setPath((root_ / L"empty").wstring());
    const auto asked = credentialFor("https://git.example.org/halls/hall2.git");
    ASSERT_TRUE(asked);
    std::string why;
    EXPECT_FALSE(fillCredential(*asked, why));
    EXPECT_EQ(why,
              "could not get a credential: git could not be started: no git.exe in a folder of "
              "PATH (git runs the credential helpers)");
}

}  // namespace
