// The git program as the tests run it: without the user's or the system's
// configuration, as author and committer "t <t@h>" (at `date`, when given),
// and with the built qx84rctl first on PATH (for the history's textconv
// "qx84rctl show"); run to its end, or a failure of the test.
#pragma once

#include <gtest/gtest.h>

#include <QByteArray>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <string>

#include "CtlRun.h"

namespace qx84r::test {

struct ProgramRun {
    int exitCode = -1;  // -1 when it did not run to its end or ended on a signal
    QByteArray out;
    QByteArray err;
};

// `program` ARGS (git, or another program of the tests: ssh-keygen, git-daemon).
inline ProgramRun runProgram(const QString& program, const QStringList& args,
                             const QByteArray& date = {}) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("GIT_CONFIG_NOSYSTEM"), QStringLiteral("1"));
    env.insert(QStringLiteral("GIT_CONFIG_GLOBAL"), QStringLiteral("/dev/null"));
    for (const char* who : {"AUTHOR", "COMMITTER"}) {
        env.insert(QStringLiteral("GIT_%1_NAME").arg(QLatin1String(who)), QStringLiteral("t"));
        env.insert(QStringLiteral("GIT_%1_EMAIL").arg(QLatin1String(who)), QStringLiteral("t@h"));
        if (!date.isEmpty())
            env.insert(QStringLiteral("GIT_%1_DATE").arg(QLatin1String(who)),
                       QString::fromLatin1(date));
    }
    env.insert(QStringLiteral("PATH"), QFileInfo(ctlPath()).absolutePath() + QLatin1Char(':') +
                                           env.value(QStringLiteral("PATH")));
    p.setProcessEnvironment(env);
    p.start(program, args);
    ProgramRun r;
    if (!p.waitForStarted(10000)) {
        ADD_FAILURE() << program.toStdString()
                      << " did not start: " << p.errorString().toStdString();
        return r;
    }
    if (!p.waitForFinished(60000)) {
        p.kill();
        p.waitForFinished(5000);
        ADD_FAILURE() << program.toStdString() << " " << args.join(' ').toStdString()
                      << " did not end within 60 s";
        return r;
    }
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

// git -C DIR ARGS.
inline ProgramRun git(const QString& dir, const QStringList& args, const QByteArray& date = {}) {
    return runProgram(QStringLiteral("git"), QStringList{QStringLiteral("-C"), dir} + args, date);
}

// Its standard output, where it must succeed.
inline QByteArray gitOut(const QString& dir, const QStringList& args) {
    const ProgramRun r = git(dir, args);
    EXPECT_EQ(r.exitCode, 0) << "git " << args.join(' ').toStdString() << ": "
                             << r.err.toStdString();
    return r.out;
}

// The commit `ref` names in the repository at `dir`, or "" when it names none.
inline std::string commitOf(const QString& dir, const QString& ref) {
    const ProgramRun r = git(dir, {QStringLiteral("rev-parse"), QStringLiteral("--verify"),
                                   QStringLiteral("-q"), ref + QStringLiteral("^{commit}")});
    return r.exitCode == 0 ? r.out.trimmed().toStdString() : std::string();
}

}  // namespace qx84r::test
