// qx84rctl restore, approve and history --show/--diff against a history made
// with the git program with dates of the test's choosing, simulated
// controllers on pseudo-terminals, the inventory, the golden files and the
// journal as real files.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "CtlRun.h"
#include "FleetFixFixture.h"
#include "GitProgram.h"
#include "SimHarness.h"
#include "files/ParameterFile.h"

using namespace qx84r;
using qx84r::test::git;
using qx84r::test::gitOut;
using namespace std::chrono_literals;
using qx84r::test::CtlRun;
using qx84r::test::outLines;
using qx84r::test::q;
using qx84r::test::sampleTable;
using qx84r::test::SimHarness;
using F = ParameterField;
using namespace qx84r::test::fleetfix;

namespace {

// A history made with the git program, with dates of our choosing: the
// first version of a.txt on 2026-12-01, the second on 2026-12-14, then a
// version that is no parameter file on 2026-12-20.
class HistoryVersions : public FleetFix {
protected:
    // Each commit overwrites the same a.txt, so the tests can count back from the tip: HEAD is the
    // unreadable version, HEAD~1 is second and HEAD~2 is first. Adding a commit here would shift
    // all of those names.
    void SetUp() override {
        FleetFix::SetUp();
        ASSERT_TRUE(QDir().mkpath(history()));
        ASSERT_EQ(git(history(), {"init", "-q", "-b", "main"}).exitCode, 0);
        // Written before the first commit, so the `add -A` in commitVersion takes it into the
        // history together with the first a.txt.
        write("history/.gitattributes", "*.txt diff=qx84r\n");
        first = sampleTable(SpeedUnit::Code, 5);
        // Two cells differ from first, the Rate of channel 3 and the Position of channel 7. The
        // counts of 2 in the tests below rest on this.
        second = with(with(first, F::Rate, 3, other(first.cell(F::Rate, 3))), F::Position, 7,
                      "-0000042");
        commitVersion(ParameterFile::encode(first), "2026-12-01T02:00:00Z");
        // The id has to be read before the next commit moves HEAD; trimming drops the newline that
        // git prints after it.
        firstId = gitOut(history(), {"rev-parse", "HEAD"}).trimmed().toStdString();
        commitVersion(ParameterFile::encode(second), "2026-12-14T02:00:00Z");
        secondId = gitOut(history(), {"rev-parse", "HEAD"}).trimmed().toStdString();
        // The tip is deliberately unusable: a command that takes the newest version must refuse
        // it, and a test that wants a good one must name an older commit.
        commitVersion("COD not a table\r\n", "2026-12-20T02:00:00Z");
        junkId = gitOut(history(), {"rev-parse", "HEAD"}).trimmed().toStdString();
    }
    // Returns void because gtest's fatal assertions need that. The text must differ from the
    // version before it, since git commit fails when nothing has changed.
    void commitVersion(const std::string& text, const char* date) {
        write("history/a.txt", text);
        ASSERT_EQ(git(history(), {"add", "-A"}).exitCode, 0);
        ASSERT_EQ(git(history(), {"commit", "-q", "-m", "backup: 1 changed"}, date).exitCode, 0);
    }

