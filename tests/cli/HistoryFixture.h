// The folder of a backup --history test and a simulator per controller,
// and what the git program itself reads of a history that libgit2 wrote.
#pragma once

#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>
#include <memory>
#include <string>
#include <vector>

#include "CtlRun.h"
#include "GitProgram.h"
#include "SimHarness.h"
#include "io/ParameterFileIO.h"
#include "table/ChannelTable.h"

namespace qx84r::test {

// The message of a commit exactly as stored: everything after the headers.
inline std::string commitMessage(const QString& dir, const QString& commit) {
    const QByteArray raw = gitOut(dir, {"cat-file", "commit", commit});
    const qsizetype blank = raw.indexOf("\n\n");
    return blank < 0 ? std::string() : raw.mid(blank + 2).toStdString();
}

// Every object reachable and well-formed: git fsck --strict finds nothing.
inline void expectSound(const QString& dir) {
    const ProgramRun r = git(dir, {"fsck", "--strict", "--no-dangling"});
    EXPECT_EQ(r.exitCode, 0) << r.out.toStdString() << r.err.toStdString();
    EXPECT_TRUE(r.out.isEmpty()) << r.out.toStdString();
}

class History : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(work_.isValid()); }

    QString path(const QString& name) const { return work_.filePath(name); }

    // A simulator holding `t`.
    std::unique_ptr<SimHarness> simulator(const std::string& name, const ChannelTable& t,
                                          std::vector<std::string> extra = {"--no-pacing"}) {
        const std::string file = path(q(name + "-held.txt")).toStdString();
        ParameterFileIO::save(file, t);
        extra.insert(extra.end(), {"--load", file});
        return std::make_unique<SimHarness>(extra);
    }

    // Changes cells on the controller at `port` the way an operator would:
    // qx84rctl apply of a file that differs in them.
    void applyTo(const std::string& port, const ChannelTable& t) {
        static int n = 0;
        const QString file = path(QStringLiteral("apply-%1.txt").arg(++n));
        ParameterFileIO::save(file.toStdString(), t);
        const CtlRun r = ctl({"--port", q(port), "apply", file, "--no-journal"});
        ASSERT_TRUE(r.finished);
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    }

    QTemporaryDir work_;
};

}  // namespace qx84r::test
