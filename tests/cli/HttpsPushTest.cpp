// qx84rctl backup --history DIR --push https://... against a real https git
// server: git's own `git http-backend` behind HTTP basic authentication and
// TLS (https_git_server.py beside this file, on a port of 127.0.0.1 that the
// system picks), with a throw-away CA and certificates made here by openssl.
// The user name and password come from a credential helper of a throw-away
// HOME's git configuration, which records what it was asked and told; the
// server logs every request; the git program reads what arrived.
#include "HttpsPushFixture.h"

using namespace qx84r::test::https;

TEST_F(HttpsPush, AGoodPushArrivesWithTheHelpersPasswordWhichTheHelpersAreToldWasTaken) {
    for (int round = 1; round <= 3; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        if (round == 2) {
            // The helper named in the history's own configuration only.
            changeController();
            userConfig({"--unset", "credential.helper"});
            historyConfig({"credential.helper", helperPath()});
        }
        QFile::remove(helperLog());
        const int before = static_cast<int>(server_->requests().size());
        const CtlRun r = backup(url_);
        ASSERT_TRUE(r.finished);
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
        EXPECT_TRUE(r.err.isEmpty()) << r.err.toStdString();
        ASSERT_FALSE(mainTip().empty());
        // Arrived: git reads the server's main as the history's, whole.
        EXPECT_EQ(commitOf(central_, "main"), mainTip());
        EXPECT_EQ(gitOut(central_, {"show", "main:a.txt"}), fileBytes(history() + "/a.txt"));
        EXPECT_EQ(runProgram("git", {"-C", central_, "fsck", "--strict", "--no-dangling"}).exitCode,
                  0);
        EXPECT_EQ(outLines(r.out).back(), "push: refs/heads/main of " + url_.toStdString() +
                                              (round == 3 ? " already is " : " is now ") +
                                              mainTip().substr(0, 7));
        EXPECT_EQ(pushSuccess(), 1);
        // The server asked for the login, and took the helper's.
        const QList<QByteArray> requests = server_->requests().mid(before);
        ASSERT_GE(requests.size(), 2);
        EXPECT_EQ(requests[0], "GET /central.git/info/refs?service=git-receive-pack 401");
        EXPECT_EQ(requests[1], "GET /central.git/info/refs?service=git-receive-pack 200");
        EXPECT_EQ(requests.back(), round == 3
                                       ? "GET /central.git/info/refs?service=git-receive-pack 200"
                                       : "POST /central.git/git-receive-pack 200");
        EXPECT_EQ(helperActions(), (std::vector<std::string>{"get", "store"}));
        const QByteArray told = fileBytes(helperLog());
        EXPECT_TRUE(told.contains("action=get\nprotocol=https\nhost=127.0.0.1:" +
                                  QByteArray::number(server_->port()) + "\n"))
            << told.toStdString();
        EXPECT_TRUE(told.contains("username=backup\npassword=s3cret\n")) << told.toStdString();
    }
}

TEST_F(HttpsPush, ARefusedPasswordIsRejectedToTheHelpersAndTheCommitStands) {
    helper("not-the-password");
    const CtlRun r = backup(url_);
    expectFailedPush(r, couldNotReach() + ": ",
                     "the server refused the user name and password of git's credential helpers");
    EXPECT_EQ(helperActions(), (std::vector<std::string>{"get", "erase"}));
    EXPECT_TRUE(fileBytes(helperLog()).contains("password=not-the-password"));
    EXPECT_EQ(commitOf(central_, "main"), "") << "nothing arrived";
    for (const QByteArray& request : server_->requests()) {
        EXPECT_TRUE(request.endsWith(" 401")) << request.toStdString();
    }
}