    ChannelTable first, second;
    std::string firstId, secondId, junkId;
};

// The expected output comes from running show and diff on files that hold the same tables, so the
// test fixes the agreement of the two ways and not the layout itself.
TEST_F(HistoryVersions, ShowAndDiffTellStoredVersionsAsShowAndDiffTellFiles) {
    write("second.txt", ParameterFile::encode(second));
    write("first.txt", ParameterFile::encode(first));
    const CtlRun shown =
        ctl({"history", "--history", history(), "a", "--show", q(secondId.substr(0, 7))});
    EXPECT_EQ(shown.exitCode, 0) << shown.err.toStdString();
    EXPECT_EQ(shown.out, ctl({"show", path("second.txt")}).out);

    const CtlRun json = ctl({"history", "--history", history(), "a", "--show", "HEAD~1", "--json"});
    EXPECT_EQ(json.exitCode, 0) << json.err.toStdString();
    const auto doc = nlohmann::json::parse(json.out.toStdString());
    EXPECT_EQ(doc.at("commit"), secondId);
    // Only the cells are compared, because the history document also carries the commit it was
    // read from.
    EXPECT_EQ(doc.at("cells"),
              nlohmann::json::parse(ctl({"show", path("second.txt"), "--json"}).out.toStdString())
                  .at("cells"));

    const CtlRun diff =
        ctl({"history", "--history", history(), "a", "--diff", q(firstId), q(secondId)});
    // Exit status 3 means that differences were found. The same command gives 0 below, where both
    // arguments name one commit.
    EXPECT_EQ(diff.exitCode, 3);
    EXPECT_EQ(diff.out, ctl({"diff", path("first.txt"), path("second.txt")}).out);
    // One line for each changed cell: channel 3's Rate and channel 7's Position.
    EXPECT_EQ(outLines(diff.out).size(), 2u) << diff.out.toStdString();
    EXPECT_EQ(
        ctl({"history", "--history", history(), "a", "--diff", q(secondId), "HEAD~1"}).exitCode, 0);

    // Faults: each one clear line, exit status 2.
    struct Fault {
        QStringList args;
        // Only the start of the expected line, so a message may end in a detail that the test does
        // not fix.
        std::string message;
    };
    // "0123abc" has the form of a short id but names nothing here; "main:a.txt" is valid to git
    // but names a file's content, not a commit; HEAD is the unreadable version; the last case
    // gives --diff one commit where it needs two.
    const Fault faults[] = {
        {{"--show", "0123abc"}, "qx84rctl: no commit \"0123abc\" in " + history().toStdString()},
        {{"--show", "main:a.txt"},
         "qx84rctl: no commit \"main:a.txt\" in " + history().toStdString()},
        {{"--show", "HEAD"},
         "qx84rctl: a.txt of " + junkId.substr(0, 7) + " is not a parameter file: "},
        {{"--diff", "HEAD~1"}, "qx84rctl: history NAME --diff A B needs two commits, A and B"},
    };
    for (const Fault& f : faults) {
        SCOPED_TRACE(f.args.join(' ').toStdString());
        const CtlRun r = ctl(QStringList{"history", "--history", history(), "a"} + f.args);
        EXPECT_EQ(r.exitCode, 2);
        // Fatal, because the next line indexes the first error line and must not run on an empty
        // list.
        ASSERT_EQ(r.errLines().size(), 1) << r.err.toStdString();
        EXPECT_EQ(r.errLines()[0].toStdString().substr(0, f.message.size()), f.message);
        EXPECT_TRUE(r.out.isEmpty());
    }
}

TEST_F(HistoryVersions, RestorePutsBackTheVersionOfACommitOrADateAndProvesIt) {
    // Both simulators start out holding second, so restoring first has exactly two cells to write
    // on either of them.
    auto sim = simulator("a", second);
    auto deaf = simulator("deaf", second, {"--ignore-writes", "S53C"});
    write("controllers.toml", "[controllers.a]\nport = \"" + sim->port() + "\"\n");
    const QStringList base{"restore", "a", "--inventory", inventory(), "--history", history()};

    // Faults found before anything is sent.
    struct Fault {
        QStringList args;
        std::string message;
    };
    // The dates are set against the commits: 2026-11-30 comes before the first one, and 03:00 on
    // 2026-12-20 is an hour after the unreadable version, which is therefore the one chosen. The
    // last case names a good version but gives no --yes.
    const Fault faults[] = {
        {{"--at", "2026-11-30", "--yes"},
         "qx84rctl: 2026-11-30 is before the first version of a.txt in " + history().toStdString()},
        {{"--at", "feedbee", "--yes"}, "qx84rctl: no commit \"feedbee\" in "},
        {{"--at", "2026-12-20T03:00:00Z", "--yes"},
         "qx84rctl: a.txt of " + junkId.substr(0, 7) + " is not a parameter file: "},
        {{"--at", "2026-13-01", "--yes"}, "qx84rctl: --at takes a commit, a date"},
        {{"--at", "HEAD~1"}, "qx84rctl: restore asks before it writes"},
    };
    for (const Fault& f : faults) {
        SCOPED_TRACE(f.args.join(' ').toStdString());
        const CtlRun r = ctl(base + f.args);
        EXPECT_EQ(r.exitCode, 2) << r.out.toStdString();
        ASSERT_EQ(r.errLines().size(), 1) << r.err.toStdString();
        EXPECT_EQ(r.errLines()[0].toStdString().substr(0, f.message.size()), f.message);
        // Bad usage ends with the pointer to --help; every other fault says so.
        EXPECT_TRUE(r.errLines()[0].endsWith("nothing was sent") ||
                    r.errLines()[0].endsWith("try 'qx84rctl --help'"))
            << r.err.toStdString();
    }
    {
        // Stricter than a look at the writes: after all five faults the controller must have
        // received no command at all. This has to stay ahead of the runs below, which get as far
        // as comparing cells with the controller.
        const auto sent = sim->receivedBeforeMark(10s);
        ASSERT_TRUE(sent);
        EXPECT_EQ(*sent, std::vector<std::string>{});
    }

    // A date between the versions: the first, and only its differing cells.
    const CtlRun dry = ctl(base + QStringList{"--at", "2026-12-10", "--dry-run"});
    EXPECT_EQ(dry.exitCode, 0) << dry.err.toStdString();
    EXPECT_EQ(outLines(dry.out).back(), "dry run: would write 2 cells to a; nothing was written");
    EXPECT_TRUE(writeLines(*sim).empty());

    // The plan as apply's document names the version; a document asks nothing.
    EXPECT_EQ(ctl(base + QStringList{"--at", "HEAD~2", "--json"}).exitCode, 2);
    const CtlRun dryJson = ctl(base + QStringList{"--at", "HEAD~2", "--dry-run", "--json"});
    EXPECT_EQ(dryJson.exitCode, 0) << dryJson.err.toStdString();
    const auto plan = nlohmann::json::parse(dryJson.out.toStdString());
    EXPECT_EQ(plan.at("file"), "a.txt of " + firstId.substr(0, 7));
    EXPECT_EQ(plan.at("cells").size(), 2u);
    EXPECT_EQ(plan.at("sent"), 0);
    EXPECT_TRUE(writeLines(*sim).empty());

    // Nine characters of the id are enough to name the commit; the journal entry must still hold
    // the full id.
    const CtlRun done = ctl(base + QStringList{"--at", q(firstId.substr(0, 9)), "--yes"});
    EXPECT_EQ(done.exitCode, 0) << done.err.toStdString();
    EXPECT_TRUE(outLines(done.out).back().rfind("a  restored  2 cells: ", 0) == 0)
        << done.out.toStdString();
    EXPECT_TRUE(outLines(done.out).back().ends_with("; all confirmed")) << done.out.toStdString();
    // The earlier runs were each seen to write nothing, so all four commands belong to this
    // restore.
    EXPECT_EQ(writeLines(*sim).size(), 4u);  // a Position is three commands, Rate one
    auto entries = journal();
    // A single entry shows that the refused runs and the dry runs left nothing in the journal.
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].at("command"), "restore");
    EXPECT_EQ(entries[0].at("commit"), firstId);
    EXPECT_EQ(entries[0].at("outcome"), "done");
    // The controller holds the first version now: verify finds nothing.
    write("first.txt", ParameterFile::encode(first));
    EXPECT_EQ(ctl({"--port", q(sim->port()), "verify", path("first.txt")}).exitCode, 0);

    // A controller that does not take a cell: not restored, exit status 3.
    write("controllers.toml", "[controllers.a]\nport = \"" + deaf->port() + "\"\n");
    // The time is exactly that of the first commit, so a version made at the given moment counts
    // as already there. This controller still holds second, hence again two cells.
    const CtlRun notTaken = ctl(base + QStringList{"--at", "2026-12-01T02:00:00Z", "--yes"});
    EXPECT_EQ(notTaken.exitCode, 3) << notTaken.err.toStdString();
    EXPECT_TRUE(notTaken.out.contains("a  not restored  2 cells: ")) << notTaken.out.toStdString();
    EXPECT_FALSE(notTaken.out.contains("all confirmed"));
    entries = journal();
    // The journal grows across runs, so the entry of this restore is the second, after the
    // successful one.
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[1].at("outcome"), "unconfirmed");
}

