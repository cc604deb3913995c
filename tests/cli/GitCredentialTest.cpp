// git's credential helpers as backup --push asks them for an https remote:
// through the real git program, with a helper set in the environment's git
// configuration that records what it was asked.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

#include "history/GitCredential.h"

using namespace qx84r::history;

namespace {

// Gives each case a scratch folder and a git that reads neither the system's nor the user's
// configuration, so the machine's own credential helpers stay out. A URL goes through
// credentialFor to fillCredential, and the answer is compared with what the helper script was told
// to print; what git handed to that script is read back from DIR/asked. SetUp has to run before
// helper(), which writes into dir_, and TearDown clears the environment again for the next case.
std::string slurp(const std::string& path) {
    std::ifstream in(path);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
}

class Credentials : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the chosen name over the X's, so this has to be a writable array and not
        // a pointer to a literal.
        char pattern[] = "/tmp/credentials-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir_ = pattern;
        ::setenv("GIT_CONFIG_NOSYSTEM", "1", 1);
        ::setenv("GIT_CONFIG_GLOBAL", "/dev/null", 1);
    }
    void TearDown() override {
        for (const char* name : {"GIT_CONFIG_COUNT", "GIT_CONFIG_KEY_0", "GIT_CONFIG_VALUE_0",
                                 "GIT_CONFIG_NOSYSTEM", "GIT_CONFIG_GLOBAL"})
            ::unsetenv(name);
        std::system(("rm -rf '" + dir_ + "'").c_str());
    }

    // credential.helper: a shell function that appends its action and input
    // to DIR/asked and, for get, answers with `answer`.
    void helper(const std::string& answer) {
        const std::string script = dir_ + "/helper";
        // The file is opened for appending on each call, so get, store and erase end up in one
        // log. The final exit 0 is needed because the test for get is false for store and erase
        // and would leave status 1.
        std::ofstream(script) << "#!/bin/sh\n{ echo \"action=$1\"; cat; } >> '" << dir_
                              << "/asked'\n[ \"$1\" = get ] && printf '" << answer << "'\nexit 0\n";
        ::chmod(script.c_str(), 0755);
        ::setenv("GIT_CONFIG_COUNT", "1", 1);
        ::setenv("GIT_CONFIG_KEY_0", "credential.helper", 1);
        ::setenv("GIT_CONFIG_VALUE_0", script.c_str(), 1);
    }

    std::string dir_;
};

TEST_F(Credentials, TheHelpersAreAskedForTheUrlsHostAndPathAndToldTheOutcome) {
    // The doubled backslashes reach the script as \n, and its printf turns them into line ends.
    helper("username=backup\\npassword=s3cret\\n");
    const auto asked = credentialFor("https://git.example.org:8443/halls/hall2.git");
    ASSERT_TRUE(asked);
    std::string why;
    const auto got = fillCredential(*asked, why);
    ASSERT_TRUE(got) << why;
    EXPECT_EQ(got->username, "backup");
    EXPECT_EQ(got->password, "s3cret");
    approveCredential(*got);
    rejectCredential(*got);
    const std::string log = slurp(dir_ + "/asked");
    // git passes the path on only with credential.useHttpPath, as for its own
    // pushes.
    EXPECT_NE(log.find("action=get\nprotocol=https\nhost=git.example.org:8443\n"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("action=store\n"), std::string::npos) << log;
    EXPECT_NE(log.find("action=erase\n"), std::string::npos) << log;
    // The URL held no password, so this line can only come from the store or erase request.
    EXPECT_NE(log.find("password=s3cret"), std::string::npos) << log;
}

TEST_F(Credentials, NoHelperOrNoPasswordIsToldAndNothingWaitsOnATerminal) {
    std::string why;
    const auto asked = credentialFor("https://alice@git.example.org/h.git");
    ASSERT_TRUE(asked);
    EXPECT_EQ(asked->username, "alice");
    {
        SCOPED_TRACE("no helper: git would prompt, and may not");
        EXPECT_FALSE(fillCredential(*asked, why));
        EXPECT_NE(why.find("git credential fill gave no user name and password"), std::string::npos)
            << why;
    }
    {
        SCOPED_TRACE("a helper without a password");
        helper("username=alice\\n");
        EXPECT_FALSE(fillCredential(*asked, why));
    }
    {
        SCOPED_TRACE("a line end in the URL is not passed on");
        GitCredential bad = *asked;
        // Credential requests are lines of key=value, so this host would reach a helper as two
        // host lines.
        bad.host = "git.example.org\nhost=evil.example.org";
        EXPECT_FALSE(fillCredential(bad, why));
        EXPECT_EQ(why, "the URL holds a line end");
    }
    EXPECT_FALSE(credentialFor("ssh://git.example.org/h.git"));
    EXPECT_FALSE(credentialFor("/srv/h.git"));
}

}  // namespace
