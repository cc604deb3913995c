// qx84rctl backup --history DIR --push https://... against a real https git
// server: git's own `git http-backend` behind HTTP basic authentication and
// TLS (https_git_server.py beside this file, on a port of 127.0.0.1 that the
// system picks), with a throw-away CA and certificates made here by openssl.
// The user name and password come from a credential helper of a throw-away
// HOME's git configuration, which records what it was asked and told; the
// server logs every request; the git program reads what arrived.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QByteArray>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "CtlRun.h"
#include "EnvSet.h"
#include "GitProgram.h"
#include "SimHarness.h"
#include "StrictMetrics.h"
#include "history/HistoryRepo.h"
#include "history/Push.h"
#include "io/ParameterFileIO.h"

using namespace qx84r;
using namespace std::chrono_literals;
using qx84r::test::commitOf;
using qx84r::test::CtlRun;
using qx84r::test::EnvSet;
using qx84r::test::gitOut;
using qx84r::test::outLines;
using qx84r::test::q;
using qx84r::test::runProgram;
using qx84r::test::sampleTable;
using qx84r::test::SimHarness;
using F = qx84r::ParameterField;

namespace {

QByteArray fileBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// openssl ARGS; "" when it succeeded, else what it said.
std::string openssl(const QStringList& args) {
    const qx84r::test::ProgramRun r = runProgram(QStringLiteral("openssl"), args);
    return r.exitCode == 0 ? std::string() : r.err.toStdString();
}

// Throw-away certificates in one folder: CAs, and server certificates that
// a CA signed (P-256 keys, valid for two days).
class Certificates {
public:
    explicit Certificates(const QString& dir) : dir_(dir) {}

    QString pem(const QString& name) const { return dir_ + "/" + name + ".pem"; }
    QString key(const QString& name) const { return dir_ + "/" + name + ".key"; }

    // A CA's certificate NAME.pem and key NAME.key; "" or why not.
    std::string makeCa(const QString& name) const {
        return openssl({"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                        "-nodes", "-keyout", key(name), "-out", pem(name), "-days", "2", "-subj",
                        "/CN=qx84r test " + name, "-addext", "basicConstraints=critical,CA:TRUE",
                        "-addext", "keyUsage=critical,keyCertSign,cRLSign"});
    }

    // A server certificate NAME.pem for `host` (its common name and its
    // DNS and IP names), signed by the CA `ca`; "" or why not.
    std::string makeServer(const QString& name, const QString& ca, const QString& host) const {
        const QString request = dir_ + "/" + name + ".csr", names = dir_ + "/" + name + ".ext";
        const bool numeric = !host.isEmpty() && host.front().isDigit();
        if (!writeFile(names, ("subjectAltName=DNS:" + host + (numeric ? ",IP:" + host : "") +
                               "\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n")
                                  .toUtf8()))
            return "could not write " + names.toStdString();
        std::string why =
            openssl({"req", "-new", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                     "-nodes", "-keyout", key(name), "-out", request, "-subj", "/CN=" + host});
        if (!why.empty()) return why;
        return openssl({"x509", "-req", "-in", request, "-CA", pem(ca), "-CAkey", key(ca),
                        "-CAcreateserial", "-days", "2", "-out", pem(name), "-extfile", names});
    }

private:
    QString dir_;
};

// The https git server of https_git_server.py, serving the bare
// repositories in `root` to the user "backup" with the password "s3cret".
class HttpsServer {
public:
    ~HttpsServer() {
        if (process_.state() != QProcess::NotRunning) {
            process_.terminate();
            if (!process_.waitForFinished(10000)) process_.kill();
            process_.waitForFinished(5000);
        }
    }

