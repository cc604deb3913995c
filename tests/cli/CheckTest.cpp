// qx84rctl check against simulated controllers on pseudo-terminals (one
// behind a real ser2net), with the inventory and the golden files as real
// files in a temporary directory.
#include <gtest/gtest.h>
#include <signal.h>

#include <QByteArray>
#include <QProcess>
#include <QRegularExpression>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "CtlRun.h"
#include "ExpectedTraffic.h"
#include "FleetFixture.h"
#include "Ser2netHarness.h"
#include "SimHarness.h"
#include "files/ParameterFile.h"

using namespace qx84r;
using namespace std::chrono_literals;
using qx84r::test::byName;
using qx84r::test::ctl;
using qx84r::test::CtlRun;
using qx84r::test::expectedReadLines;
using qx84r::test::Fleet;
using qx84r::test::outLines;
using qx84r::test::q;
using qx84r::test::sampleTable;
using qx84r::test::Ser2netHarness;
using qx84r::test::SimHarness;

namespace {

// The text of a parameter file with every hex letter after the header in
// lower case: what an editor or another tool may leave.
std::string lowerCaseFile(const ChannelTable& t) {
    std::string text = ParameterFile::encode(t);
    // Starts at 3 to leave the header as it is: COD itself holds the hex letters C and D, and a
    // file that begins with "cod" is refused for its unknown header. After it a cell "1F" becomes
    // "1f", while digits and signs stay.
    for (std::size_t i = 3; i < text.size(); ++i)
        if (text[i] >= 'A' && text[i] <= 'F') text[i] = static_cast<char>(text[i] - 'A' + 'a');
    return text;
}

// Each of the five controllers stands for one outcome: equal, differing, equal in the other speed
// unit, nothing to compare with, and not answering. The same inventory is then checked in full, by
// chosen names, and as JSON. The traffic is compared after the first run only, because each later
// run reads controllers again.
TEST_F(Fleet, CheckHoldsEachControllerAgainstItsGoldenFile) {
    using F = ParameterField;
    // ok: the golden file in lower case, its Position moved in operation (ignored).
    const ChannelTable okTable = sampleTable(SpeedUnit::Code, 1);
    ChannelTable okGolden = okTable;
    okGolden.setCell(F::Position, 4, "+0000001");
    write("golden/ok.txt", lowerCaseFile(okGolden));
    // drift: two cells differ, a third only in an ignored column.
    const ChannelTable driftTable = sampleTable(SpeedUnit::Code, 2);
    ChannelTable driftGolden = driftTable;
    // setCell counts channels from 0, as the output does: 3 is CH3 and 9 is CH9. Backlash of CH0
    // differs too, but the inventory ignores that column, so the report must say 2 cells and not
    // 3.
    driftGolden.setCell(F::Rate, 3, "1F");
    driftGolden.setCell(F::Jog, 9, "A5");
    driftGolden.setCell(F::Backlash, 0, "+0999");
    write("golden/drift.txt", ParameterFile::encode(driftGolden));
    // pps: read in its golden file's unit.
    const ChannelTable ppsTable = sampleTable(SpeedUnit::Pps, 4);
    write("golden/pps.txt", ParameterFile::encode(ppsTable));

    auto ok = simulator("ok", okTable);
    auto drift = simulator("drift", driftTable);
    auto pps = simulator("pps", ppsTable);
    auto bare = simulator("bare", sampleTable(SpeedUnit::Code, 3));
    // With no reply at all, the read fails at its first query that needs one. The golden file
    // named for it is the one of ok, so the failure comes from the controller and not from the
    // file.
    auto silent = simulator("silent", sampleTable(SpeedUnit::Code, 5),
                            {"--no-pacing", "--silent-after", "0"});
    // The order of the tables matters, since the JSON list further down is expected in it.
    // "backlash" in lower case must still match the column Backlash, otherwise drift would show a
    // third cell. bare has no golden line at all.
    writeInventory("[controllers.ok]\nport = \"" + ok->port() +
                   "\"\ngolden = \"golden/ok.txt\"\nignore = [\"Position\"]\n\n"
                   "[controllers.drift]\nport = \"" +
                   drift->port() +
                   "\"\ngolden = \"golden/drift.txt\"\nignore = [\"backlash\"]\n\n"
                   "[controllers.pps]\nport = \"" +
                   pps->port() +
                   "\"\ngolden = \"golden/pps.txt\"\n\n"
                   "[controllers.bare]\nport = \"" +
                   bare->port() +
                   "\"\n\n"
                   "[controllers.silent]\nport = \"" +
                   silent->port() + "\"\ngolden = \"golden/ok.txt\"\ntimeout = 300\n");

    const CtlRun all = ctl({"check", "--inventory", inventory()});
    ASSERT_TRUE(all.finished);
    // drift alone would give 3, but a controller that could not be read weighs more: with both in
    // one run the status is 1.
    EXPECT_EQ(all.exitCode, 1);
    ASSERT_EQ(all.errLines().size(), 1) << all.err.toStdString();
    EXPECT_EQ(all.errLines()[0],
              "qx84rctl: check: 1 of 5 controllers could not be read (listed above)");
    auto lines = byName(all.out);
    ASSERT_EQ(lines.size(), 5u) << all.out.toStdString();
    // The seconds vary from run to run, so only their form is matched. The name column is as wide
    // as the longest name plus two spaces: silent has 6 letters, so ok is padded to 8.
    EXPECT_TRUE(
        QString::fromStdString(lines["ok"])
            .contains(QRegularExpression(QStringLiteral("^ok      ok       \\d+\\.\\d s$"))))
        << lines["ok"];
    const std::string rate = driftTable.cell(F::Rate, 3);
    const std::string jog = driftTable.cell(F::Jog, 9);
    EXPECT_EQ(lines["drift"], "drift   drift    2 cells: CH3 Rate " + rate +
                                  " (golden 1F), CH9 Jog " + jog + " (golden A5)");
    EXPECT_TRUE(lines["pps"].rfind("pps     ok       ", 0) == 0) << lines["pps"];
    EXPECT_EQ(lines["bare"], "bare    no golden file");
    // A read begins with two S1R commands and goes on with S400, the first one whose missing reply
    // ends it. 176 cells are 11 columns of 16 channels.
    EXPECT_EQ(lines["silent"],
              "silent  failed   no reply from the controller to S400 (CH0); read stopped after 0 "
              "of 176 cells; the controller was not judged");
    // One whole read each, in the unit of its golden file, and nothing else.
    for (auto [sim, unit] : {std::pair{ok.get(), SpeedUnit::Code},
                             {drift.get(), SpeedUnit::Code},
                             {pps.get(), SpeedUnit::Pps},
                             {bare.get(), SpeedUnit::Code}}) {
        // Taken before the next run, which would add a second read to the same record. silent is
        // left out of the loop, as its read broke off.
        const auto sent = sim->receivedBeforeMark(10s);
        ASSERT_TRUE(sent);
        EXPECT_EQ(*sent, expectedReadLines(unit));
    }

    // Without the one that fails: drift is exit status 3, said on stdout only.
    const CtlRun drifted = ctl({"check", "--inventory", inventory(), "bare", "drift", "ok"});
    EXPECT_EQ(drifted.exitCode, 3) << drifted.err.toStdString();
    EXPECT_TRUE(drifted.err.isEmpty()) << drifted.err.toStdString();
    lines = byName(drifted.out);
    ASSERT_EQ(lines.size(), 3u) << drifted.out.toStdString();
    // The longest of the three names is drift with 5 letters, so bare is padded to 7 here and not
    // to 8 as in the full run.
    EXPECT_EQ(lines["bare"], "bare   no golden file");  // padded to the names chosen

    const CtlRun good = ctl({"check", "--inventory", inventory(), "pps", "ok"});
    EXPECT_EQ(good.exitCode, 0) << good.err.toStdString();
    EXPECT_TRUE(good.err.isEmpty()) << good.err.toStdString();
    EXPECT_EQ(outLines(good.out).size(), 2u);

    // The same as one JSON document, in the order of the inventory.
    const CtlRun json = ctl({"check", "--inventory", inventory(), "--json"});
    EXPECT_EQ(json.exitCode, 1);
    ASSERT_EQ(json.errLines().size(), 1) << json.err.toStdString();
    EXPECT_EQ(json.errLines()[0],
              "qx84rctl: check: 1 of 5 controllers could not be read (in the JSON above)");
    const nlohmann::json doc = nlohmann::json::parse(json.out.toStdString());
    const auto& list = doc.at("controllers");
    ASSERT_EQ(list.size(), 5u);
    std::vector<std::string> names, statuses;
    for (const auto& c : list) {
        names.push_back(c.at("name"));
        statuses.push_back(c.at("status"));
        EXPECT_GT(c.at("seconds").get<double>(), 0.0);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"ok", "drift", "pps", "bare", "silent"}));
    EXPECT_EQ(statuses, (std::vector<std::string>{"ok", "drift", "ok", "no-golden", "failed"}));
    EXPECT_EQ(list[0].at("port"), ok->port());
    // Built by pasting the two sample values into the text and compared as parsed JSON, so spacing
    // and key order do not count. The channel has to be a number and both values strings; the
    // ignored Backlash cell must not appear.
    EXPECT_EQ(list[1].at("cells"),
              nlohmann::json::parse(R"([{"channel": 3, "field": "Rate", "golden": "1F",
                                         "controller": ")" +
                                    rate + R"("}, {"channel": 9, "field": "Jog", "golden": "A5",
                                         "controller": ")" +
                                    jog + R"("}])"));
    EXPECT_TRUE(list[1].at("error").is_null());
    EXPECT_EQ(list[4].at("error").get<std::string>().rfind(
                  "no reply from the controller to S400 (CH0)", 0),
              0u);
}

