// qx84rctl backup --history when the run cannot have the history to itself
// or the disk to write it: a second backup while the first runs, a backup
// killed half-way, a full disk. Simulated controllers, the history read back
// by the git program itself.
#include <gtest/gtest.h>
#include <signal.h>

#include <QByteArray>
#include <QProcess>
#include <QRegularExpression>
#include <string>

#include "CtlRun.h"
#include "GitProgram.h"
#include "HistoryFixture.h"
#include "SimHarness.h"
#include "SmallTmpfs.h"
#include "StrictMetrics.h"
#include "WholeFile.h"

using namespace qx84r;
using qx84r::test::gitOut;
using namespace std::chrono_literals;
using qx84r::test::commitMessage;
using qx84r::test::ctl;
using qx84r::test::CtlRun;
using qx84r::test::expectSound;
using qx84r::test::fileBytes;
using qx84r::test::History;
using qx84r::test::q;
using qx84r::test::sampleTable;
using F = qx84r::ParameterField;

TEST_F(History, ASecondBackupIntoTheSameHistoryIsRefusedWhileTheFirstRuns) {
    const QString hist = path(QStringLiteral("hist"));
    // Paced as a real controller: the first backup is still reading when
    // the second one starts.
    auto slow = simulator("slow", sampleTable(SpeedUnit::Code, 1), {});
    auto other = simulator("other", sampleTable(SpeedUnit::Code, 2));
    CtlRun second;
    const CtlRun first =
        ctl({"backup", "--history", hist, q("slow=" + slow->port())}, [&](QProcess&) {
            ASSERT_TRUE(slow->waitForLines(20, 20s));
            second = ctl({"backup", "--history", hist, q("other=" + other->port())});
        });
    ASSERT_TRUE(first.finished);
    EXPECT_EQ(first.exitCode, 0) << first.err.toStdString();
    ASSERT_TRUE(second.finished);
    EXPECT_EQ(second.exitCode, 1);
    EXPECT_EQ(second.err.toStdString(),
              "qx84rctl: another backup is writing " + hist.toStdString() + "; try again\n");
    EXPECT_TRUE(second.out.isEmpty()) << second.out.toStdString();
    {
        const auto sent = other->receivedBeforeMark(10s);
        ASSERT_TRUE(sent);
        EXPECT_EQ(*sent, std::vector<std::string>{});
    }
    EXPECT_EQ(gitOut(hist, {"ls-tree", "--name-only", "HEAD"}), ".gitattributes\nslow.txt\n");

    // A backup killed half-way holds nothing: the next one runs.
    const CtlRun killed =
        ctl({"backup", "--history", hist, q("slow=" + slow->port())}, [&](QProcess& p) {
            ASSERT_TRUE(slow->waitForLines(304 + 20, 20s));
            ::kill(static_cast<pid_t>(p.processId()), SIGKILL);
        });
    EXPECT_TRUE(killed.crashed);
    const CtlRun after = ctl({"backup", "--history", hist, q("other=" + other->port())});
    EXPECT_EQ(after.exitCode, 0) << after.err.toStdString();
    EXPECT_EQ(gitOut(hist, {"ls-tree", "--name-only", "HEAD"}),
              ".gitattributes\nother.txt\nslow.txt\n");
    expectSound(hist);
}

TEST_F(History, AFullDiskLeavesTheLastCommitAndTheNextRunCatchesUp) {
    qx84r::test::SmallTmpfs fs(2 * 1024 * 1024);
    if (!fs.mounted()) GTEST_SKIP() << fs.whyNot();
    const QString hist = q(fs.file("hist"));
    ChannelTable table = sampleTable(SpeedUnit::Code, 1);
    auto sim = simulator("a", table);
    const QStringList backup{"backup", "--history", hist, q("a=" + sim->port())};
    ASSERT_EQ(ctl(backup).exitCode, 0);
    const QByteArray first = gitOut(hist, {"rev-parse", "HEAD"});

    ASSERT_EQ(table.cell(F::Jog, 4), "73");
    table.setCell(F::Jog, 4, "77");
    applyTo(sim->port(), table);
    // Runs with fewer and fewer pages left: 0, 1, 2 ... free. Each either
    // commits whole or fails and leaves the last commit as it was.
    bool gitFailed = false;
    bool committed = false;
    for (int pages = 0; pages < 12 && !committed; ++pages) {
        SCOPED_TRACE("free pages: " + std::to_string(pages));
        ASSERT_TRUE(fs.fill());
        ASSERT_EQ(
            ::truncate(fs.file("filler").c_str(),
                       static_cast<off_t>(QFileInfo(q(fs.file("filler"))).size()) - pages * 4096),
            0);
        const CtlRun r = ctl(backup);
        QFile::remove(q(fs.file("filler")));
        ASSERT_TRUE(r.finished);
        if (r.exitCode == 0) {
            committed = true;
            break;
        }
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(gitOut(hist, {"rev-parse", "HEAD"}), first);
        expectSound(hist);
        if (r.err.contains("could not record the backup in " + hist.toUtf8())) {
            gitFailed = true;
            EXPECT_TRUE(
                r.err.endsWith("; the files are saved; the history keeps its last commit\n"))
                << r.err.toStdString();
        } else {
            // Too full to save the file itself: the controller failed.
            EXPECT_TRUE(r.out.contains("a  failed  could not save to ")) << r.out.toStdString();
        }
    }
    EXPECT_TRUE(gitFailed) << "no run failed in the middle of writing the commit";
    if (!committed) {
        ASSERT_EQ(ctl(backup).exitCode, 0);
    }
    EXPECT_EQ(commitMessage(hist, QStringLiteral("HEAD")),
              "backup: 1 changed, 0 unchanged, 0 failed\n\na: CH4 Jog 73 -> 77\n");
    EXPECT_EQ(gitOut(hist, {"rev-parse", "HEAD^"}), first);
    expectSound(hist);
}

