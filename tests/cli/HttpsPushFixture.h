// The https push tests' server, certificates and fixture: a real https git
// server (git's own `git http-backend` behind HTTP basic authentication and
// TLS: https_git_server.py beside this file, on a port of 127.0.0.1 that the
// system picks), with a throw-away CA and certificates made by openssl; a
// throw-away HOME whose git configuration names a credential helper that
// records what it was asked and told. Shared by HttpsPushTest.cpp and
// HttpsTrustTest.cpp.
#pragma once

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

namespace qx84r::test::https {

inline QByteArray fileBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// openssl ARGS; "" when it succeeded, else what it said.
inline std::string openssl(const QStringList& args) {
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

}  // namespace qx84r::test::https