// A reply or a port name that holds control characters does not reach the
// terminal raw from check's and backup's lines: \xHH, as the journal's table.
TEST_F(Fleet, LinesShowControlCharactersEscaped) {
    auto midway = simulator("midway", sampleTable(SpeedUnit::Code, 1),
                            {"--no-pacing", "--silent-after", "100"});
    writeInventory(
        "[controllers.esc]\nport = \"/dev/qx84r-none\\u001b[31m\\u0007\\\\\"\n"
        "[controllers.midway]\ntimeout = 300\nport = \"" +
        midway->port() + "\"\n");
    struct Case {
        QStringList args;
        std::string esc;     // the line's start
        std::string midway;  // the line's end
    };
    // check pads the status to 9 characters and backup to 8, and their closing words differ. What
    // follows the colon in the line of esc is left open, and so is the start of the one for
    // midway.
    const Case cases[] = {
        {{"check", "--inventory", inventory(), "esc", "midway"},
         "esc     failed   could not open /dev/qx84r-none\\x1B[31m\\x07\\x5C: ",
         "; the controller was not judged"},
        {{"backup", "--inventory", inventory(), "--to", outDir(), "esc", "midway"},
         "esc     failed  could not open /dev/qx84r-none\\x1B[31m\\x07\\x5C: ",
         "; nothing was saved"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.first().toStdString());
        const CtlRun r = ctl(c.args);
        EXPECT_EQ(r.exitCode, 1);
        // The cast matters where char is signed: a UTF-8 byte such as 0xE2 would be negative there
        // and count as a control character. Newline is the one exception, as it ends the lines.
        for (const char ch : r.out.toStdString())
            EXPECT_TRUE(ch == '\n' || static_cast<unsigned char>(ch) >= 0x20)
                << r.out.toStdString();
        auto lines = byName(r.out);
        EXPECT_EQ(lines["esc"].rfind(c.esc, 0), 0u) << lines["esc"];
        const std::string& m = lines["midway"];
        EXPECT_NE(m.find("no reply from the controller to "), std::string::npos) << m;
        EXPECT_NE(m.find("; read stopped after "), std::string::npos) << m;
        // The size is compared first because the subtraction is unsigned: with a line shorter than
        // the ending it would wrap round, and compare would throw for a position past the end.
        EXPECT_TRUE(m.size() > c.midway.size() &&
                    m.compare(m.size() - c.midway.size(), c.midway.size(), c.midway) == 0)
            << m;
        // The read command's message for a broken read goes on to list fresh cells and earlier
        // values; check and backup must leave that part out.
        EXPECT_EQ(m.find("earlier value"), std::string::npos) << m;
    }
}

