#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "history/GitProgram.h"
#include "link/Deadline.h"

extern char** environ;

namespace qx84r::history {

namespace {

// After SIGTERM, how long git and its helpers have to end before SIGKILL.
constexpr std::chrono::milliseconds kGrace{2000};

void closeBoth(int fds[2]) {
    for (int i = 0; i < 2; ++i)
        if (fds[i] >= 0) ::close(fds[i]);
}

void closeFd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

// True once git has ended (left unreaped, so that its process group's number
// stays its own), false when `until` passed first. Through its pidfd; without
// one (a kernel before 5.3), by a look once `until` has passed.
bool endedBy(int pidfd, pid_t pid, const Deadline& until) {
    pollfd p{pidfd, POLLIN, 0};
    for (;;) {
        const int n = ::poll(&p, pidfd >= 0 ? 1 : 0, until.remainingMs());
        if (n > 0) return true;
        if (n < 0 && errno == EINTR) continue;
        if (n == 0 && !until.expired()) continue;
        siginfo_t info{};
        return ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
               info.si_pid == pid;
    }
}

}  // namespace

Ran runGit(const std::vector<std::string>& args, const std::string& input,
           std::chrono::milliseconds bound) {
    const Deadline deadline = Deadline::in(bound);
    Ran ran;
    int in[2] = {-1, -1}, out[2] = {-1, -1}, err[2] = {-1, -1};
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0 ||
        ::pipe2(err, O_CLOEXEC) != 0) {
        closeBoth(in);
        closeBoth(out);
        closeBoth(err);
        ran.err = std::string("git could not be started: ") + std::strerror(errno);
        return ran;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    // A process group of its own, so that git and the helpers it starts can
    // be ended together; no signal blocked, whatever this thread blocks.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK);
    posix_spawnattr_setpgroup(&attributes, 0);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    // No prompt on the terminal, and no askpass program (an empty
    // GIT_ASKPASS stands for core.askPass and SSH_ASKPASS too).
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e)
        if (std::strncmp(*e, "GIT_TERMINAL_PROMPT=", 20) != 0 &&
            std::strncmp(*e, "GIT_ASKPASS=", 12) != 0)
            env.emplace_back(*e);
    env.emplace_back("GIT_TERMINAL_PROMPT=0");
    env.emplace_back("GIT_ASKPASS=");
    std::vector<char*> envp, argv;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> words{"git"};
    words.insert(words.end(), args.begin(), args.end());
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int rc = ::posix_spawnp(&pid, "git", &actions, &attributes, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ::close(in[0]);
    ::close(out[1]);
    ::close(err[1]);
    if (rc != 0) {
        ::close(in[1]);
        ::close(out[0]);
        ::close(err[0]);
        ran.err = std::string("git could not be started: ") + std::strerror(rc);
        return ran;
    }
    ran.started = true;
    // Tells when git has ended (the system call itself: glibc 2.36's
    // <sys/pidfd.h> declares it without C linkage).
    int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    // Our ends of the pipes never block: a helper that writes much while
    // we still write is read meanwhile.
    for (int fd : {in[1], out[0], err[0]}) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    // A helper that stops reading must not stop this program.
    struct sigaction ignore {
    }, old{};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGPIPE, &ignore, &old);
    std::size_t written = 0;
    pollfd fds[4] = {
        {in[1], POLLOUT, 0}, {out[0], POLLIN, 0}, {err[0], POLLIN, 0}, {pidfd, POLLIN, 0}};
    if (input.empty()) closeFd(fds[0].fd);
    // Reads what is there now; false once the pipe has ended (or failed).
    const auto readFrom = [&](int i) {
        char buffer[4096];
        for (;;) {
            const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                (i == 1 ? ran.out : ran.err).append(buffer, static_cast<std::size_t>(n));
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
            return false;
        }
    };
    bool ended = false;  // git has ended: what it wrote is in the pipes
    while (fds[1].fd >= 0 || fds[2].fd >= 0) {
        const int n = ::poll(fds, 4, deadline.remainingMs());
        if (n < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (n == 0) {
            if (deadline.expired()) break;
            continue;
        }
        if (fds[0].fd >= 0 && fds[0].revents != 0) {
            const ssize_t w = ::write(fds[0].fd, input.data() + written, input.size() - written);
            if (w > 0) written += static_cast<std::size_t>(w);
            if ((w < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) ||
                written == input.size())
                closeFd(fds[0].fd);
        }
        for (int i = 1; i < 3; ++i)
            if (fds[i].fd >= 0 && fds[i].revents != 0 && !readFrom(i)) closeFd(fds[i].fd);
        if (fds[3].fd >= 0 && fds[3].revents != 0) {
            // Whatever else (a helper git left behind) still holds the pipes,
            // git's own output is all there.
            ended = true;
            for (int i = 1; i < 3; ++i)
                if (fds[i].fd >= 0) {
                    readFrom(i);
                    closeFd(fds[i].fd);
                }
        }
    }
    for (pollfd& f : fds)
        if (f.fd != pidfd) closeFd(f.fd);
    ::sigaction(SIGPIPE, &old, nullptr);
    if (!ended) {
        // Both pipes ended, or the deadline passed. Without a pidfd and
        // within the deadline, git is on its way out: waitpid waits for it.
        ended = pidfd >= 0 || deadline.expired() ? endedBy(pidfd, pid, deadline) : true;
    }
    if (!ended) {
        // Ended with what it started: SIGCONT for one that a terminal stopped.
        ran.timedOut = true;
        ::kill(-pid, SIGTERM);
        ::kill(-pid, SIGCONT);
        endedBy(pidfd, pid, Deadline::in(kGrace));
        const std::string said = ran.err;
        ran.err = gitTimedOutText(bound) + (said.empty() ? "" : "\n" + said);
    }
    // Helpers git left behind, and git itself when SIGTERM did not end it.
    if (ran.timedOut) ::kill(-pid, SIGKILL);
    closeFd(pidfd);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    ran.status = !ran.timedOut && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return ran;
}

}  // namespace qx84r::history
