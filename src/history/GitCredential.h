// git's credential helpers for an https remote, through the git program
// (`git credential fill|approve|reject`): libgit2 has none of its own. The
// program runs without a shell, with the fields on its standard input and
// GIT_TERMINAL_PROMPT=0 (an unattended backup never waits on a prompt).
// Plain C++; the program is run by GitProgram, within its bound.
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "history/GitProgram.h"

namespace qx84r::history {

// The fields git credential exchanges.
struct GitCredential {
    std::string protocol;  // "https"
    std::string host;      // "git.example.org" or "git.example.org:8443"
    std::string path;      // "halls/hall2.git", without the leading slash
    std::string username;  // from the URL, or what fill gave
    std::string password;
};

// The fields of an http(s) URL (user name included, when it has one);
// nullopt for another URL.
std::optional<GitCredential> credentialFor(const std::string& url);

// Asks git's helpers for a user name and password, with the configuration
// git has in the repository `dir` (its own, the user's and the system's;
// without `dir`, in the current folder). nullopt with `why` set when git
// cannot be run, ends with an error, gives no password, or has not answered
// within `bound` ("could not get a credential: git credential fill was
// ended, as git did not answer within 30 s …").
std::optional<GitCredential> fillCredential(const GitCredential& asked, std::string& why,
                                            const std::string& dir = {},
                                            std::chrono::milliseconds bound = kGitBound);

// Tells the helpers that a credential was taken (approve) or refused
// (reject); failures of the helpers are not told.
void approveCredential(const GitCredential& used, const std::string& dir = {});
void rejectCredential(const GitCredential& used, const std::string& dir = {});

}  // namespace qx84r::history