TEST_F(Fleet, MoreControllersThanReadsAtOnceAreEachReadOnce) {
    // Ports that fail at once, and one real controller among them, past the
    // number of reads that run at the same time (--jobs).
    auto sim = simulator("real", sampleTable(SpeedUnit::Code));
    std::string text;
    const int count = 140;
    for (int i = 0; i < count; ++i)
        text += "[controllers.c" + std::to_string(i) + "]\nport = \"" +
                (i == 70 ? sim->port() : path("no-port-" + std::to_string(i))) + "\"\n";
    writeInventory(text);
    const CtlRun r = ctl({"check", "--inventory", inventory(), "--json", "--jobs", "8"});
    EXPECT_EQ(r.exitCode, 1);
    const nlohmann::json doc = nlohmann::json::parse(r.out.toStdString());
    ASSERT_EQ(doc.at("controllers").size(), static_cast<std::size_t>(count));
    // Reads may end in another order than they start, yet the list must follow the inventory: c2
    // comes before c10, which sorting by name would turn round.
    for (int i = 0; i < count; ++i) {
        const auto& c = doc["controllers"][static_cast<std::size_t>(i)];
        EXPECT_EQ(c.at("name"), "c" + std::to_string(i));
        EXPECT_EQ(c.at("status"), i == 70 ? "no-golden" : "failed") << c.dump();
    }
    const auto sent = sim->receivedBeforeMark(10s);
    ASSERT_TRUE(sent);
    EXPECT_EQ(*sent, expectedReadLines(SpeedUnit::Code));
}