TEST_F(HistoryVersions, ApproveMakesAVersionTheGoldenFileAndTheCheckThenAgrees) {
    // The junk version is not approved: nothing changes.
    auto sim = simulator("a", second);
    // The comments, the CRLF line ends, the ignore key and the last line without a line end are
    // all there to be kept: the inventory is compared byte for byte after each approve.
    const std::string text = "# hall 2\r\n\r\n[controllers.a]   # the press\r\nport = \"" +
                             sim->port() + "\"  # its line\r\nignore = [\"Backlash\"]\r\n\r\n# end";
    write("controllers.toml", text);
    const QStringList base{"approve", "a", "--inventory", inventory(), "--history", history()};
    // Without --from the newest version is taken, which is the unreadable one.
    const CtlRun junk = ctl(base);
    EXPECT_EQ(junk.exitCode, 2);
    EXPECT_TRUE(junk.err.contains("is not a parameter file")) << junk.err.toStdString();
    EXPECT_EQ(read("controllers.toml"), text);
    EXPECT_FALSE(QFileInfo::exists(path("golden/a.txt")));

    // A controller that is no table of its own: the inventory is not guessed at.
    const std::string inlineTable = "[controllers]\na = { port = \"" + sim->port() + "\" }\n";
    write("controllers.toml", inlineTable);
    const CtlRun byHand = ctl(base + QStringList{"--from", "HEAD~1"});
    EXPECT_EQ(byHand.exitCode, 2) << byHand.out.toStdString();
    EXPECT_TRUE(byHand.err.contains("add golden = \"golden/a.txt\" to it by hand"))
        << byHand.err.toStdString();
    // A refusal here must leave all three untouched: the inventory, the golden file and the
    // journal.
    EXPECT_EQ(read("controllers.toml"), inlineTable);
    EXPECT_FALSE(QFileInfo::exists(path("golden/a.txt")));
    EXPECT_TRUE(journal().empty());
    write("controllers.toml", text);

    // A disk that refuses: golden/ is a file, so golden/a.txt cannot be made.
    ASSERT_TRUE(QDir(path("golden")).removeRecursively());
    write("golden", "in the way");
    const CtlRun refused = ctl(base + QStringList{"--from", "HEAD~1"});
    // Exit status 1, not 2: the request was sound but the saving failed.
    EXPECT_EQ(refused.exitCode, 1) << refused.out.toStdString();
    EXPECT_TRUE(refused.err.contains("could not save the golden file"))
        << refused.err.toStdString();
    EXPECT_FALSE(refused.out.contains("approved"));
    // The inventory must not name a golden file that could not be saved.
    EXPECT_EQ(read("controllers.toml"), text);
    EXPECT_TRUE(journal().empty());
    // Clears the way so that the next approve can make golden/ as a folder.
    ASSERT_TRUE(QFile::remove(path("golden")));

    // Made, and named by the inventory with one line more, all else kept.
    const CtlRun made = ctl(base + QStringList{"--from", "HEAD~1"});
    EXPECT_EQ(made.exitCode, 0) << made.err.toStdString();
    EXPECT_EQ(read("golden/a.txt"), ParameterFile::encode(second));
    std::string expected = text;
    const std::string header = "[controllers.a]   # the press\r\n";
    // The new line goes directly below the table's header and ends in CRLF like the lines around
    // it.
    expected.insert(expected.find(header) + header.size(), "golden = \"golden/a.txt\"\r\n");
    EXPECT_EQ(read("controllers.toml"), expected);
    // The controller holds second, the version just approved, so check finds no difference.
    EXPECT_EQ(ctl({"check", "--inventory", inventory(), "a"}).exitCode, 0);
    auto entries = journal();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].at("kind"), "golden");
    EXPECT_EQ(entries[0].at("command"), "approve");
    EXPECT_EQ(entries[0].at("commit"), secondId);
    EXPECT_FALSE(entries[0].at("user").get<std::string>().empty());

    // The first version approved over it: the cells that change are shown.
    const CtlRun back = ctl(base + QStringList{"--from", q(firstId)});
    EXPECT_EQ(back.exitCode, 0) << back.err.toStdString();
    EXPECT_TRUE(back.out.contains("  CH3 Rate: " + second.cell(F::Rate, 3) + " -> " +
                                  first.cell(F::Rate, 3)))
        << back.out.toStdString();
    EXPECT_EQ(read("golden/a.txt"), ParameterFile::encode(first));
    // The inventory already names the golden file, so a second approve must not add the line
    // again.
    EXPECT_EQ(read("controllers.toml"), expected);
    // Approving changes files and not the controller, which still holds second while the golden
    // file is now first.
    EXPECT_EQ(ctl({"check", "--inventory", inventory(), "a"}).exitCode, 3);
    entries = journal();
    ASSERT_EQ(entries.size(), 2u);
    // The same two cells in which first and second differ.
    EXPECT_EQ(entries[1].at("cells").size(), 2u);
    EXPECT_EQ(entries[1].at("cells")[0].at("check"), "saved");
}

}  // namespace
