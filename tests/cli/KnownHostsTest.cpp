// The known_hosts rule that backup --push holds a server's host key against,
// with names hashed by the real ssh-keygen -H and keys made by ssh-keygen.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "history/KnownHosts.h"

using namespace qx84r::history;
using Kind = HostKeyVerdict::Kind;

namespace {

TEST(KnownHosts, HmacSha1AndBase64AsTheStandardsGiveThem) {
    // RFC 2202, cases 1 and 2 (b617...be00, effc...7c79).
    EXPECT_EQ(encodeBase64(hmacSha1(std::string(20, '\x0b'), "Hi There")),
              "thcxhlUFcmTii8C2+zeMjvFGvgA=");
    EXPECT_EQ(encodeBase64(hmacSha1("Jefe", "what do ya want for nothing?")),
              "7/zfauXrL6LSdBbV8YTfnCWafHk=");
    // A key longer than a block is hashed first (RFC 2202, case 6: aa4a...2112).
    EXPECT_EQ(encodeBase64(hmacSha1(std::string(80, '\xaa'),
                                    "Test Using Larger Than Block-Size Key - Hash Key First")),
              "qkrl4VJy0A6VcFY3zoo7Ve1AIRI=");
    // One string for all the decodes below, so decodeBase64 must replace what it holds and not
    // append to it.
    std::string out;
    // Lengths 0 to 6 meet each remainder of a division by three twice or more, and so each amount
    // of padding: "foo" needs none, "fo" one sign, "f" two.
    for (const std::string text : {"", "f", "fo", "foo", "foob", "fooba", "foobar"}) {
        ASSERT_TRUE(decodeBase64(encodeBase64(text), out));
        EXPECT_EQ(out, text);
        ASSERT_TRUE(decodeBase64(encodeBase64(text, false), out));
        EXPECT_EQ(out, text);
    }
    // A character outside the alphabet is an error and is not skipped; the next check wants the
    // same for data after the padding.
    EXPECT_FALSE(decodeBase64("Zm9v!", out));
    EXPECT_FALSE(decodeBase64("Zg==Zg", out));
}

TEST(KnownHosts, NamesAsOpenSshMatchesThem) {
    struct Case {
        const char* names;
        const char* host;
        bool covered;
    };
    // A pattern must cover the whole name, whatever its case, and "?" stands for exactly one
    // character. A negated pattern that matches rules the host out, whether it stands before or
    // after the one that would cover it. A name without a port does not cover the same host on
    // port 2222, nor the other way round, and a malformed hash covers nothing.
    const Case cases[] = {
        {"git.example.org", "git.example.org", true},
        {"GIT.example.org", "git.example.org", true},
        {"other.example.org,git.example.org", "git.example.org", true},
        {"git.example.org", "git.example.org.evil", false},
        {"*.example.org", "git.example.org", true},
        {"*.example.org,!git.example.org", "git.example.org", false},
        {"!git.example.org,*.example.org", "git.example.org", false},
        {"git?.example.org", "git2.example.org", true},
        {"git?.example.org", "git.example.org", false},
        {"[git.example.org]:2222", "[git.example.org]:2222", true},
        {"git.example.org", "[git.example.org]:2222", false},
        {"[git.example.org]:2222", "git.example.org", false},
        {"|1|notbase64|x", "git.example.org", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(namesCover(c.names, c.host), c.covered) << c.names << " / " << c.host;
    // Port 22 gives the bare name and another port the bracketed one, the two forms that the table
    // above keeps apart.
    EXPECT_EQ(knownHostName("127.0.0.1", 22), "127.0.0.1");
    EXPECT_EQ(knownHostName("127.0.0.1", 2222), "[127.0.0.1]:2222");
}

// The output of a command line (ssh-keygen's, here).
std::string output(const std::string& command) {
    std::string text;
    // A command that cannot be started gives an empty text. pclose waits for the command to end,
    // so a file that it rewrites is complete when this returns.
    if (FILE* p = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        std::size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) text.append(buffer, n);
        ::pclose(p);
    }
    return text;
}

class KnownHostsFile : public ::testing::Test {
protected:
    void SetUp() override {
        // An array and not a pointer to a literal, because mkdtemp writes the name it chose into
        // it.
        char pattern[] = "/tmp/known-hosts-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir_ = pattern;
        // Two keys of one type: a different key of the same type is what makes a host "changed",
        // while another type is a case of its own.
        for (const char* name : {"a", "b"})
            ASSERT_EQ(std::system(("ssh-keygen -q -t ed25519 -N '' -f " + dir_ + "/" + name +
                                   " >/dev/null 2>&1")
                                      .c_str()),
                      0)
                << "ssh-keygen is needed";
    }
    // Runs even after a failed SetUp. If no folder was made, `dir_` is empty and the command
    // removes nothing.
    void TearDown() override { std::system(("rm -rf '" + dir_ + "'").c_str()); }

    // "TYPE BASE64" of the key `name`, and its raw bytes.
    std::string line(const char* name) const {
        // A .pub file has type, key and comment; reading two words leaves the comment out.
        std::ifstream in(dir_ + "/" + name + ".pub");
        std::string type, blob;
        in >> type >> blob;
        return type + " " + blob;
    }
    std::string raw(const char* name) const {
        const std::string l = line(name);
        std::string out;
        decodeBase64(l.substr(l.find(' ') + 1), out);
        return out;
    }
    // `text` as ssh-keygen -H hashes it.
    std::string hashed(const std::string& text) const {
        const std::string file = dir_ + "/hashed";
        // The unnamed stream is closed at the end of this statement, so the text is on disk before
        // ssh-keygen opens the file.
        std::ofstream(file) << text;
        // ssh-keygen puts the hashed lines into the file itself, so its output is dropped and the
        // file is opened again afterwards.
        output("ssh-keygen -H -f " + file + " 2>/dev/null");
        std::ifstream in(file);
        std::stringstream all;
        all << in.rdbuf();
        return all.str();
    }

    std::string dir_;
};

TEST_F(KnownHostsFile, AKeyIsKnownUnknownChangedOfAnotherTypeOrRevoked) {
    const std::string host = "[127.0.0.1]:2222";
    const std::string a = line("a"), b = line("b");
    // Only the type of this line counts: the key offered is an ed25519 one, so the two are never
    // compared as keys.
    const std::string rsaLine = "ssh-rsa AAAAB3NzaC1yc2EAAAADAQABAAAAgQC7";
    struct Case {
        const char* what;
        std::string text;
        Kind kind;
        // Counted from 1, with comments and blank lines included; 0 when no single line decides.
        int line;
    };
    const std::vector<Case> cases = {
        {"the key for the host", "# comment\n\n" + host + " " + a + " a@example\n", Kind::Known, 3},
        {"the key among others",
         "other " + b + "\n" + host + " " + b + "\n" + host + " " + a + "\n", Kind::Known, 3},
        {"hashed by ssh-keygen", hashed(host + " " + a + "\n"), Kind::Known, 1},
        {"no line for the host", "other " + a + "\n127.0.0.1 " + a + "\n", Kind::Unknown, 0},
        {"an empty file", "", Kind::Unknown, 0},
        {"another key of the type", "# c\n" + host + " " + b + "\n", Kind::Changed, 2},
        {"another key, hashed", hashed(host + " " + b + "\n"), Kind::Changed, 1},
        {"only another type", host + " " + rsaLine + "\n", Kind::OtherType, 0},
        {"the key revoked", host + " " + a + "\n@revoked * " + a + "\n", Kind::Revoked, 2},
        {"a certificate authority is no key of the host",
         "@cert-authority " + host + " " + a + "\n", Kind::Unknown, 0},
        {"a negated name", "!" + host + ",* " + a + "\n", Kind::Unknown, 0},
        {"CR LF line ends", host + " " + a + "\r\n", Kind::Known, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The server offers key a in every case, and only the text of the file changes.
        const HostKeyVerdict v = checkHostKey({{"kh", c.text}}, host, "ssh-ed25519", raw("a"));
        EXPECT_EQ(v.kind, c.kind);
        EXPECT_EQ(v.line, c.line);
        if (c.kind == Kind::OtherType) {
            EXPECT_EQ(v.knownTypes, std::vector<std::string>{"ssh-rsa"});
        }
    }
    // The files in turn: the second's line tells, and is named.
    const HostKeyVerdict v =
        checkHostKey({{"user", "x " + a + "\n"}, {"system", host + " " + a + "\n"}}, host,
                     "ssh-ed25519", raw("a"));
    EXPECT_EQ(v.kind, Kind::Known);
    // The first file has the same key but for the name x, so it decides nothing and the search
    // goes on.
    EXPECT_EQ(v.file, "system");
}

}  // namespace
