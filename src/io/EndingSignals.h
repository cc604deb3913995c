// The signals whose default action would end the program (POSIX only), the
// one list both programs turn into a request to stop between two cells:
//
//   - the requests: SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2,
//     SIGALRM, SIGVTALRM, SIGPROF, SIGIO (SIGPOLL), SIGXCPU, SIGXFSZ,
//     SIGSTKFLT, SIGPWR and every realtime signal (SIGRTMIN to SIGRTMAX);
//     SIGXFSZ only when another process sends it: the one the system raises
//     when the program's own write passes the file size limit is dropped
//     (that write fails with EFBIG, which is told);
//   - the fault signals SIGILL, SIGTRAP, SIGABRT, SIGBUS, SIGFPE, SIGSEGV and
//     SIGSYS, but only when another process sends them (kill, sigqueue): the
//     program's own fault or abort() keeps its default action, since going
//     on after it is not safe. A fault signal that something else already
//     handles (a sanitizer, a test framework) is left to it.
//
// A signal that is ignored when the program arms the catch (nohup's SIGHUP,
// SIGINT of a job started with & by a shell without job control) stays
// ignored: no handler is ever put over an inherited ignore. SIGPIPE is not
// on the list: both programs ignore it, so a reader that goes away makes a
// write fail (EPIPE), which is told, and never ends the program.
#pragma once

#include <string>

namespace qx84r {

class EndingSignals {
public:
    // Catches the signals; each one that arrives is written as one byte, its
    // number (1 to 64), into a pipe whose read end is wakeFd(). Only one may
    // be armed at a time: a second one arms nothing.
    EndingSignals();
    // Gives back the actions found when armed, unless keepDropping() was called.
    ~EndingSignals();
    EndingSignals(const EndingSignals&) = delete;
    EndingSignals& operator=(const EndingSignals&) = delete;

    // False when nothing could be armed (no pipe, or another one is armed):
    // the signals then keep their actions.
    bool armed() const { return armed_; }

    // The read end of the pipe, non-blocking; -1 when not armed. The pipe
    // lives as long as the program (a handler on another thread may still
    // be writing when this object goes), so its number is never reused.
    int wakeFd() const;

    // Writes the byte 0 into the pipe: wakes a reader that waits on it.
    void wakeReader() const;

    // The program is on its way out after a request: from now on, and after
    // this object is gone, further requests are dropped and never end it.
    void keepDropping();

    // "SIGQUIT", "SIGRTMIN+3"; "signal N" for one not on the list.
    static std::string nameOf(int signo);

private:
    bool armed_ = false;
    bool dropping_ = false;
};

}  // namespace qx84r