TEST_F(HttpsPush, WithoutAHelperTheRunNeverWaitsOnAPrompt) {
    userConfig({"--unset", "credential.helper"});
    // Askpass programs, as a desktop session may name them: each records
    // that it was run, and answers at once (so a run that asks one ends).
    const QString askpass = path("askpass"), asked = path("askpass-ran");
    ASSERT_TRUE(writeFile(
        askpass, ("#!/bin/sh\necho \"$*\" >> '" + asked + "'\necho " + kUser + "\n").toUtf8()));
    ASSERT_TRUE(
        QFile::setPermissions(askpass, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    Terminal terminal;
    ASSERT_TRUE(terminal.ok());
    QByteArray shown;
    struct Case {
        const char* what;
        std::function<void()> prepare;
        bool onTerminal;
    };
    const std::vector<Case> cases = {
        {"no terminal", [] {}, false},
        {"a controlling terminal", [] {}, true},
        {"askpass programs named in the environment and the configuration",
         [&] {
             qputenv("GIT_ASKPASS", QFile::encodeName(askpass));
             qputenv("SSH_ASKPASS", QFile::encodeName(askpass));
             userConfig({"core.askPass", askpass});
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.prepare();
        shown.clear();
        const std::string slave = terminal.slave();
        // With a terminal: watched while the run goes on, and the run ended
        // at once should anything prompt on it.
        const auto watch = [&](QProcess& p) {
            const QDeadlineTimer deadline(100000);
            while (!deadline.hasExpired()) {
                pollfd f{terminal.fd(), POLLIN, 0};
                ::poll(&f, 1, 200);
                shown += terminal.shown();
                if (shown.contains("Username") || shown.contains("Password")) {
                    p.kill();
                    return;
                }
                // Ended (left for runCtl to collect)?
                siginfo_t info{};
                if (::waitid(P_PID, static_cast<id_t>(p.processId()), &info,
                             WEXITED | WNOHANG | WNOWAIT) == 0 &&
                    info.si_pid != 0)
                    return;
            }
        };
        const CtlRun r = c.onTerminal ? backup(url_, watch,
                                               [&slave] {
                                                   ::setsid();
                                                   // The first terminal a session leader opens
                                                   // becomes its controlling terminal.
                                                   ::open(slave.c_str(), O_RDWR);
                                               })
                                      : backup(url_);
        shown += terminal.shown();
        EXPECT_FALSE(shown.contains("Username") || shown.contains("Password"))
            << "prompted on the terminal: " << shown.toStdString();
        expectFailedPush(r, couldNotReach() + ": ",
                         "git credential fill gave no user name and password");
        EXPECT_FALSE(QFileInfo::exists(asked)) << "an askpass program was run";
        EXPECT_EQ(commitOf(central_, "main"), "");
    }
}

TEST_F(HttpsPush, ANonFastForwardIsKeptAndPushedOnceMainFollows) {
    {
        const CtlRun r = backup(url_);
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    }
    const std::string first = mainTip();
    // Another host's commit on the server's main.
    const QString clone = path("other-clone");
    gitOut(work_.path(), {"clone", "-q", "-b", "main", central_, clone});
    gitOut(clone, {"commit", "-q", "--allow-empty", "-m", "not from a backup"});
    gitOut(clone, {"push", "-q", "origin", "main"});
    const std::string stray = commitOf(clone, "main");
    changeController();
    {
        const CtlRun r = backup(url_);
        expectFailedPush(r,
                         "qx84rctl: push: " + url_.toStdString() + " did not take main (" +
                             mainTip().substr(0, 7) + ") as it is not a fast-forward",
                         "refs/heads/main there is at " + stray.substr(0, 7));
        EXPECT_EQ(commitOf(central_, "main"), stray) << "the server's branch is left";
        EXPECT_EQ(commitOf(history(), "main~1"), first);
    }
    gitOut(history(), {"pull", "-q", "--no-rebase", "--no-edit", central_, "main"});
    const std::string merged = mainTip();
    const CtlRun r = backup(url_);
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(outLines(r.out).back(),
              "push: refs/heads/main of " + url_.toStdString() + " is now " + merged.substr(0, 7));
    EXPECT_EQ(commitOf(central_, "main"), merged);
    EXPECT_EQ(pushSuccess(), 1);
}

TEST_F(HttpsPush, AServerThatAnswersWithoutTakingTheBranchIsNotTakenAsPushed) {
    struct Case {
        const char* what;
        QString report;  // the server's own answer to the push; none: git's
        bool declineHook;
        std::string start;
        std::string holds;
    };
    const std::string push = "qx84rctl: push: ";
    const std::vector<Case> cases = {
        {"git's report of a pre-receive hook that declines",
         {},
         true,
         push + "https://",
         "refused refs/heads/main: pre-receive hook declined"},
        {"a report that names no branch", "no-ref", false, push + "https://",
         "did not say whether it took refs/heads/main"},
        {"a report that names another branch", "other-ref", false,
         push + "could not push to https://", "report-status"},
        {"a report that the pack was not unpacked", "unpack-error", false,
         push + "could not push to https://", "unpack"},
        {"a page in place of a report", "not-git", false, push + "could not push to https://", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString hook = central_ + "/hooks/pre-receive";
        QFile::remove(hook);
        if (c.declineHook) {
            ASSERT_TRUE(writeFile(hook, "#!/bin/sh\necho 'no backups today' >&2\nexit 1\n"));
            ASSERT_TRUE(QFile::setPermissions(
                hook, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        }
        serve(pki_.pem("server"), pki_.key("server"), c.report);
        QFile::remove(path("server.log"));
        const CtlRun r = backup(url_);
        expectFailedPush(r, c.start, c.holds);
        EXPECT_TRUE(server_->requests().contains("POST /central.git/git-receive-pack 200"))
            << "the server answered the push with 200";
        EXPECT_EQ(commitOf(central_, "main"), "");
    }
}
