// qx84rctl check --fix, restore, approve, history --show/--diff and
// inventory check against simulated controllers on pseudo-terminals, with
// the inventory, the golden files, the journal and the history as real
// files, the history read by the git program. Each claim the tool makes
// ("fixed", "confirmed", exit status 0, the journal's outcome, the commit)
// is also checked when the act behind it fails without a word: a controller
// that ignores the write, a read-back answered with junk, a line that hangs
// up, a disk that refuses the file.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <algorithm>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "CtlRun.h"
#include "ExpectedTraffic.h"
#include "FleetFixFixture.h"
#include "GitProgram.h"
#include "JournalFixture.h"
#include "SimHarness.h"
#include "StrictMetrics.h"
#include "files/ParameterFile.h"
#include "io/ParameterFileIO.h"

using namespace qx84r;
using qx84r::test::git;
using qx84r::test::gitOut;
using qx84r::test::ProgramRun;
using qx84r::test::runProgram;
using namespace std::chrono_literals;
using qx84r::test::CtlRun;
using qx84r::test::outLines;
using qx84r::test::q;
using qx84r::test::sampleTable;
using qx84r::test::SimHarness;
using F = ParameterField;
using namespace qx84r::test::fleetfix;

namespace {

// The lines of a whole read in code, and the replies they get (the 32
// S1R lines get none).
constexpr std::size_t kReadLines = 304;
// The 304 lines less the 32 without a reply leave 272. A garble count of 272 therefore leaves the
// first read clean and spoils what follows, while a hang-up count of 304 + 1 lets exactly one
// write line through.
constexpr std::size_t kReadReplies = 272;

// Runs one inventory through refusal, plan, plan as JSON and real write, then compares what
// stdout, the wire, the journal, the metrics and the history say of that same write. The stages
// before --yes must leave the simulators unchanged, since the later expectations start from the
// held tables.
TEST_F(FleetFix, CheckFixWritesTheGoldenCellsThatDifferAndTellsWhatTheReadBackShowed) {
    // good takes every write; deaf ignores the writes of CH3 Rate (S53C...).
    const ChannelTable held = sampleTable(SpeedUnit::Code, 2);
    // Two cells differ from the held table, but good and deaf ignore Position, so each counts one
    // drifted cell: CH3 Rate.
    const ChannelTable golden =
        with(with(held, F::Rate, 3, "1F"), F::Position, 4, "+0000001");  // Position ignored
    write("golden/good.txt", ParameterFile::encode(golden));
    write("golden/deaf.txt", ParameterFile::encode(golden));
    auto good = simulator("good", held);
    auto deaf = simulator("deaf", held, {"--ignore-writes", "S53C"});
    // Loaded with the golden table itself, so it has no drift although its inventory entry ignores
    // nothing.
    auto ok = simulator("ok", golden);
    write("golden/ok.txt", ParameterFile::encode(golden));
    write("controllers.toml", "[controllers.good]\nport = \"" + good->port() +
                                  "\"\ngolden = \"golden/good.txt\"\nignore = [\"Position\"]\n"
                                  "[controllers.deaf]\nport = \"" +
                                  deaf->port() +
                                  "\"\ngolden = \"golden/deaf.txt\"\nignore = [\"Position\"]\n"
                                  "[controllers.ok]\nport = \"" +
                                  ok->port() + "\"\ngolden = \"golden/ok.txt\"\n");
    // The old value in the expected texts below. It has to differ from 1F, or golden and held
    // would agree on this cell and nothing would be planned.
    const std::string rate = held.cell(F::Rate, 3);

    // Without a terminal and without --yes: nothing sent at all, exit 2.
    const CtlRun refused = ctl({"check", "--inventory", inventory(), "--fix"});
    EXPECT_EQ(refused.exitCode, 2);
    EXPECT_TRUE(refused.err.contains("give --yes to write without asking"))
        << refused.err.toStdString();
    EXPECT_TRUE(refused.out.isEmpty());
    // Compares the whole traffic with an empty list, not just the write lines, so even a read sent
    // before the refusal fails the test.
    for (const SimHarness* sim : {good.get(), deaf.get(), ok.get()}) {
        const auto sent = sim->receivedBeforeMark(10s);
        ASSERT_TRUE(sent);
        EXPECT_EQ(*sent, std::vector<std::string>{});
    }

    // --dry-run: the plan, read only.
    const CtlRun dry = ctl({"check", "--inventory", inventory(), "--fix", "--dry-run"});
    // 3 stands for drift that is still there; the refusal above gave 2.
    EXPECT_EQ(dry.exitCode, 3) << dry.err.toStdString();
    const auto dryLines = outLines(dry.out);
    EXPECT_NE(std::find(dryLines.begin(), dryLines.end(), "good: CH3 Rate: " + rate + " -> 1F"),
              dryLines.end())
        << dry.out.toStdString();
    // One Rate cell each on good and deaf makes 2 cells on 2 controllers; counting the ignored
    // Position cells would make 4.
    EXPECT_EQ(dryLines.back(),
              "dry run: would write 2 cells to 2 controllers; nothing was written");
    EXPECT_TRUE(writeLines(*good).empty());
    EXPECT_TRUE(journal().empty());

    // The same plan in the document: each drifted controller's "fix".
    EXPECT_EQ(ctl({"check", "--inventory", inventory(), "--fix", "--json"}).exitCode, 2);
    const CtlRun dryJson =
        ctl({"check", "--inventory", inventory(), "--fix", "--dry-run", "--json"});
    EXPECT_EQ(dryJson.exitCode, 3) << dryJson.out.toStdString();
    const auto planned = nlohmann::json::parse(dryJson.out.toStdString()).at("controllers");
    ASSERT_EQ(planned.size(), 3u);
    EXPECT_EQ(planned[0].at("fix").at("outcome"), "planned");
    // Parsed documents are compared, so key order and spacing don't matter, but a second cell such
    // as the ignored Position would fail.
    EXPECT_EQ(planned[0].at("fix").at("cells"),
              nlohmann::json::parse(R"([{"channel": 3, "field": "Rate", "before": ")" + rate +
                                    R"(", "after": "1F"}])"));
    // Index 2 is ok, the last in the inventory. With nothing to fix its "fix" is null, not an
    // empty plan.
    EXPECT_TRUE(planned[2].at("fix").is_null());
    EXPECT_TRUE(writeLines(*good).empty());

    // --yes: good is fixed (its ignored Position left alone), deaf is not.
    const QString metrics = path("check.prom");
    const CtlRun fix = ctl({"check", "--inventory", inventory(), "--fix", "--yes", "--metrics",
                            metrics, "--history", history()});
    // One controller fixed is not enough for 0: deaf answered its read-back and still drifts,
    // which gives 3. A read-back that fails gives 1, as the next test shows.
    EXPECT_EQ(fix.exitCode, 3) << fix.err.toStdString();
    EXPECT_EQ(fix.errLines().size(), 1);
    EXPECT_EQ(fix.errLines().value(0),
              "qx84rctl: check --fix: 1 cell was not taken (listed above)");
    const auto lines = outLines(fix.out);
    // Matches whole lines, so extra words after "confirmed" would not pass, while the order of the
    // controllers stays free.
    auto has = [&lines](const std::string& line) {
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    };
    EXPECT_TRUE(has("good  fixed  1 cell: CH3 Rate " + rate + " -> 1F; confirmed"))
        << fix.out.toStdString();
    EXPECT_TRUE(has("deaf  not fixed  1 cell: CH3 Rate " + rate +
                    " -> 1F; CH3 Rate not taken: "
                    "the controller holds " +
                    rate))
        << fix.out.toStdString();
    // S53C addresses CH3 Rate and 1F is the new value. The exact list also proves that the
    // differing Position of CH4 was not sent.
    EXPECT_EQ(writeLines(*good), std::vector<std::string>{"S53C1F"});
    EXPECT_TRUE(writeLines(*ok).empty());

    // One journal entry per written controller, naming the golden file.
    const auto entries = journal();
    // ok was read but not written, so it leaves no entry.
    ASSERT_EQ(entries.size(), 2u);
    for (const auto& e : entries) {
        EXPECT_EQ(e.at("command"), "check --fix");
        // Tells the entries apart by port, so the test does not depend on which controller was
        // written first.
        const bool isGood = e.at("port") == good->port();
        EXPECT_EQ(e.at("file"), path(isGood ? "golden/good.txt" : "golden/deaf.txt").toStdString());
        EXPECT_EQ(e.at("outcome"), isGood ? "done" : "unconfirmed");
        ASSERT_EQ(e.at("cells").size(), 1u);
        EXPECT_EQ(e.at("cells")[0].at("check"), isGood ? "confirmed" : "not taken");
        EXPECT_EQ(e.at("cells")[0].at("before"), rate);
    }

    // The metrics follow the read-back: good no longer drifts, deaf does.
    const auto samples = qx84r::test::strictlyRead(read("check.prom"));
    // Counted after the fix: good had 1 drifted cell before it, and its ignored Position is not
    // counted.
    EXPECT_EQ(samples.at("qx84r_controller_drift_cells{good}"), 0);
    EXPECT_EQ(samples.at("qx84r_controller_drift_cells{deaf}"), 1);
    // Success stays 1 although the exit status is 3: a cell that was not taken is drift, not a
    // failed run.
    EXPECT_EQ(samples.at("qx84r_run_success{}"), 1);

    // The history holds each written controller as its read-back left it.
    EXPECT_TRUE(
        gitOut(history(), {"log", "-1", "--format=%s"}).startsWith("check --fix: 2 changed"));
    const ChannelTable committed =
        ParameterFile::decode(gitOut(history(), {"show", "HEAD:good.txt"}).toStdString());
    EXPECT_EQ(committed.cell(F::Rate, 3), "1F");
    // Had the golden file been committed in place of the read-back, this cell would be +0000001.
    EXPECT_EQ(committed.cell(F::Position, 4), held.cell(F::Position, 4));
    const ChannelTable deafCommitted =
        ParameterFile::decode(gitOut(history(), {"show", "HEAD:deaf.txt"}).toStdString());
    // The commit must show the old Rate, since the write to deaf had no effect.
    EXPECT_EQ(deafCommitted.cell(F::Rate, 3), rate);

    // Afterwards check finds good in line.
    const CtlRun after = ctl({"check", "--inventory", inventory(), "good", "ok"});
    // Names good and ok because deaf still drifts and would turn the status into 3.
    EXPECT_EQ(after.exitCode, 0) << after.out.toStdString();
}

