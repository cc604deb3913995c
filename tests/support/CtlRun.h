// Running the built qx84rctl from a test, and (from SampleTable.h) the
// parameter tables to feed it.
// Header-only; a test target that includes it defines QX84RCTL_PATH.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <QByteArray>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "SampleTable.h"
#include "table/ChannelTable.h"

namespace qx84r::test {

// A test's text as the QString that arguments and paths take.
inline QString q(const std::string& s) {
    return QString::fromStdString(s);
}

// Standard output's lines, without the empty one after the last line end.
inline std::vector<std::string> outLines(const QByteArray& out) {
    std::vector<std::string> lines;
    for (const QByteArray& line : out.split('\n')) lines.push_back(line.toStdString());
    if (!lines.empty() && lines.back().empty()) lines.pop_back();
    return lines;
}

// From the ctest environment (QX84R_BIN_DIR), else where the build put it.
inline QString ctlPath() {
    if (const char* dir = std::getenv("QX84R_BIN_DIR"); dir != nullptr && *dir != '\0')
        return QString::fromLocal8Bit(dir) + QStringLiteral("/qx84rctl");
    return QStringLiteral(QX84RCTL_PATH);
}

struct CtlRun {
    bool finished = false;  // false: still running at the bound, then killed
    bool crashed = false;   // ended on a signal
    int exitCode = -1;
    QByteArray out;
    QByteArray err;

    // The lines on stderr, for "one clear line" checks.
    QList<QByteArray> errLines() const {
        QList<QByteArray> lines = err.split('\n');
        if (!lines.isEmpty() && lines.back().isEmpty()) lines.pop_back();
        return lines;
    }
};

// Runs qx84rctl to its end; a run still going after `bound` is killed and
// shows as finished == false. `whileRunning` is called once the process has
// started; standard output goes to `stdoutFile` when set.
// As root, `unprivileged` runs it as the user "nobody" (through setpriv), so
// that file and port permissions apply to it. `inChild` runs in the child
// just before the program starts (e.g. to close a standard stream).
inline CtlRun runCtl(const QStringList& args, std::chrono::milliseconds bound,
                     const std::function<void(QProcess&)>& whileRunning = {},
                     const QString& stdoutFile = {}, bool unprivileged = false,
                     const std::function<void()>& inChild = {}) {
    QProcess p;
    if (inChild) p.setChildProcessModifier(inChild);
    if (unprivileged && ::geteuid() == 0) {
        p.setProgram(QStringLiteral("setpriv"));
        p.setArguments(QStringList{QStringLiteral("--reuid=nobody"),
                                   QStringLiteral("--regid=nogroup"),
                                   QStringLiteral("--clear-groups"), ctlPath()}
                       << args);
    } else {
        p.setProgram(ctlPath());
        p.setArguments(args);
    }
    if (!stdoutFile.isEmpty()) p.setStandardOutputFile(stdoutFile);
    p.start();
    CtlRun r;
    if (!p.waitForStarted(10000)) {
        ADD_FAILURE() << "qx84rctl did not start: " << p.errorString().toStdString();
        return r;
    }
    if (whileRunning) whileRunning(p);
    r.finished = p.waitForFinished(static_cast<int>(bound.count()));
    if (!r.finished) {
        p.kill();
        p.waitForFinished(5000);
    }
    r.crashed = p.exitStatus() != QProcess::NormalExit;
    r.exitCode = r.crashed ? -1 : p.exitCode();
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

// The bound of ctl(): long enough for a whole read, a backup of several
// controllers or a sheet on a loaded machine; only a hang gets there.
inline constexpr std::chrono::milliseconds kCtlBound = std::chrono::seconds(90);

// runCtl() within kCtlBound (or `bound`), `whileRunning` called once it started.
inline CtlRun ctl(const QStringList& args, std::chrono::milliseconds bound = kCtlBound,
                  const std::function<void(QProcess&)>& whileRunning = {}) {
    return runCtl(args, bound, whileRunning);
}
inline CtlRun ctl(const QStringList& args, const std::function<void(QProcess&)>& whileRunning) {
    return runCtl(args, kCtlBound, whileRunning);
}

// Whether runCtl(..., unprivileged = true) can start the tool: always when
// not root; as root only when "nobody" may reach and run the built binary
// (a build inside a private folder cannot be).
inline bool canRunUnprivileged() {
    if (::geteuid() != 0) return true;
    const CtlRun r = runCtl({QStringLiteral("--version")}, std::chrono::seconds(20), {}, {}, true);
    return r.finished && r.exitCode == 0;
}

}  // namespace qx84r::test
