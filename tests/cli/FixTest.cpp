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

namespace {

// The lines of a whole read in code, and the replies they get (the 32
// S1R lines get none).
constexpr std::size_t kReadLines = 304;
constexpr std::size_t kReadReplies = 272;

// The commands that read wait longer for each reply than by default: a
// machine under load must not turn a slow reply into a failure here.
CtlRun ctl(QStringList args, const std::function<void(QProcess&)>& whileRunning = {}) {
    if (!args.isEmpty() && (args[0] == "check" || args[0] == "restore" || args[0] == "backup"))
        args << "--timeout"
             << "5000";
    return qx84r::test::runCtl(args, 90s, whileRunning);
}

// The write lines of the simulator's log, of tables in code (a read sends
// none).
std::vector<std::string> writeLines(const SimHarness& sim) {
    std::vector<std::string> out;
    for (const std::string& line : sim.receivedLines())
        if (line.rfind("S5", 0) == 0) out.push_back(line);
    return out;
}

class FleetFix : public qx84r::test::CliJournal {
protected:
    void SetUp() override {
        CliJournal::SetUp();
        ASSERT_TRUE(QDir(dir_.path()).mkpath(QStringLiteral("golden")));
    }

    QString path(const std::string& name) const { return dir_.filePath(q(name)); }
    QString inventory() const { return path("controllers.toml"); }
    QString history() const { return path("history"); }

