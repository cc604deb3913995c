// The git program run without a shell: git ARGS with `input` on its
// standard input, its output and errors collected (for git's credential
// helpers, which libgit2 has none of). Platform code: GitProgram_posix.cpp,
// GitProgram_win.cpp.
#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace qx84r::history {

struct Ran {
    // false when git could not be started; `err` says why ("git could not be
    // started: …")
    bool started = false;
    // true when git had not ended within the bound and was ended; `err` then
    // begins with "git did not answer within 30 s"
    bool timedOut = false;
    int status = -1;  // the exit status, -1 for a signal or when it was ended
    std::string out;
    std::string err;
};

// How long one run of git may take: a credential helper that never answers
// (one waiting on a keyring's unlock dialog) must not hang an unattended
// backup.
inline constexpr std::chrono::milliseconds kGitBound{30'000};

// GIT_TERMINAL_PROMPT=0 and an empty GIT_ASKPASS in its environment: an
// unattended run never waits on a prompt, on the terminal or in a window. Once `bound` has passed,
// git and what it started are ended (POSIX: git runs in a process group of its own, which gets
// SIGTERM, then SIGKILL; Windows: in a job object, terminated) and the Ran says so. An answer is
// taken as soon as git has ended, also when a helper it left behind still holds its output open. On
// Windows git is git.exe in a folder of PATH (not one beside this program, nor in the current
// folder).
Ran runGit(const std::vector<std::string>& args, const std::string& input,
           std::chrono::milliseconds bound = kGitBound);

// "git did not answer within 30 s": the first line of a Ran's `err` when it
// timed out.
std::string gitTimedOutText(std::chrono::milliseconds bound);

// The command line of a Windows program that gets `words` as its argv (argv[0]
// first), as CommandLineToArgvW and the C runtime read one: argv[0] in
// quotes as it is (a program path holds no quote), each other word as it is
// when it has no space, tab or quote and is not empty, else in quotes, with
// the backslashes before a quote (and before the closing one) doubled and
// the quote escaped. UTF-8 in and out: every character the rules name is
// ASCII. Plain text, so tested everywhere; used by GitProgram_win.cpp.
std::string windowsCommandLine(const std::vector<std::string>& words);

}  // namespace qx84r::history
