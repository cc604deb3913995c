// The git program run without a shell: git ARGS with `input` on its
// standard input, its output and errors collected (for git's credential
// helpers, which libgit2 has none of). Platform code: GitProgram_posix.cpp,
// GitProgram_win.cpp.
#pragma once

#include <string>
#include <vector>

namespace qx84r::history {

struct Ran {
    // false when git could not be started; `err` says why
    bool started = false;
    int status = -1;  // the exit status, -1 for a signal
    std::string out;
    std::string err;
};

// GIT_TERMINAL_PROMPT=0 and an empty GIT_ASKPASS in its environment: an
// unattended run never waits on a prompt, on the terminal or in a window.
Ran runGit(const std::vector<std::string>& args, const std::string& input);

}  // namespace qx84r::history