// Covers writes whose effect stays unknown. Unlike a cell that was read back and found not taken,
// this is a failure: exit status 1 and a run success of 0.
TEST_F(FleetFix, CheckFixThatCouldNotWriteOrReadBackSaysSoAndFails) {
    const ChannelTable held = sampleTable(SpeedUnit::Code, 3);
    // Exactly one cell differs, so the fix sends one write line. The + 1 of the hang-up case
    // relies on that.
    const ChannelTable golden = with(held, F::Jog, 9, "A5");
    write("golden/g.txt", ParameterFile::encode(golden));
    struct Case {
        const char* what;
        std::vector<std::string> sim;
        const char* line;            // the start of its outcome line
        const char* journalOutcome;  // "" for no entry
    };
    const Case cases[] = {
        // The read-back answered with junk: written, but not confirmed.
        {"junk read-back",
         {"--garble-after", std::to_string(kReadReplies)},
         "c  failed  ",
         "unconfirmed"},
        // The line hangs up once the write is in: no read-back at all.
        {"hang-up",
         {"--hangup-after", std::to_string(kReadLines + 1)},
         "c  failed  ",
         "unconfirmed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Both cases share the test's folder, and each expects exactly one entry.
        QFile::remove(journal_);
        // A new simulator per case brings the drift back and starts its line and reply counts
        // afresh.
        auto sim = simulator("c", held, c.sim);
        write("controllers.toml",
              "[controllers.c]\nport = \"" + sim->port() + "\"\ngolden = \"golden/g.txt\"\n");
        const QString metrics = path("c.prom");
        const CtlRun r =
            ctl({"check", "--inventory", inventory(), "--fix", "--yes", "--metrics", metrics});
        EXPECT_EQ(r.exitCode, 1) << r.out.toStdString() << r.err.toStdString();
        // With its two trailing spaces this matches the outcome column, and would catch "not fixed
        // " as well.
        EXPECT_FALSE(r.out.contains("fixed  ")) << r.out.toStdString();
        EXPECT_FALSE(r.out.contains("confirmed")) << r.out.toStdString();
        EXPECT_TRUE(r.out.contains(c.line)) << r.out.toStdString();
        EXPECT_TRUE(r.err.contains("check --fix: 1 of 1 drifted controllers not fixed"))
            << r.err.toStdString();
        const auto entries = journal();
        if (*c.journalOutcome == '\0') {
            EXPECT_TRUE(entries.empty());
        } else {
            ASSERT_EQ(entries.size(), 1u);
            EXPECT_EQ(entries[0].at("outcome"), c.journalOutcome);
            // A third result beside "confirmed" and "not taken": it claims nothing about what the
            // controller now holds.
            EXPECT_EQ(entries[0].at("cells")[0].at("check"), "not read back");
        }
        const auto samples = qx84r::test::strictlyRead(read("c.prom"));
        // A cell that was sent but not read back still counts as drift.
        EXPECT_EQ(samples.at("qx84r_controller_drift_cells{c}"), 1);
        EXPECT_EQ(samples.at("qx84r_run_success{}"), 0);
    }
}

// Runs the tool under script, which gives it a pseudo-terminal; started without a terminal, it
// refuses to write unless --yes is given.
TEST_F(FleetFix, CheckFixOnATerminalAsksOnceForAll) {
    const ChannelTable held = sampleTable(SpeedUnit::Code, 4);
    // other() guarantees a different value, so both cells drift. Two cells on each of two
    // controllers make the 4 of the question.
    const ChannelTable golden = with(with(held, F::Rate, 1, other(held.cell(F::Rate, 1))), F::Jog,
                                     2, other(held.cell(F::Jog, 2)));
    write("golden/g.txt", ParameterFile::encode(golden));
    // An empty line must count as no, as the capital N in the prompt promises.
    for (const auto& [answer, writes] : {std::pair{QByteArray("n\n"), false},
                                         {QByteArray("\n"), false},
                                         {QByteArray("y\n"), true}}) {
        SCOPED_TRACE(answer.toStdString());
        // New simulators each round, so every answer meets the same four drifted cells.
        auto a = simulator("a", held);
        auto b = simulator("b", held);
        write("controllers.toml", "[controllers.a]\nport = \"" + a->port() +
                                      "\"\ngolden = \"golden/g.txt\"\n[controllers.b]\nport = \"" +
                                      b->port() + "\"\ngolden = \"golden/g.txt\"\n");
        QProcess p;
        p.setProgram(QStringLiteral("script"));
        // -e passes on the tool's exit status, which is checked below, and /dev/null takes the
        // typescript. The timeout is spelled out because this run bypasses ctl(), which would add
        // it.
        p.setArguments({QStringLiteral("-qec"),
                        QLatin1Char('\'') + qx84r::test::ctlPath() +
                            QStringLiteral("' check --inventory '") + inventory() +
                            QStringLiteral("' --fix --timeout 5000"),
                        QStringLiteral("/dev/null")});
        p.start();
        ASSERT_TRUE(p.waitForStarted(10000));
        // The answer is typed once the question shows.
        QByteArray out;
        // Output arrives in pieces, so it is gathered until the whole question is there. The loop
        // also ends on a timeout or when the program exits, which the next assertion catches.
        while (!out.contains("Write 4 cells to 2 controllers? [y/N]") && p.waitForReadyRead(60000))
            out += p.readAllStandardOutput();
        ASSERT_TRUE(out.contains("Write 4 cells to 2 controllers? [y/N]")) << out.toStdString();
        p.write(answer);
        // One answer must do for both controllers: a second question would wait for input and run
        // into this timeout.
        ASSERT_TRUE(p.waitForFinished(60000));
        out += p.readAllStandardOutput();
        // Declining leaves the drift in place and so gives 3, like a dry run.
        EXPECT_EQ(p.exitCode(), writes ? 0 : 3) << out.toStdString();
        EXPECT_EQ(writeLines(*a).size(), writes ? 2u : 0u);
        EXPECT_EQ(writeLines(*b).size(), writes ? 2u : 0u);
        EXPECT_EQ(out.contains("nothing was written"), !writes) << out.toStdString();
        EXPECT_EQ(out.contains("a  fixed  2 cells: "), writes) << out.toStdString();
    }
}

// Separates two results of one run: the controller is fixed and journalled as done, yet the exit
// status is 1 because the history asked for could not be kept.
TEST_F(FleetFix, CheckFixWhoseHistoryCannotTakeTheFileKeepsTheWriteAndFails) {
    const ChannelTable held = sampleTable(SpeedUnit::Code, 6);
    write("golden/g.txt",
          ParameterFile::encode(with(held, F::Lmsw, 2, other(held.cell(F::Lmsw, 2)))));
    auto sim = simulator("c", held);
    write("controllers.toml",
          "[controllers.c]\nport = \"" + sim->port() + "\"\ngolden = \"golden/g.txt\"\n");
    // Gives the history a first commit holding c.txt, so there is a HEAD to compare with and a
    // file to replace.
    ASSERT_EQ(ctl({"backup", "--inventory", inventory(), "--history", history()}).exitCode, 0);
    const QByteArray head = gitOut(history(), {"rev-parse", "HEAD"});
    // The disk refuses c.txt: a folder stands in its place.
    ASSERT_TRUE(QFile::remove(path("history/c.txt")));
    // A folder can't be opened for writing as a file, and unlike withdrawn permissions this also
    // holds for a run as root.
    ASSERT_TRUE(QDir().mkpath(path("history/c.txt")));
    const CtlRun r =
        ctl({"check", "--inventory", inventory(), "--fix", "--yes", "--history", history()});
    EXPECT_EQ(r.exitCode, 1) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains("c  fixed  1 cell: ")) << r.out.toStdString();  // the write itself
    EXPECT_TRUE(r.err.contains("could not save to " + path("history/c.txt").toStdString()))
        << r.err.toStdString();
    EXPECT_FALSE(r.out.contains("history: ")) << r.out.toStdString();
    EXPECT_TRUE(r.err.contains("check --fix: not every controller written could be saved in "))
        << r.err.toStdString();
    // The message must blame the history, not the controller, whose write was confirmed.
    EXPECT_FALSE(r.err.contains("not fixed")) << r.err.toStdString();
    // No commit was made, not even one that records c.txt as deleted.
    EXPECT_EQ(gitOut(history(), {"rev-parse", "HEAD"}), head);
    const auto entries = journal();
    ASSERT_EQ(entries.size(), 1u);
    // The journal's outcome follows the write and its read-back, whatever becomes of the history.
    EXPECT_EQ(entries[0].at("outcome"), "done");
}