// --tag chooses the controllers that carry every tag given, for check and
// backup alike, and nothing is sent to the others; --jobs 1 reads one
// controller after the other, so a slow first one still finishes first.
TEST_F(Fleet, TagsChooseTheControllersAndJobsBoundTheReadsAtOnce) {
    const ChannelTable table = sampleTable(SpeedUnit::Code, 3);
    write("golden/g.txt", ParameterFile::encode(table));
    auto slow = simulator("slow", table, {"--no-pacing", "--reply-delay", "5"});
    auto fast = simulator("fast", table);
    auto other = simulator("other", table);
    // slow and fast carry both tags, in opposite orders, while other shares only press. If one
    // matching tag were enough, other would be checked too and the output would have three lines.
    writeInventory("[controllers.slow]\nport = \"" + slow->port() +
                   "\"\ngolden = \"golden/g.txt\"\ntags = [\"hall2\", \"press\"]\n\n"
                   "[controllers.other]\nport = \"" +
                   other->port() +
                   "\"\ngolden = \"golden/g.txt\"\ntags = [\"hall3\", \"press\"]\n\n"
                   "[controllers.fast]\nport = \"" +
                   fast->port() + "\"\ngolden = \"golden/g.txt\"\ntags = [\"press\", \"hall2\"]\n");

    const CtlRun check = ctl(
        {"check", "--inventory", inventory(), "--tag", "hall2", "--tag", "press", "--jobs", "1"});
    ASSERT_TRUE(check.finished);
    EXPECT_EQ(check.exitCode, 0) << check.err.toStdString();
    // Kept as a list and not keyed by name, because the order is the point: with two reads at
    // once, fast could be done before slow.
    const std::vector<std::string> lines = outLines(check.out);
    ASSERT_EQ(lines.size(), 2u) << check.out.toStdString();
    EXPECT_EQ(lines[0].rfind("slow ", 0), 0u) << lines[0];
    EXPECT_EQ(lines[1].rfind("fast ", 0), 0u) << lines[1];
    for (SimHarness* sim : {slow.get(), fast.get()}) {
        const auto sent = sim->receivedBeforeMark(10s);
        ASSERT_TRUE(sent);
        EXPECT_EQ(*sent, expectedReadLines(SpeedUnit::Code));
    }
    EXPECT_TRUE(other->receivedLines().empty());

    const CtlRun backup =
        ctl({"backup", "--inventory", inventory(), "--to", outDir(), "--tag", "hall3"});
    EXPECT_EQ(backup.exitCode, 0) << backup.err.toStdString();
    EXPECT_EQ(QDir(outDir()).entryList(QDir::Files), QStringList{QStringLiteral("other.txt")});
    // The backup's read is all it ever got: the check before sent it nothing.
    const auto sent = other->receivedBeforeMark(10s);
    ASSERT_TRUE(sent);
    EXPECT_EQ(*sent, expectedReadLines(SpeedUnit::Code));
}

