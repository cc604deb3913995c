// qx84rctl backup --history DIR --push https://... and the certificates it
// trusts: the system's store, the site's CA where git takes it from, never a
// certificate that is not trusted (nothing sent then), and a CA named for one
// push not trusted by a later one. The server and fixture: HttpsPushFixture.h.
#include "HttpsPushFixture.h"

using namespace qx84r::test::https;

// The cases run in order against one fixture, and each prepare() adds to the configuration,
// environment and server left by the case before it. Moving or dropping a case therefore changes
// what the later ones test.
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
             // Neither setting is undone afterwards, so the cases below also run with checks asked
             // off and must still be refused.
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
             // The variable wins over http.sslCAInfo, so while it is set the message would name
             // GIT_SSL_CAINFO and the other CA, not the configured file expected here.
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
        // The certificate is checked in the TLS handshake, ahead of the first HTTP request, so not
        // even the unauthenticated info/refs request may show up.
        EXPECT_TRUE(server_->requests().isEmpty()) << "a request was sent";
        // The helper's log is not removed between cases: once a helper is asked, this check fails
        // for the later cases too.
        EXPECT_FALSE(QFileInfo::exists(helperLog())) << "the helpers were asked";
        EXPECT_EQ(commitOf(central_, "main"), "");
    }
}

// The first case relies on the fixture's user configuration naming the site's CA. Each later one
// changes where the name comes from, and a push that succeeds shows that the new source was read.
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
             // With the user's entry gone, the history's own configuration is the only place left
             // that names the CA.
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
             // A push that used this CA would be refused, so success can only come from the
             // variable.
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
        // The history's main need not move between cases. Pushed again to the same repository it
        // would be reported as " already is ", but hall1.git to hall4.git each start without it,
        // so " is now " holds every time.
        EXPECT_EQ(outLines(r.out).back(), "push: refs/heads/main of " + url.toStdString() +
                                              " is now " + mainTip().substr(0, 7));
        EXPECT_EQ(commitOf(there, "main"), mainTip());
    }
    {
        SCOPED_TRACE("a CA file that cannot be read");
        const QString missing = path("pki/no-such-ca.pem");
        qputenv("GIT_SSL_CAINFO", QFile::encodeName(missing));
        // The four pushes above left requests and helper calls behind, so both logs must go before
        // the checks below can show that this run made none.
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

// The first backup gives the history a main to push. The two pushes after it go through the
// library rather than a child process, as settings kept in a process would be lost with each
// child.
TEST_F(HttpsPush, ACaNamedForOnePushIsNotTrustedByALaterOneOfTheSameProcess) {
    {
        const CtlRun r = backup(url_);
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    }
    // In this process, with the history held open as a backup holds it
    // (libgit2 stays set up between the pushes).
    const history::HistoryRepo held = history::HistoryRepo::openForReading(history().toStdString());
    // Each call pushes the same main to a new bare repository, so the second push cannot succeed
    // merely because main is already there.
    const auto pushTo = [&](const QString& name) {
        bare(name);
        return history::pushMain(
            history().toStdString(),
            QStringLiteral("https://127.0.0.1:%1/%2").arg(server_->port()).arg(name).toStdString());
    };
    // This leaves the variable as the only source of the site's CA, so unsetting it later leaves
    // no CA named at all.
    userConfig({"--unset", "http.sslCAInfo"});
    qputenv("GIT_SSL_CAINFO", QFile::encodeName(pki_.pem("site-ca")));
    const history::PushResult named = pushTo("hall1.git");
    EXPECT_EQ(named.outcome, history::PushResult::Outcome::Pushed) << named.reason;
    qunsetenv("GIT_SSL_CAINFO");
    // Besides the target repository, only the variable has changed since the push that succeeded.
    // If the CA loaded for hall1.git were still in force, this push would succeed too.
    const history::PushResult after = pushTo("hall2.git");
    EXPECT_EQ(after.outcome, history::PushResult::Outcome::Failed);
    EXPECT_NE(after.reason.find("the certificate of 127.0.0.1 is not trusted"), std::string::npos)
        << after.reason;
    EXPECT_EQ(commitOf(path("root/hall2.git"), "main"), "");
}