// Every amount of free space a run may meet while it writes the commit: a run
// that says "history: ID" has made ID, on main, readable by git; one that
// could not make it says so, exits 1 and leaves main and its logs as they were.
TEST_F(History, ARunOnANearlyFullDiskReportsOnlyACommitThatIsThere) {
    qx84r::test::SmallTmpfs fs(2 * 1024 * 1024);
    if (!fs.mounted()) GTEST_SKIP() << fs.whyNot();
    const QString hist = q(fs.file("hist"));
    ChannelTable table = sampleTable(SpeedUnit::Code, 1);
    {
        auto sim = simulator("a", table);
        ASSERT_EQ(ctl({"backup", "--history", hist, q("a=" + sim->port())}).exitCode, 0);
    }
    const auto reflog = [&](const char* ref) {
        return gitOut(hist, {"reflog", "show", "--format=%H", ref});
    };
    static const QRegularExpression said(
        QStringLiteral("^history: ([0-9a-f]{7}) backup: 1 changed, 0 unchanged, 0 failed$"),
        QRegularExpression::MultilineOption);
    bool failedInGit = false;
    bool committed = false;
    for (int pages = 0; pages <= 8; ++pages) {
        SCOPED_TRACE("free pages: " + std::to_string(pages));
        // A new value each time: every run has a change to commit.
        table.setCell(F::Jog, 4, "8" + std::to_string(pages));
        auto sim = simulator("a", table);
        const QByteArray mainBefore = gitOut(hist, {"rev-parse", "main"});
        const QByteArray headLog = reflog("HEAD");
        const QByteArray mainLog = reflog("main");
        ASSERT_TRUE(fs.fill());
        ASSERT_EQ(
            ::truncate(fs.file("filler").c_str(),
                       static_cast<off_t>(QFileInfo(q(fs.file("filler"))).size()) - pages * 4096),
            0);
        // The metrics lie off the full disk: they tell what became of the run.
        const CtlRun r = ctl({"backup", "--history", hist, q("a=" + sim->port()), "--metrics",
                              path(QStringLiteral("m.prom"))});
        QFile::remove(q(fs.file("filler")));
        ASSERT_TRUE(r.finished);
        expectSound(hist);
        const auto metrics =
            qx84r::test::strictlyRead(fileBytes(path(QStringLiteral("m.prom"))).toStdString());
        EXPECT_EQ(metrics.at("qx84r_run_success{}"), r.exitCode == 0 ? 1 : 0);
        EXPECT_EQ(gitOut(hist, {"symbolic-ref", "HEAD"}), "refs/heads/main\n");
        const QRegularExpressionMatch m = said.match(QString::fromUtf8(r.out));
        if (r.exitCode == 0) {
            committed = true;
            ASSERT_TRUE(m.hasMatch()) << r.out.toStdString();
            const QByteArray id = gitOut(hist, {"rev-parse", "main"}).trimmed();
            EXPECT_TRUE(id.startsWith(m.captured(1).toUtf8())) << id.toStdString();
            EXPECT_EQ(gitOut(hist, {"cat-file", "-t", id}), "commit\n");
            EXPECT_EQ(gitOut(hist, {"rev-parse", "main^"}), mainBefore);
            EXPECT_EQ(gitOut(hist, {"show", "main:a.txt"}), fileBytes(hist + "/a.txt"));
            EXPECT_EQ(reflog("HEAD"), id + "\n" + headLog);
            EXPECT_EQ(reflog("main"), id + "\n" + mainLog);
            EXPECT_EQ(metrics.at("qx84r_run_history_recorded{}"), 1);
            continue;
        }
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_FALSE(m.hasMatch()) << r.out.toStdString();
        EXPECT_EQ(gitOut(hist, {"rev-parse", "main"}), mainBefore);
        EXPECT_EQ(reflog("HEAD"), headLog);
        EXPECT_EQ(reflog("main"), mainLog);
        if (r.err.contains("could not record the backup in " + hist.toUtf8())) {
            failedInGit = true;
            EXPECT_TRUE(
                r.err.endsWith("; the files are saved; the history keeps its last commit\n"))
                << r.err.toStdString();
            EXPECT_EQ(metrics.at("qx84r_run_history_recorded{}"), 0);
            EXPECT_EQ(metrics.at("qx84r_controller_up{a}"), 1);
        } else {
            EXPECT_TRUE(r.out.contains("a  failed  could not save to ")) << r.out.toStdString();
        }
    }
    EXPECT_TRUE(failedInGit) << "no run failed in the middle of writing the commit";
    EXPECT_TRUE(committed) << "no run had the space to commit";
}
