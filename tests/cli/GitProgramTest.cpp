// The git program as backup --push runs it for git's credential helpers:
// the real git, with helpers set in a scratch HOME's git configuration that
// answer, never answer, ignore SIGTERM or leave a process holding git's
// errors behind; every run ends within its bound and says how it ended.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include "WindowsCommandLineCases.h"
#include "history/GitCredential.h"
#include "history/GitProgram.h"
#include "link/Deadline.h"

using namespace qx84r::history;
using namespace std::chrono_literals;

namespace {

std::string slurp(const std::string& path) {
    std::ifstream in(path);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
}

std::string firstLine(const std::string& text) {
    return text.substr(0, text.find('\n'));
}

// True while `pid` is a process that has not ended (a zombie has).
bool alive(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string all;
    if (!std::getline(stat, all)) return false;
    const std::size_t close = all.rfind(')');
    return close != std::string::npos && close + 2 < all.size() && all[close + 2] != 'Z';
}

// Waits until `pid` has ended, at most 10 s.
bool endsSoon(pid_t pid) {
    const qx84r::Deadline deadline = qx84r::Deadline::in(10s);
    while (alive(pid)) {
        if (deadline.expired()) return false;
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

const char* const kSaved[] = {"HOME", "PATH", "GIT_TERMINAL_PROMPT", "GIT_CONFIG_NOSYSTEM",
                              "GIT_CONFIG_GLOBAL"};

class GitProgram : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/git-program-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir_ = pattern;
        for (const char* name : kSaved) {
            const char* value = ::getenv(name);
            saved_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
        }
        // The helpers of a scratch HOME only.
        ::setenv("HOME", dir_.c_str(), 1);
        ::setenv("GIT_CONFIG_NOSYSTEM", "1", 1);
        ::unsetenv("GIT_CONFIG_GLOBAL");
    }
    void TearDown() override {
        for (const auto& [name, value] : saved_)
            value ? ::setenv(name.c_str(), value->c_str(), 1) : ::unsetenv(name.c_str());
        // The processes a case left behind, or a failing case did.
        std::istringstream pids(slurp(dir_ + "/left.pids"));
        for (pid_t pid = 0; pids >> pid;) ::kill(pid, SIGKILL);
        std::system(("rm -rf '" + dir_ + "'").c_str());
    }

    // credential.helper in HOME's .gitconfig: a script whose `get` runs `body`
    // after writing its process id to DIR/helper.pid.
    void helper(const std::string& body) {
        const std::string script = dir_ + "/helper";
        std::ofstream(script) << "#!/bin/sh\n[ \"$1\" = get ] || exit 0\necho $$ > '" << dir_
                              << "/helper.pid'\n"
                              << body << "\n";
        ::chmod(script.c_str(), 0755);
        std::ofstream(dir_ + "/.gitconfig") << "[credential]\n\thelper = " << script << "\n";
    }

    // The helper's process id, written down for TearDown too; 0 when it
    // was never asked.
    pid_t helperPid() {
        const std::string pid = slurp(dir_ + "/helper.pid");
        ::unlink((dir_ + "/helper.pid").c_str());
        if (pid.empty()) return 0;
        std::ofstream(dir_ + "/left.pids", std::ios::app) << pid;
        return static_cast<pid_t>(std::stoi(pid));
    }

    std::string dir_;
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

const std::string kAsked = "protocol=https\nhost=git.example.org\n\n";

TEST_F(GitProgram, AHelperThatNeverAnswersIsEndedAtTheBoundWithGitAndTheRunSaysSo) {
    struct Case {
        const char* what;
        const char* body;
    };
    const Case cases[] = {
        {"a helper that waits", "exec sleep 1000"},
        {"a helper that ignores SIGTERM", "trap '' TERM\nexec sleep 1000"},
        {"a helper that a terminal would stop", "kill -STOP $$\nexec sleep 1000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        helper(c.body);
        // Long enough for git to have started the helper on a loaded machine.
        const Ran ran = runGit({"credential", "fill"}, kAsked, 2s);
        EXPECT_TRUE(ran.started) << ran.err;
        EXPECT_TRUE(ran.timedOut);
        EXPECT_EQ(ran.status, -1);
        EXPECT_EQ(firstLine(ran.err), "git did not answer within 2 s") << ran.err;
        EXPECT_EQ(ran.out, "");
        // The helper git started was ended with it.
        const pid_t pid = helperPid();
        ASSERT_GT(pid, 0) << "the helper was never asked";
        EXPECT_TRUE(endsSoon(pid)) << "the helper " << pid << " still runs";
    }
}

TEST_F(GitProgram, TheCredentialThatCouldNotBeHadSaysWhy) {
    const auto asked = credentialFor("https://git.example.org/halls/hall2.git");
    ASSERT_TRUE(asked);
    std::string why;
    {
        SCOPED_TRACE("a helper that never answers");
        helper("exec sleep 1000");
        EXPECT_FALSE(fillCredential(*asked, why, {}, 2s));
        EXPECT_EQ(why,
                  "could not get a credential: git credential fill was ended, as git did not "
                  "answer within 2 s (a credential helper may be waiting for a keyring to be "
                  "unlocked)");
        const pid_t pid = helperPid();
        ASSERT_GT(pid, 0) << "the helper was never asked";
        EXPECT_TRUE(endsSoon(pid)) << "the helper " << pid << " still runs";
    }
    {
        SCOPED_TRACE("no git on PATH");
        ::mkdir((dir_ + "/empty").c_str(), 0755);
        ::setenv("PATH", (dir_ + "/empty").c_str(), 1);
        const Ran ran = runGit({"credential", "fill"}, kAsked);
        EXPECT_FALSE(ran.started);
        EXPECT_FALSE(ran.timedOut);
        EXPECT_EQ(ran.err, "git could not be started: No such file or directory");
        EXPECT_FALSE(fillCredential(*asked, why));
        EXPECT_EQ(why,
                  "could not get a credential: git could not be started: No such file or "
                  "directory (git runs the credential helpers)");
    }
}

// Ended within the bound is not the only way to end: a helper that answers
// and leaves a process holding git's errors open is an answer, taken as
// soon as git has ended.
TEST_F(GitProgram, AnAnswerIsTakenWhenGitEndsWhateverItLeftBehind) {
    struct Case {
        const char* what;
        const char* body;
    };
    const Case cases[] = {
        {"a helper that answers", "printf 'username=backup\\npassword=s3cret\\n'"},
        {"a helper that answers and leaves a process holding git's errors",
         "printf 'username=backup\\npassword=s3cret\\n'\nsleep 1000 >/dev/null </dev/null &\n"
         "echo $! >> '%DIR%/left.pids'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string body = c.body;
        if (const std::size_t at = body.find("%DIR%"); at != std::string::npos)
            body.replace(at, 5, dir_);
        helper(body);
        const Ran ran = runGit({"credential", "fill"}, kAsked);
        EXPECT_TRUE(ran.started) << ran.err;
        EXPECT_FALSE(ran.timedOut) << ran.err;
        EXPECT_EQ(ran.status, 0) << ran.err;
        EXPECT_NE(ran.out.find("username=backup\npassword=s3cret\n"), std::string::npos) << ran.out;
    }
    // The process left behind held the pipe all along: it still runs.
    pid_t left = 0;
    std::istringstream(slurp(dir_ + "/left.pids")) >> left;
    ASSERT_GT(left, 0);
    EXPECT_TRUE(alive(left));
}

// git reads all of a large input while its command writes all of it back on
// both streams: nothing waits on the other.
TEST_F(GitProgram, ALargeInputAndOutputAtOnceDoNotStopEachOther) {
    std::string input;
    for (int i = 0; input.size() < 4 * 1024 * 1024; ++i)
        input += "line " + std::to_string(i) + "\n";
    const Ran ran = runGit({"-c", "alias.both=!tee /dev/stderr", "both"}, input);
    ASSERT_TRUE(ran.started) << ran.err;
    EXPECT_FALSE(ran.timedOut);
    EXPECT_EQ(ran.status, 0);
    EXPECT_EQ(ran.out.size(), input.size());
    EXPECT_TRUE(ran.out == input);
    EXPECT_TRUE(ran.err == input);
}

TEST_F(GitProgram, GitTerminalPromptIsZeroWhateverTheEnvironmentSays) {
    ::setenv("GIT_TERMINAL_PROMPT", "1", 1);
    const Ran ran = runGit({"-c", "alias.prompt=!env", "prompt"}, "");
    ASSERT_TRUE(ran.started) << ran.err;
    std::istringstream lines(ran.out);
    std::string line, found;
    int count = 0;
    while (std::getline(lines, line))
        if (line.rfind("GIT_TERMINAL_PROMPT=", 0) == 0) {
            ++count;
            found = line;
        }
    EXPECT_EQ(count, 1) << ran.out;
    EXPECT_EQ(found, "GIT_TERMINAL_PROMPT=0");
}

// The Windows command line, whose reading back CommandLineToArgvW checks in
// the Windows tests.
TEST(WindowsCommandLine, EachHardWordStandsQuotedAsTheRulesWant) {
    for (const auto& c : qx84r::test::windowsCommandLineCases()) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(windowsCommandLine({"git", c.word}), "\"git\" " + c.onTheLine);
    }
    EXPECT_EQ(windowsCommandLine({R"(C:\Program Files\Git\cmd\git.exe)", "credential", "fill"}),
              R"("C:\Program Files\Git\cmd\git.exe" credential fill)");
    EXPECT_EQ(windowsCommandLine({"git", "", "a b", ""}), R"("git" "" "a b" "")");
}

}  // namespace
