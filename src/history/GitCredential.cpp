/*
 * Turns an http(s) remote URL into the fields of git's credential protocol and exchanges them with
 * the git program. credentialFor splits the URL, fillCredential sends the result without a
 * password and merges git's answer into a copy, and approveCredential or rejectCredential sends a
 * credential back with its password. No state is kept between calls, so the caller carries the
 * GitCredential from one step to the next.
 */
#include "history/GitCredential.h"

#include <vector>

#include "history/GitProgram.h"

namespace qx84r::history {

namespace {

// A field git credential takes: no line end and no NUL in it.
bool plainField(const std::string& value) {
    // The length 3 is needed: without it the string would end at the NUL, and NUL would not be
    // searched for.
    return value.find_first_of(std::string("\n\r\0", 3)) == std::string::npos;
}

// One key=value line per field, with empty optional fields left out; the blank line at the end
// closes the description.
std::string fieldsText(const GitCredential& c, bool withPassword) {
    std::string text = "protocol=" + c.protocol + "\nhost=" + c.host + "\n";
    if (!c.path.empty()) text += "path=" + c.path + "\n";
    if (!c.username.empty()) text += "username=" + c.username + "\n";
    if (withPassword && !c.password.empty()) text += "password=" + c.password + "\n";
    return text + "\n";
}

std::string firstLine(const std::string& text) {
    const std::size_t end = text.find('\n');
    return end == std::string::npos ? text : text.substr(0, end);
}

// git credential ACTION, in `dir` when given.
Ran credential(const char* action, const std::string& dir, const std::string& input,
               std::chrono::milliseconds bound = kGitBound) {
    std::vector<std::string> args;
    // -C is an option of git itself, so it has to stand before the subcommand.
    if (!dir.empty()) args = {"-C", dir};
    args.insert(args.end(), {"credential", action});
    return runGit(args, input, bound);
}

}  // namespace

std::optional<GitCredential> credentialFor(const std::string& url) {
    GitCredential c;
    const std::size_t scheme = url.find("://");
    if (scheme == std::string::npos) return std::nullopt;
    c.protocol = url.substr(0, scheme);
    if (c.protocol != "https" && c.protocol != "http") return std::nullopt;
    std::string rest = url.substr(scheme + 3);
    const std::size_t slash = rest.find('/');
    std::string authority = rest.substr(0, slash);
    if (slash != std::string::npos) c.path = rest.substr(slash + 1);
    if (const std::size_t at = authority.rfind('@'); at != std::string::npos) {
        c.username = authority.substr(0, authority.find(':') < at ? authority.find(':') : at);
        authority = authority.substr(at + 1);
    }
    c.host = authority;
    if (c.host.empty()) return std::nullopt;
    return c;
}

std::optional<GitCredential> fillCredential(const GitCredential& asked, std::string& why,
                                            const std::string& dir,
                                            std::chrono::milliseconds bound) {
    // Each field is one line of the request, so a line end inside a value would start another
    // field.
    if (!plainField(asked.host) || !plainField(asked.path) || !plainField(asked.username)) {
        why = "the URL holds a line end";
        return std::nullopt;
    }
    const Ran ran = credential("fill", dir, fieldsText(asked, false), bound);
    // started and timedOut are looked at before status, which is -1 in both cases and would give
    // the wrong reason.
    if (!ran.started) {
        why = "could not get a credential: " + ran.err + " (git runs the credential helpers)";
        return std::nullopt;
    }
    if (ran.timedOut) {
        // The runner puts its timeout text on the first line of err and git's own output after it.
        why = "could not get a credential: git credential fill was ended, as " +
              firstLine(ran.err) +
              " (a credential helper may be waiting for a keyring to be unlocked)";
        return std::nullopt;
    }
    if (ran.status != 0) {
        const std::string said = firstLine(ran.err);
        why = "git credential fill gave no user name and password" +
              (said.empty() ? std::string() : " (" + said + ")") +
              "; set up a credential helper for the qx84r user (git config --global "
              "credential.helper store)";
        return std::nullopt;
    }
    // Starting from the request keeps the URL's user name when the answer has none; only user name
    // and password are taken from the answer.
    GitCredential got = asked;
    std::size_t start = 0;
    while (start < ran.out.size()) {
        std::size_t end = ran.out.find('\n', start);
        if (end == std::string::npos) end = ran.out.size();
        const std::string line = ran.out.substr(start, end - start);
        start = end + 1;
        // Split at the first "=", so "password=a=b" gives the password "a=b".
        const std::size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        const std::string key = line.substr(0, eq), value = line.substr(eq + 1);
        if (key == "username") got.username = value;
        if (key == "password") got.password = value;
    }
    // An exit status of 0 does not prove that both values came.
    if (got.username.empty() || got.password.empty()) {
        why = "git's credential helpers gave no user name and password for " + asked.host;
        return std::nullopt;
    }
    return got;
}

// The result of the run is dropped, but the call still waits for git, up to kGitBound.
void approveCredential(const GitCredential& used, const std::string& dir) {
    credential("approve", dir, fieldsText(used, true));
}

void rejectCredential(const GitCredential& used, const std::string& dir) {
    credential("reject", dir, fieldsText(used, true));
}

}  // namespace qx84r::history