    void write(const std::string& name, const std::string& text) const {
        QFile f(path(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text.data(), static_cast<qint64>(text.size()));
    }
    std::string read(const std::string& name) const {
        QFile f(path(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll().toStdString() : std::string();
    }

    // A simulator holding `t`.
    std::unique_ptr<SimHarness> simulator(const std::string& name, const ChannelTable& t,
                                          std::vector<std::string> extra = {}) {
        const std::string file = path(name + "-held.txt").toStdString();
        ParameterFileIO::save(file, t);
        extra.insert(extra.end(), {"--no-pacing", "--load", file});
        return std::make_unique<SimHarness>(extra);
    }

    // The journal's entries as nlohmann documents.
    std::vector<nlohmann::json> journal() const {
        std::vector<nlohmann::json> out;
        QFile f(journal_);
        if (!f.open(QIODevice::ReadOnly)) return out;
        for (const QByteArray& line : f.readAll().split('\n'))
            if (!line.isEmpty()) out.push_back(nlohmann::json::parse(line.toStdString()));
        return out;
    }
};

// The table with one cell changed.
ChannelTable with(ChannelTable t, F field, int channel, const std::string& text) {
    t.setCell(field, channel, text);
    return t;
}

// A hex byte other than `text`.
std::string other(const std::string& text) {
    return text == "1F" ? "2E" : "1F";
}

TEST_F(FleetFix, CheckFixWritesTheGoldenCellsThatDifferAndTellsWhatTheReadBackShowed) {
    // good takes every write; deaf ignores the writes of CH3 Rate (S53C...).
    const ChannelTable held = sampleTable(SpeedUnit::Code, 2);
    const ChannelTable golden =
        with(with(held, F::Rate, 3, "1F"), F::Position, 4, "+0000001");  // Position ignored
    write("golden/good.txt", ParameterFile::encode(golden));
    write("golden/deaf.txt", ParameterFile::encode(golden));
    auto good = simulator("good", held);
    auto deaf = simulator("deaf", held, {"--ignore-writes", "S53C"});
    auto ok = simulator("ok", golden);
    write("golden/ok.txt", ParameterFile::encode(golden));
    write("controllers.toml", "[controllers.good]\nport = \"" + good->port() +
                                  "\"\ngolden = \"golden/good.txt\"\nignore = [\"Position\"]\n"
                                  "[controllers.deaf]\nport = \"" +
                                  deaf->port() +
                                  "\"\ngolden = \"golden/deaf.txt\"\nignore = [\"Position\"]\n"
                                  "[controllers.ok]\nport = \"" +
                                  ok->port() + "\"\ngolden = \"golden/ok.txt\"\n");
    const std::string rate = held.cell(F::Rate, 3);

    // Without a terminal and without --yes: nothing sent at all, exit 2.
    const CtlRun refused = ctl({"check", "--inventory", inventory(), "--fix"});
    EXPECT_EQ(refused.exitCode, 2);
    EXPECT_TRUE(refused.err.contains("give --yes to write without asking"))
        << refused.err.toStdString();
    EXPECT_TRUE(refused.out.isEmpty());
    for (const SimHarness* sim : {good.get(), deaf.get(), ok.get()})
        EXPECT_TRUE(sim->receivedLines().empty());

    // --dry-run: the plan, read only.
    const CtlRun dry = ctl({"check", "--inventory", inventory(), "--fix", "--dry-run"});
    EXPECT_EQ(dry.exitCode, 3) << dry.err.toStdString();
    const auto dryLines = outLines(dry.out);
    EXPECT_NE(std::find(dryLines.begin(), dryLines.end(), "good: CH3 Rate: " + rate + " -> 1F"),
              dryLines.end())
        << dry.out.toStdString();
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
    EXPECT_EQ(planned[0].at("fix").at("cells"),
              nlohmann::json::parse(R"([{"channel": 3, "field": "Rate", "before": ")" + rate +
                                    R"(", "after": "1F"}])"));
    EXPECT_TRUE(planned[2].at("fix").is_null());
    EXPECT_TRUE(writeLines(*good).empty());

    // --yes: good is fixed (its ignored Position left alone), deaf is not.
    const QString metrics = path("check.prom");
    const CtlRun fix = ctl({"check", "--inventory", inventory(), "--fix", "--yes", "--metrics",
                            metrics, "--history", history()});
    EXPECT_EQ(fix.exitCode, 3) << fix.err.toStdString();
    EXPECT_EQ(fix.errLines().size(), 1);
    EXPECT_EQ(fix.errLines().value(0),
              "qx84rctl: check --fix: 1 cell was not taken (listed above)");
    const auto lines = outLines(fix.out);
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
    EXPECT_EQ(writeLines(*good), std::vector<std::string>{"S53C1F"});
    EXPECT_TRUE(writeLines(*ok).empty());

    // One journal entry per written controller, naming the golden file.
    const auto entries = journal();
    ASSERT_EQ(entries.size(), 2u);
    for (const auto& e : entries) {
        EXPECT_EQ(e.at("command"), "check --fix");
        const bool isGood = e.at("port") == good->port();
        EXPECT_EQ(e.at("file"), path(isGood ? "golden/good.txt" : "golden/deaf.txt").toStdString());
        EXPECT_EQ(e.at("outcome"), isGood ? "done" : "unconfirmed");
        ASSERT_EQ(e.at("cells").size(), 1u);
        EXPECT_EQ(e.at("cells")[0].at("check"), isGood ? "confirmed" : "not taken");
        EXPECT_EQ(e.at("cells")[0].at("before"), rate);
    }

    // The metrics follow the read-back: good no longer drifts, deaf does.
    const auto samples = qx84r::test::strictlyRead(read("check.prom"));
    EXPECT_EQ(samples.at("qx84r_controller_drift_cells{good}"), 0);
    EXPECT_EQ(samples.at("qx84r_controller_drift_cells{deaf}"), 1);
    EXPECT_EQ(samples.at("qx84r_run_success{}"), 1);

    // The history holds each written controller as its read-back left it.
    EXPECT_TRUE(
        gitOut(history(), {"log", "-1", "--format=%s"}).startsWith("check --fix: 2 changed"));
    const ChannelTable committed =
        ParameterFile::decode(gitOut(history(), {"show", "HEAD:good.txt"}).toStdString());
    EXPECT_EQ(committed.cell(F::Rate, 3), "1F");
    EXPECT_EQ(committed.cell(F::Position, 4), held.cell(F::Position, 4));
    const ChannelTable deafCommitted =
        ParameterFile::decode(gitOut(history(), {"show", "HEAD:deaf.txt"}).toStdString());
    EXPECT_EQ(deafCommitted.cell(F::Rate, 3), rate);

    // Afterwards check finds good in line.
    const CtlRun after = ctl({"check", "--inventory", inventory(), "good", "ok"});
    EXPECT_EQ(after.exitCode, 0) << after.out.toStdString();
}

TEST_F(FleetFix, CheckFixThatCouldNotWriteOrReadBackSaysSoAndFails) {
    const ChannelTable held = sampleTable(SpeedUnit::Code, 3);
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
        QFile::remove(journal_);
        auto sim = simulator("c", held, c.sim);
        write("controllers.toml",
              "[controllers.c]\nport = \"" + sim->port() + "\"\ngolden = \"golden/g.txt\"\n");
        const QString metrics = path("c.prom");
        const CtlRun r =
            ctl({"check", "--inventory", inventory(), "--fix", "--yes", "--metrics", metrics});
        EXPECT_EQ(r.exitCode, 1) << r.out.toStdString() << r.err.toStdString();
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
            EXPECT_EQ(entries[0].at("cells")[0].at("check"), "not read back");
        }
        const auto samples = qx84r::test::strictlyRead(read("c.prom"));
        EXPECT_EQ(samples.at("qx84r_controller_drift_cells{c}"), 1);
        EXPECT_EQ(samples.at("qx84r_run_success{}"), 0);
    }
}