// No simulator runs here and the good case names devices that don't exist, so trying to open them
// could not end in "ok".
TEST_F(FleetFix, InventoryCheckChecksWithoutOpeningAPort) {
    struct Case {
        const char* what;
        std::string text;
        int exitCode;
        std::string message;  // the start of its one line (stdout for 0, stderr else)
    };
    const Case cases[] = {
        {"good",
         "[controllers.a]\nport = \"/dev/qx84r-none-a\"\n[controllers.b]\nport = "
         "\"/dev/qx84r-none-b\"\n",
         0, path("controllers.toml").toStdString() + ": ok, 2 controllers, 0 with a golden file"},
        {"two on one port",
         "[controllers.a]\nport = \"socket://127.0.0.1:9\"\n[controllers.b]\nport = "
         "\"socket://localhost:9\"\n",
         2, "qx84rctl: " + path("controllers.toml").toStdString() + ":4: controllers.b.port: "},
        {"a golden file missing",
         "[controllers.a]\nport = \"/dev/x\"\ngolden = \"golden/none.txt\"\n", 2,
         "qx84rctl: " + path("controllers.toml").toStdString() + ":3: controllers.a.golden: "},
        {"a bad URL", "[controllers.a]\nport = \"socket://\"\n", 2, "qx84rctl: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        write("controllers.toml", c.text);
        const CtlRun r = ctl({"inventory", "check", inventory()});
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err.toStdString();
        const QByteArray said = c.exitCode == 0 ? r.out : r.err;
        // Compares just the start, which fixes the file, line and key but leaves the wording after
        // them free.
        EXPECT_EQ(said.toStdString().substr(0, c.message.size()), c.message) << said.toStdString();
        // One newline means one message, with no further lines following the first error.
        EXPECT_EQ(said.count('\n'), 1);
    }
}

}  // namespace