TEST_F(Fleet, CheckThroughARealSer2net) {
    // An empty reason means that ser2net can be used; otherwise the test is skipped with the
    // reason and does not fail.
    const std::string why = Ser2netHarness::unavailableReason();
    if (!why.empty()) GTEST_SKIP() << why;
    const ChannelTable table = sampleTable(SpeedUnit::Code, 9);
    write("golden/far.txt", ParameterFile::encode(table));
    auto far = simulator("far", table);
    auto near = simulator("near", table);
    // Declared after far, so it is destroyed first: the server goes away before the simulator
    // whose port it holds.
    Ser2netHarness server(far->port(), Ser2netHarness::Accepter::Rfc2217);
    writeInventory("[controllers.far]\nport = \"" + server.url() +
                   "\"\ngolden = \"golden/far.txt\"\n[controllers.near]\nport = \"" + near->port() +
                   "\"\ngolden = \"golden/far.txt\"\n");
    const CtlRun r = ctl({"check", "--inventory", inventory(), "--json"});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    const nlohmann::json doc = nlohmann::json::parse(r.out.toStdString());
    ASSERT_EQ(doc.at("controllers").size(), 2u);
    EXPECT_EQ(doc["controllers"][0]["port"], server.url());
    EXPECT_EQ(doc["controllers"][0]["status"], "ok");
    EXPECT_EQ(doc["controllers"][1]["status"], "ok");
    // Once ser2net has let go of the device, what came before the mark is all.
    ASSERT_TRUE(server.waitForDeviceClosed(10s));
    const auto sent = far->receivedBeforeMark(10s);
    ASSERT_TRUE(sent);
    EXPECT_EQ(*sent, expectedReadLines(SpeedUnit::Code));
}

TEST_F(Fleet, ASignalStopsEveryReadOfTheCheck) {
    // Paced, as real controllers: the reads take long enough for the signal.
    auto a = simulator("a", sampleTable(SpeedUnit::Code, 1), {});
    auto b = simulator("b", sampleTable(SpeedUnit::Code, 2), {});
    writeInventory("[controllers.a]\nport = \"" + a->port() + "\"\n[controllers.b]\nport = \"" +
                   b->port() + "\"\n");
    // The callback runs while qx84rctl is still at work. An ASSERT inside it leaves only the
    // callback: if the 30 lines never came, no signal would be sent and the checks further down
    // would show it.
    const CtlRun r = ctl({"check", "--inventory", inventory()}, [&](QProcess& p) {
        ASSERT_TRUE(a->waitForLines(30, 20s));
        ::kill(static_cast<pid_t>(p.processId()), SIGTERM);
    });
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err.toStdString(), "qx84rctl: check interrupted: 0 of 2 read (listed above)\n");
    const auto lines = outLines(r.out);
    ASSERT_EQ(lines.size(), 2u) << r.out.toStdString();
    for (const std::string& line : lines) {
        EXPECT_NE(line.find("  failed   interrupted after "), std::string::npos) << line;
        EXPECT_EQ(line.find("saved"), std::string::npos) << line;
    }
    // Stopped between two commands: whole commands of the read from its
    // start (a command cut short would run into the mark), never all of it.
    for (SimHarness* sim : {a.get(), b.get()}) {
        const auto sent = sim->receivedBeforeMark(10s);
        ASSERT_TRUE(sent);
        const std::vector<std::string> read = expectedReadLines(SpeedUnit::Code);
        // This guards the next line as well: read.begin() plus a larger count would run past the
        // end of the 304 expected lines. b is not waited for, so it may have received any number
        // below that.
        ASSERT_LT(sent->size(), read.size());
        EXPECT_EQ(*sent, std::vector<std::string>(read.begin(), read.begin() + sent->size()));
    }
}

TEST_F(Fleet, HelpTellsTheCommandsAndTheInventory) {
    const CtlRun help = ctl({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    // Only fragments are looked for, so the layout and the wording around them may change freely.
    for (const char* text :
         {"check [--inventory FILE] [NAME ...] [--tag TAG] [--jobs N] [--json]",
          "backup --inventory FILE (--to DIR | --history DIR) [NAME ...] [--tag TAG]",
          "[controllers.press-1]", "tags = [\"hall2\", \"press\"]", "--inventory <FILE>",
          "--metrics <FILE>", "--tag <TAG>", "--jobs <N>",
          "qx84r_backup_last_success_timestamp_seconds", "3  cells differ"})
        EXPECT_TRUE(help.out.contains(text)) << text;
}

}  // namespace