TEST_F(FleetFix, CheckFixOnATerminalAsksOnceForAll) {
    const ChannelTable held = sampleTable(SpeedUnit::Code, 4);
    const ChannelTable golden = with(with(held, F::Rate, 1, other(held.cell(F::Rate, 1))), F::Jog,
                                     2, other(held.cell(F::Jog, 2)));
    write("golden/g.txt", ParameterFile::encode(golden));
    for (const auto& [answer, writes] : {std::pair{QByteArray("n\n"), false},
                                         {QByteArray("\n"), false},
                                         {QByteArray("y\n"), true}}) {
        SCOPED_TRACE(answer.toStdString());
        auto a = simulator("a", held);
        auto b = simulator("b", held);
        write("controllers.toml", "[controllers.a]\nport = \"" + a->port() +
                                      "\"\ngolden = \"golden/g.txt\"\n[controllers.b]\nport = \"" +
                                      b->port() + "\"\ngolden = \"golden/g.txt\"\n");
        QProcess p;
        p.setProgram(QStringLiteral("script"));
        p.setArguments({QStringLiteral("-qec"),
                        QLatin1Char('\'') + qx84r::test::ctlPath() +
                            QStringLiteral("' check --inventory '") + inventory() +
                            QStringLiteral("' --fix --timeout 5000"),
                        QStringLiteral("/dev/null")});
        p.start();
        ASSERT_TRUE(p.waitForStarted(10000));
        // The answer is typed once the question shows.
        QByteArray out;
        while (!out.contains("Write 4 cells to 2 controllers? [y/N]") && p.waitForReadyRead(60000))
            out += p.readAllStandardOutput();
        ASSERT_TRUE(out.contains("Write 4 cells to 2 controllers? [y/N]")) << out.toStdString();
        p.write(answer);
        ASSERT_TRUE(p.waitForFinished(60000));
        out += p.readAllStandardOutput();
        EXPECT_EQ(p.exitCode(), writes ? 0 : 3) << out.toStdString();
        EXPECT_EQ(writeLines(*a).size(), writes ? 2u : 0u);
        EXPECT_EQ(writeLines(*b).size(), writes ? 2u : 0u);
        EXPECT_EQ(out.contains("nothing was written"), !writes) << out.toStdString();
        EXPECT_EQ(out.contains("a  fixed  2 cells: "), writes) << out.toStdString();
    }
}

