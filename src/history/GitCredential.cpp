#include "history/GitCredential.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

extern char** environ;

namespace qx84r::history {

namespace {

// A field git credential takes: no line end and no NUL in it.
bool plainField(const std::string& value) {
    return value.find_first_of(std::string("\n\r\0", 3)) == std::string::npos;
}

std::string fieldsText(const GitCredential& c, bool withPassword) {
    std::string text = "protocol=" + c.protocol + "\nhost=" + c.host + "\n";
    if (!c.path.empty()) text += "path=" + c.path + "\n";
    if (!c.username.empty()) text += "username=" + c.username + "\n";
    if (withPassword && !c.password.empty()) text += "password=" + c.password + "\n";
    return text + "\n";
}

struct Ran {
    bool started = false;
    int status = -1;  // the exit status, -1 for a signal
    std::string out;
    std::string err;
};

void closeBoth(int fds[2]) {
    for (int i = 0; i < 2; ++i)
        if (fds[i] >= 0) ::close(fds[i]);
}

// git ARGS with `input` on its standard input, its output collected.
Ran runGit(const std::vector<std::string>& args, const std::string& input) {
    Ran ran;
    int in[2] = {-1, -1}, out[2] = {-1, -1}, err[2] = {-1, -1};
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0 ||
        ::pipe2(err, O_CLOEXEC) != 0) {
        closeBoth(in);
        closeBoth(out);
        closeBoth(err);
        ran.err = std::strerror(errno);
        return ran;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e)
        if (std::strncmp(*e, "GIT_TERMINAL_PROMPT=", 20) != 0) env.emplace_back(*e);
    env.emplace_back("GIT_TERMINAL_PROMPT=0");
    std::vector<char*> envp, argv;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> words{"git"};
    words.insert(words.end(), args.begin(), args.end());
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int rc = ::posix_spawnp(&pid, "git", &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    ::close(err[1]);
    if (rc != 0) {
        ::close(in[1]);
        ::close(out[0]);
        ::close(err[0]);
        ran.err = std::strerror(rc);
        return ran;
    }
    ran.started = true;
    // A helper that stops reading must not stop this program.
    struct sigaction ignore {
    }, old{};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGPIPE, &ignore, &old);
    std::size_t written = 0;
    pollfd fds[3] = {{in[1], POLLOUT, 0}, {out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    int open = 3;
    while (open > 0) {
        if (::poll(fds, 3, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (fds[0].fd >= 0 && fds[0].revents != 0) {
            const ssize_t n = ::write(in[1], input.data() + written, input.size() - written);
            if (n > 0) written += static_cast<std::size_t>(n);
            if (n < 0 || written == input.size()) {
                ::close(in[1]);
                fds[0].fd = -1;
                --open;
            }
        }
        for (int i = 1; i < 3; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            char buffer[4096];
            const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                (i == 1 ? ran.out : ran.err).append(buffer, static_cast<std::size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                ::close(fds[i].fd);
                fds[i].fd = -1;
                --open;
            }
        }
    }
    for (const pollfd& f : fds)
        if (f.fd >= 0) ::close(f.fd);
    ::sigaction(SIGPIPE, &old, nullptr);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    ran.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return ran;
}

std::string firstLine(const std::string& text) {
    const std::size_t end = text.find('\n');
    return end == std::string::npos ? text : text.substr(0, end);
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

std::optional<GitCredential> fillCredential(const GitCredential& asked, std::string& why) {
    if (!plainField(asked.host) || !plainField(asked.path) || !plainField(asked.username)) {
        why = "the URL holds a line end";
        return std::nullopt;
    }
    const Ran ran = runGit({"credential", "fill"}, fieldsText(asked, false));
    if (!ran.started) {
        why = "the git program, which runs git's credential helpers, could not be started (" +
              ran.err + ")";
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
    GitCredential got = asked;
    std::size_t start = 0;
    while (start < ran.out.size()) {
        std::size_t end = ran.out.find('\n', start);
        if (end == std::string::npos) end = ran.out.size();
        const std::string line = ran.out.substr(start, end - start);
        start = end + 1;
        const std::size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        const std::string key = line.substr(0, eq), value = line.substr(eq + 1);
        if (key == "username") got.username = value;
        if (key == "password") got.password = value;
    }
    if (got.username.empty() || got.password.empty()) {
        why = "git's credential helpers gave no user name and password for " + asked.host;
        return std::nullopt;
    }
    return got;
}

void approveCredential(const GitCredential& used) {
    runGit({"credential", "approve"}, fieldsText(used, true));
}

void rejectCredential(const GitCredential& used) {
    runGit({"credential", "reject"}, fieldsText(used, true));
}

}  // namespace qx84r::history