    // "" once it listens; else why it could not start. `report`: the
    // server's own answer to a push (see the script), or none.
    std::string start(const QString& root, const QString& cert, const QString& key,
                      const QString& log, const QString& report = {}) {
        const QString python = QStringLiteral("/usr/bin/python3");
        if (!QFileInfo(python).isExecutable())
            return "no /usr/bin/python3 (./dev test installs python3)";
        log_ = log;
        QStringList args = {QStringLiteral(QX84R_HTTPS_GIT_SERVER),
                            "--root",
                            root,
                            "--cert",
                            cert,
                            "--key",
                            key,
                            "--user",
                            "backup",
                            "--password",
                            "s3cret",
                            "--log",
                            log};
        if (!report.isEmpty()) args << "--report" << report;
        process_.setProcessChannelMode(QProcess::SeparateChannels);
        process_.start(python, args);
        if (!process_.waitForStarted(10000)) return "python3 did not start";
        QByteArray said;
        const QDeadlineTimer deadline(30000);
        while (!said.contains('\n') && process_.state() == QProcess::Running &&
               !deadline.hasExpired()) {
            process_.waitForReadyRead(static_cast<int>(deadline.remainingTime()));
            said += process_.readAllStandardOutput();
        }
        const QList<QByteArray> words = said.trimmed().split(' ');
        if (words.size() == 2 && words[0] == "ready") port_ = words[1].toInt();
        if (port_ > 0) return {};
        return "the server did not start: " + said.toStdString() +
               process_.readAllStandardError().toStdString();
    }

    int port() const { return port_; }

    // The requests it answered, "METHOD PATH STATUS" each (no TLS refusals).
    QList<QByteArray> requests() const {
        QList<QByteArray> lines;
        for (const QByteArray& line : fileBytes(log_).split('\n'))
            if (line.startsWith("GET ") || line.startsWith("POST ")) lines.push_back(line);
        return lines;
    }

private:
    QProcess process_;
    QString log_;
    int port_ = 0;
};

// A pseudo-terminal: its controller side here, the other side for a child
// to make its controlling terminal.
class Terminal {
public:
    Terminal() {
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (master_ >= 0 && ::grantpt(master_) == 0 && ::unlockpt(master_) == 0)
            if (const char* name = ::ptsname(master_); name != nullptr) slave_ = name;
        if (master_ >= 0) ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
    }
    ~Terminal() {
        if (master_ >= 0) ::close(master_);
    }
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;

    bool ok() const { return master_ >= 0 && !slave_.empty(); }
    const std::string& slave() const { return slave_; }

    // What a program wrote to the terminal since the last call.
    QByteArray shown() {
        QByteArray all;
        char buffer[512];
        for (ssize_t n; (n = ::read(master_, buffer, sizeof buffer)) > 0;)
            all.append(buffer, static_cast<int>(n));
        return all;
    }
    int fd() const { return master_; }

private:
    int master_ = -1;
    std::string slave_;
};

const QString kUser = QStringLiteral("backup");
const QString kPassword = QStringLiteral("s3cret");

}  // namespace