TEST_F(FleetFix, CheckFixWhoseHistoryCannotTakeTheFileKeepsTheWriteAndFails) {
    const ChannelTable held = sampleTable(SpeedUnit::Code, 6);
    write("golden/g.txt",
          ParameterFile::encode(with(held, F::Lmsw, 2, other(held.cell(F::Lmsw, 2)))));
    auto sim = simulator("c", held);
    write("controllers.toml",
          "[controllers.c]\nport = \"" + sim->port() + "\"\ngolden = \"golden/g.txt\"\n");
    ASSERT_EQ(ctl({"backup", "--inventory", inventory(), "--history", history()}).exitCode, 0);
    const QByteArray head = gitOut(history(), {"rev-parse", "HEAD"});
    // The disk refuses c.txt: a folder stands in its place.
    ASSERT_TRUE(QFile::remove(path("history/c.txt")));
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
    EXPECT_FALSE(r.err.contains("not fixed")) << r.err.toStdString();
    EXPECT_EQ(gitOut(history(), {"rev-parse", "HEAD"}), head);
    const auto entries = journal();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].at("outcome"), "done");
}

// A history made with the git program, with dates of our choosing: the
// first version of a.txt on 2026-12-01, the second on 2026-12-14, then a
// version that is no parameter file on 2026-12-20.
class HistoryVersions : public FleetFix {
protected:
    void SetUp() override {
        FleetFix::SetUp();
        ASSERT_TRUE(QDir().mkpath(history()));
        ASSERT_EQ(git(history(), {"init", "-q", "-b", "main"}).exitCode, 0);
        write("history/.gitattributes", "*.txt diff=qx84r\n");
        first = sampleTable(SpeedUnit::Code, 5);
        second = with(with(first, F::Rate, 3, other(first.cell(F::Rate, 3))), F::Position, 7,
                      "-0000042");
        commitVersion(ParameterFile::encode(first), "2026-12-01T02:00:00Z");
        firstId = gitOut(history(), {"rev-parse", "HEAD"}).trimmed().toStdString();
        commitVersion(ParameterFile::encode(second), "2026-12-14T02:00:00Z");
        secondId = gitOut(history(), {"rev-parse", "HEAD"}).trimmed().toStdString();
        commitVersion("COD not a table\r\n", "2026-12-20T02:00:00Z");
        junkId = gitOut(history(), {"rev-parse", "HEAD"}).trimmed().toStdString();
    }
    void commitVersion(const std::string& text, const char* date) {
        write("history/a.txt", text);
        ASSERT_EQ(git(history(), {"add", "-A"}).exitCode, 0);
        ASSERT_EQ(git(history(), {"commit", "-q", "-m", "backup: 1 changed"}, date).exitCode, 0);
    }

    ChannelTable first, second;
    std::string firstId, secondId, junkId;
};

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
    EXPECT_EQ(doc.at("cells"),
              nlohmann::json::parse(ctl({"show", path("second.txt"), "--json"}).out.toStdString())
                  .at("cells"));

    const CtlRun diff =
        ctl({"history", "--history", history(), "a", "--diff", q(firstId), q(secondId)});
    EXPECT_EQ(diff.exitCode, 3);
    EXPECT_EQ(diff.out, ctl({"diff", path("first.txt"), path("second.txt")}).out);
    EXPECT_EQ(outLines(diff.out).size(), 2u) << diff.out.toStdString();
    EXPECT_EQ(
        ctl({"history", "--history", history(), "a", "--diff", q(secondId), "HEAD~1"}).exitCode, 0);

    // Faults: each one clear line, exit status 2.
    struct Fault {
        QStringList args;
        std::string message;
    };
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
        ASSERT_EQ(r.errLines().size(), 1) << r.err.toStdString();
        EXPECT_EQ(r.errLines()[0].toStdString().substr(0, f.message.size()), f.message);
        EXPECT_TRUE(r.out.isEmpty());
    }
}

TEST_F(HistoryVersions, RestorePutsBackTheVersionOfACommitOrADateAndProvesIt) {
    auto sim = simulator("a", second);
    auto deaf = simulator("deaf", second, {"--ignore-writes", "S53C"});
    write("controllers.toml", "[controllers.a]\nport = \"" + sim->port() + "\"\n");
    const QStringList base{"restore", "a", "--inventory", inventory(), "--history", history()};

    // Faults found before anything is sent.
    struct Fault {
        QStringList args;
        std::string message;
    };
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
    EXPECT_TRUE(sim->receivedLines().empty());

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

    const CtlRun done = ctl(base + QStringList{"--at", q(firstId.substr(0, 9)), "--yes"});
    EXPECT_EQ(done.exitCode, 0) << done.err.toStdString();
    EXPECT_TRUE(outLines(done.out).back().rfind("a  restored  2 cells: ", 0) == 0)
        << done.out.toStdString();
    EXPECT_TRUE(outLines(done.out).back().ends_with("; all confirmed")) << done.out.toStdString();
    EXPECT_EQ(writeLines(*sim).size(), 4u);  // a Position is three commands, Rate one
    auto entries = journal();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].at("command"), "restore");
    EXPECT_EQ(entries[0].at("commit"), firstId);
    EXPECT_EQ(entries[0].at("outcome"), "done");
    // The controller holds the first version now: verify finds nothing.
    write("first.txt", ParameterFile::encode(first));
    EXPECT_EQ(ctl({"--port", q(sim->port()), "verify", path("first.txt")}).exitCode, 0);

    // A controller that does not take a cell: not restored, exit status 3.
    write("controllers.toml", "[controllers.a]\nport = \"" + deaf->port() + "\"\n");
    const CtlRun notTaken = ctl(base + QStringList{"--at", "2026-12-01T02:00:00Z", "--yes"});
    EXPECT_EQ(notTaken.exitCode, 3) << notTaken.err.toStdString();
    EXPECT_TRUE(notTaken.out.contains("a  not restored  2 cells: ")) << notTaken.out.toStdString();
    EXPECT_FALSE(notTaken.out.contains("all confirmed"));
    entries = journal();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[1].at("outcome"), "unconfirmed");
}

TEST_F(HistoryVersions, ApproveMakesAVersionTheGoldenFileAndTheCheckThenAgrees) {
    // The junk version is not approved: nothing changes.
    auto sim = simulator("a", second);
    const std::string text = "# hall 2\r\n\r\n[controllers.a]   # the press\r\nport = \"" +
                             sim->port() + "\"  # its line\r\nignore = [\"Backlash\"]\r\n\r\n# end";
    write("controllers.toml", text);
    const QStringList base{"approve", "a", "--inventory", inventory(), "--history", history()};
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
    EXPECT_EQ(read("controllers.toml"), inlineTable);
    EXPECT_FALSE(QFileInfo::exists(path("golden/a.txt")));
    EXPECT_TRUE(journal().empty());
    write("controllers.toml", text);

    // A disk that refuses: golden/ is a file, so golden/a.txt cannot be made.
    ASSERT_TRUE(QDir(path("golden")).removeRecursively());
    write("golden", "in the way");
    const CtlRun refused = ctl(base + QStringList{"--from", "HEAD~1"});
    EXPECT_EQ(refused.exitCode, 1) << refused.out.toStdString();
    EXPECT_TRUE(refused.err.contains("could not save the golden file"))
        << refused.err.toStdString();
    EXPECT_FALSE(refused.out.contains("approved"));
    EXPECT_EQ(read("controllers.toml"), text);
    EXPECT_TRUE(journal().empty());
    ASSERT_TRUE(QFile::remove(path("golden")));

    // Made, and named by the inventory with one line more, all else kept.
    const CtlRun made = ctl(base + QStringList{"--from", "HEAD~1"});
    EXPECT_EQ(made.exitCode, 0) << made.err.toStdString();
    EXPECT_EQ(read("golden/a.txt"), ParameterFile::encode(second));
    std::string expected = text;
    const std::string header = "[controllers.a]   # the press\r\n";
    expected.insert(expected.find(header) + header.size(), "golden = \"golden/a.txt\"\r\n");
    EXPECT_EQ(read("controllers.toml"), expected);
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
    EXPECT_EQ(read("controllers.toml"), expected);
    EXPECT_EQ(ctl({"check", "--inventory", inventory(), "a"}).exitCode, 3);
    entries = journal();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[1].at("cells").size(), 2u);
    EXPECT_EQ(entries[1].at("cells")[0].at("check"), "saved");
}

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
        EXPECT_EQ(said.toStdString().substr(0, c.message.size()), c.message) << said.toStdString();
        EXPECT_EQ(said.count('\n'), 1);
    }
}

}  // namespace