class HttpsPush : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(work_.isValid());
        for (const char* dir : {"home", "pki", "root"}) ASSERT_TRUE(QDir().mkpath(path(dir)));
        for (const char* program : {"/usr/bin/openssl", "/usr/bin/python3"})
            if (!QFileInfo(QString::fromLatin1(program)).isExecutable())
                GTEST_SKIP() << "no " << program << " (./dev test installs it)";
        ASSERT_EQ(pki_.makeCa("site-ca"), "");
        ASSERT_EQ(pki_.makeCa("other-ca"), "");
        ASSERT_EQ(pki_.makeServer("server", "site-ca", "127.0.0.1"), "");
        central_ = bare(QStringLiteral("central.git"));
        serve(pki_.pem("server"), pki_.key("server"));
        // The site's CA named in the user's git configuration, as a backup
        // host of the site is set up; a helper that gives the password.
        userConfig({"http.sslCAInfo", pki_.pem("site-ca")});
        helper(kPassword);
        userConfig({"credential.helper", helperPath()});
        gitOut(work_.path(), {"init", "-q", "-b", "main", history()});
        table_ = sampleTable(SpeedUnit::Code, 3);
        const std::string held = path("held.txt").toStdString();
        ParameterFileIO::save(held, table_);
        sim_ =
            std::make_unique<SimHarness>(std::vector<std::string>{"--no-pacing", "--load", held});
    }

    QString path(const QString& name) const { return work_.filePath(name); }

    // (Re)starts the server with a certificate and key; url_ names central_
    // on it.
    void serve(const QString& cert, const QString& key, const QString& report = {}) {
        server_.reset();
        server_ = std::make_unique<HttpsServer>();
        const std::string why = server_->start(path("root"), cert, key, path("server.log"), report);
        ASSERT_EQ(why, "");
        url_ = QStringLiteral("https://127.0.0.1:%1/central.git").arg(server_->port());
    }

    QString bare(const QString& name) {
        const QString dir = path("root/" + name);
        gitOut(work_.path(), {"init", "-q", "--bare", dir});
        return dir;
    }

    // git config --file FILE ARGS (the user's ~/.gitconfig by default).
    void userConfig(const QStringList& args, const QString& file = {}) {
        gitOut(work_.path(),
               QStringList{"config", "--file", file.isEmpty() ? path("home/.gitconfig") : file} +
                   args);
    }
    void historyConfig(const QStringList& args) { userConfig(args, history() + "/.git/config"); }

    QString helperPath() const { return path("home/helper"); }
    QString helperLog() const { return path("home/asked"); }

    // The credential helper: appends its action and what it was given to
    // helperLog(), and answers "get" with the user and `password`.
    void helper(const QString& password) {
        ASSERT_TRUE(
            writeFile(helperPath(), ("#!/bin/sh\n{ echo \"action=$1\"; cat; } >> '" + helperLog() +
                                     "'\n[ \"$1\" = get ] && printf " + "'username=" + kUser +
                                     "\\npassword=" + password + "\\n'\nexit 0\n")
                                        .toUtf8()));
        ASSERT_TRUE(QFile::setPermissions(helperPath(),
                                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    }

    // The actions the helper was asked for, in order ("get", "store", "erase").
    std::vector<std::string> helperActions() const {
        std::vector<std::string> actions;
        for (const QByteArray& line : fileBytes(helperLog()).split('\n'))
            if (line.startsWith("action=")) actions.push_back(line.mid(7).toStdString());
        return actions;
    }

    // A cell changed on the controller, as an operator would (qx84rctl apply).
    void changeController() {
        table_.setCell(F::Jog, 9, table_.cell(F::Jog, 9) == "5A" ? "A5" : "5A");
        const QString file = path("apply.txt");
        ParameterFileIO::save(file.toStdString(), table_);
        const CtlRun r =
            qx84r::test::runCtl({"--port", q(sim_->port()), "apply", file, "--no-journal"}, 90s);
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    }

    // backup --history HIST --push REMOTE --metrics METRICS a=PORT, in a
    // session of its own without a controlling terminal unless `inChild`
    // gives it one.
    CtlRun backup(
        const QString& remote, const std::function<void(QProcess&)>& whileRunning = {},
        const std::function<void()>& inChild = [] { ::setsid(); }) {
        return qx84r::test::runCtl({"backup", "--history", history(), "--push", remote, "--metrics",
                                    metrics(), q("a=" + sim_->port())},
                                   120s, whileRunning, {}, false, inChild);
    }

    QString history() const { return path("hist"); }
    QString metrics() const { return path("qx84r.prom"); }
    double pushSuccess() const {
        return qx84r::test::strictlyRead(fileBytes(metrics()).toStdString())
            .at("qx84r_run_push_success{}");
    }
    std::string mainTip() const { return commitOf(history(), "main"); }

    // A failed push: exit status 1, one line on standard error that starts
    // with `start` and holds `holds`, nothing said pushed, the commit kept
    // and the failure in the metrics.
    void expectFailedPush(const CtlRun& r, const std::string& start, const std::string& holds) {
        ASSERT_TRUE(r.finished) << "the run did not end";
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_FALSE(r.out.contains("push:")) << r.out.toStdString();
        ASSERT_EQ(r.errLines().size(), 1) << r.err.toStdString();
        const std::string said = r.errLines().front().toStdString();
        EXPECT_EQ(said.rfind(start, 0), 0u) << said;
        EXPECT_NE(said.find(holds), std::string::npos) << said;
        EXPECT_NE(said.find("the commits stay in " + history().toStdString()), std::string::npos)
            << said;
        EXPECT_FALSE(mainTip().empty()) << "the commit stands";
        EXPECT_EQ(pushSuccess(), 0);
    }

    std::string couldNotReach() const {
        return "qx84rctl: push: could not reach " + url_.toStdString();
    }

    QTemporaryDir work_;
    Certificates pki_{work_.filePath("pki")};
    // A HOME, a git configuration and an environment of the test's own.
    EnvSet home_{"HOME", QFile::encodeName(work_.filePath("home"))};
    EnvSet xdg_{"XDG_CONFIG_HOME", QFile::encodeName(work_.filePath("home/.config"))};
    EnvSet global_{"GIT_CONFIG_GLOBAL", std::nullopt};
    EnvSet system_{"GIT_CONFIG_NOSYSTEM", QByteArray("1")};
    EnvSet caInfo_{"GIT_SSL_CAINFO", std::nullopt};
    EnvSet noVerify_{"GIT_SSL_NO_VERIFY", std::nullopt};
    EnvSet askPass_{"GIT_ASKPASS", std::nullopt};
    EnvSet sshAskPass_{"SSH_ASKPASS", std::nullopt};
    EnvSet proxy_{"https_proxy", std::nullopt};
    EnvSet proxyUpper_{"HTTPS_PROXY", std::nullopt};
    EnvSet allProxy_{"all_proxy", std::nullopt};
    EnvSet allProxyUpper_{"ALL_PROXY", std::nullopt};
    std::unique_ptr<HttpsServer> server_;
    QString central_;
    QString url_;
    ChannelTable table_;
    std::unique_ptr<SimHarness> sim_;
};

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

TEST_F(HttpsPush, ACertificateThatIsNotTrustedIsRefusedBeforeAnythingIsSent) {
    ASSERT_EQ(pki_.makeServer("elsewhere", "site-ca", "git.elsewhere.example"), "");
    ASSERT_EQ(pki_.makeServer("by-other-ca", "other-ca", "127.0.0.1"), "");
    const std::string notSigned = "The certificate is not correctly signed by the trusted CA";
    struct Case {
        const char* what;
        std::function<void()> prepare;
        std::string holds;
    };
    const std::vector<Case> cases = {
        {"no CA named: the system's store alone",
         [&] {
             userConfig({"--unset", "http.sslCAInfo"});
         },
         "not trusted (the SSL certificate is invalid: 0x08 - " + notSigned +
             "), so nothing was sent to it; a server whose certificate the site's own CA signed "
             "needs that CA's file named (git config http.sslCAInfo FILE, or "
             "GIT_SSL_CAINFO=FILE)"},
        {"checks asked off as git knows it: http.sslVerify false, GIT_SSL_NO_VERIFY",
         [&] {
             historyConfig({"http.sslVerify", "false"});
             qputenv("GIT_SSL_NO_VERIFY", "1");
         },
         notSigned},
        {"another CA named",
         [&] { qputenv("GIT_SSL_CAINFO", QFile::encodeName(pki_.pem("other-ca"))); },
         notSigned + "), so nothing was sent to it; the CA file in use is " +
             pki_.pem("other-ca").toStdString() + " (from GIT_SSL_CAINFO)"},
        {"the site's CA named, and a server certificate of another CA",
         [&] {
             qunsetenv("GIT_SSL_CAINFO");
             userConfig({"http.sslCAInfo", pki_.pem("site-ca")});
             serve(pki_.pem("by-other-ca"), pki_.key("by-other-ca"));
         },
         notSigned + "), so nothing was sent to it; the CA file in use is " +
             pki_.pem("site-ca").toStdString() + " (from http.sslCAInfo)"},
        {"the site's CA named, and its certificate for another host",
         [&] { serve(pki_.pem("elsewhere"), pki_.key("elsewhere")); },
         "The certificate Common Name (CN) does not match with the expected CN"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.prepare();
        QFile::remove(path("server.log"));
        const CtlRun r = backup(url_);
        expectFailedPush(r, couldNotReach() + ": the certificate of 127.0.0.1 is not trusted (",
                         c.holds);
        EXPECT_TRUE(server_->requests().isEmpty()) << "a request was sent";
        EXPECT_FALSE(QFileInfo::exists(helperLog())) << "the helpers were asked";
        EXPECT_EQ(commitOf(central_, "main"), "");
    }
}

TEST_F(HttpsPush, TheSitesCaIsTakenWhereGitTakesIt) {
    const QByteArray siteCa = QFile::encodeName(pki_.pem("site-ca"));
    struct Case {
        const char* what;
        std::function<void()> prepare;
    };
    const std::vector<Case> cases = {
        {"http.sslCAInfo of the user's ~/.gitconfig", [] {}},
        {"http.sslCAInfo of the history's .git/config",
         [&] {
             userConfig({"--unset", "http.sslCAInfo"});
             historyConfig({"http.sslCAInfo", pki_.pem("site-ca")});
         }},
        {"a path from the home folder (~/)",
         [&] {
             ASSERT_TRUE(QFile::copy(pki_.pem("site-ca"), path("home/site-ca.pem")));
             historyConfig({"http.sslCAInfo", "~/site-ca.pem"});
         }},
        {"GIT_SSL_CAINFO, before a configuration that names another CA",
         [&] {
             historyConfig({"http.sslCAInfo", pki_.pem("other-ca")});
             qputenv("GIT_SSL_CAINFO", siteCa);
         }},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.prepare();
        // A repository of its own on the server for each: the push is new.
        const QString name = QStringLiteral("hall%1.git").arg(++n);
        const QString there = bare(name);
        const QString url =
            QStringLiteral("https://127.0.0.1:%1/%2").arg(server_->port()).arg(name);
        const CtlRun r = backup(url);
        ASSERT_TRUE(r.finished);
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
        EXPECT_EQ(outLines(r.out).back(), "push: refs/heads/main of " + url.toStdString() +
                                              " is now " + mainTip().substr(0, 7));
        EXPECT_EQ(commitOf(there, "main"), mainTip());
    }
    {
        SCOPED_TRACE("a CA file that cannot be read");
        const QString missing = path("pki/no-such-ca.pem");
        qputenv("GIT_SSL_CAINFO", QFile::encodeName(missing));
        QFile::remove(path("server.log"));
        QFile::remove(helperLog());
        const CtlRun r = backup(url_);
        expectFailedPush(r,
                         couldNotReach() + ": the CA file " + missing.toStdString() +
                             " (named by GIT_SSL_CAINFO) could not be taken: ",
                         "failed to load CA certificates");
        EXPECT_TRUE(server_->requests().isEmpty());
        EXPECT_FALSE(QFileInfo::exists(helperLog()));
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

TEST_F(HttpsPush, ACaNamedForOnePushIsNotTrustedByALaterOneOfTheSameProcess) {
    {
        const CtlRun r = backup(url_);
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    }
    // In this process, with the history held open as a backup holds it
    // (libgit2 stays set up between the pushes).
    const history::HistoryRepo held = history::HistoryRepo::openForReading(history().toStdString());
    const auto pushTo = [&](const QString& name) {
        bare(name);
        return history::pushMain(
            history().toStdString(),
            QStringLiteral("https://127.0.0.1:%1/%2").arg(server_->port()).arg(name).toStdString());
    };
    userConfig({"--unset", "http.sslCAInfo"});
    qputenv("GIT_SSL_CAINFO", QFile::encodeName(pki_.pem("site-ca")));
    const history::PushResult named = pushTo("hall1.git");
    EXPECT_EQ(named.outcome, history::PushResult::Outcome::Pushed) << named.reason;
    qunsetenv("GIT_SSL_CAINFO");
    const history::PushResult after = pushTo("hall2.git");
    EXPECT_EQ(after.outcome, history::PushResult::Outcome::Failed);
    EXPECT_NE(after.reason.find("the certificate of 127.0.0.1 is not trusted"), std::string::npos)
        << after.reason;
    EXPECT_EQ(commitOf(path("root/hall2.git"), "main"), "");
}
