// qx84rctl check and backup --inventory against simulated controllers on
// pseudo-terminals (one behind a real ser2net), with the inventory, the
// golden files and the metrics as real files in a temporary directory.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <algorithm>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "CtlRun.h"
#include "ExpectedTraffic.h"
#include "Ser2netHarness.h"
#include "SimHarness.h"
#include "StrictMetrics.h"
#include "WholeFile.h"
#include "files/ParameterFile.h"
#include "io/ParameterFileIO.h"
#include "table/TableDiff.h"

using namespace qx84r;
using namespace std::chrono_literals;
using qx84r::test::ctl;
using qx84r::test::CtlRun;
using qx84r::test::expectedReadLines;
using qx84r::test::outLines;
using qx84r::test::q;
using qx84r::test::sampleTable;
using qx84r::test::Ser2netHarness;
using qx84r::test::SimHarness;
using qx84r::test::strictlyRead;

namespace {

// The lines by the controller's name (the first word).
std::map<std::string, std::string> byName(const QByteArray& out) {
    std::map<std::string, std::string> lines;
    for (const std::string& line : outLines(out)) lines[line.substr(0, line.find(' '))] = line;
    return lines;
}

class Fleet : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(work_.isValid());
        ASSERT_TRUE(QDir(work_.path()).mkpath(QStringLiteral("golden")));
        ASSERT_TRUE(QDir(work_.path()).mkpath(QStringLiteral("out")));
    }

    std::string path(const std::string& name) const {
        return work_.filePath(q(name)).toStdString();
    }
    QString inventory() const { return work_.filePath(QStringLiteral("controllers.toml")); }
    QString outDir() const { return work_.filePath(QStringLiteral("out")); }

    void write(const std::string& name, const std::string& text) const {
        QFile f(q(path(name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text.data(), static_cast<qint64>(text.size()));
    }
    void writeInventory(const std::string& text) const { write("controllers.toml", text); }
    std::string read(const std::string& name) const {
        return qx84r::test::readWholeFile(path(name)).value_or(std::string());
    }

    // A simulator holding `t`.
    std::unique_ptr<SimHarness> simulator(const std::string& name, const ChannelTable& t,
                                          std::vector<std::string> extra = {"--no-pacing"}) {
        const std::string file = path(name + "-held.txt");
        ParameterFileIO::save(file, t);
        extra.insert(extra.end(), {"--load", file});
        return std::make_unique<SimHarness>(extra);
    }

    QTemporaryDir work_;
};

// The text of a parameter file with every hex letter after the header in
// lower case: what an editor or another tool may leave.
std::string lowerCaseFile(const ChannelTable& t) {
    std::string text = ParameterFile::encode(t);
    for (std::size_t i = 3; i < text.size(); ++i)
        if (text[i] >= 'A' && text[i] <= 'F') text[i] = static_cast<char>(text[i] - 'A' + 'a');
    return text;
}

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
    auto silent = simulator("silent", sampleTable(SpeedUnit::Code, 5),
                            {"--no-pacing", "--silent-after", "0"});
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
    EXPECT_EQ(all.exitCode, 1);
    ASSERT_EQ(all.errLines().size(), 1) << all.err.toStdString();
    EXPECT_EQ(all.errLines()[0],
              "qx84rctl: check: 1 of 5 controllers could not be read (listed above)");
    auto lines = byName(all.out);
    ASSERT_EQ(lines.size(), 5u) << all.out.toStdString();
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
    EXPECT_EQ(lines["silent"],
              "silent  failed   no reply from the controller to S400 (CH0); read stopped after 0 "
              "of 176 cells; the controller was not judged");
    // One whole read each, in the unit of its golden file, and nothing else.
    for (auto [sim, unit] : {std::pair{ok.get(), SpeedUnit::Code},
                             {drift.get(), SpeedUnit::Code},
                             {pps.get(), SpeedUnit::Pps},
                             {bare.get(), SpeedUnit::Code}}) {
        EXPECT_TRUE(sim->waitForLines(304, 5s));
        EXPECT_EQ(sim->receivedLines(), expectedReadLines(unit));
    }

    // Without the one that fails: drift is exit status 3, said on stdout only.
    const CtlRun drifted = ctl({"check", "--inventory", inventory(), "bare", "drift", "ok"});
    EXPECT_EQ(drifted.exitCode, 3) << drifted.err.toStdString();
    EXPECT_TRUE(drifted.err.isEmpty()) << drifted.err.toStdString();
    lines = byName(drifted.out);
    ASSERT_EQ(lines.size(), 3u) << drifted.out.toStdString();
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

TEST_F(Fleet, BadInventoriesStopBeforeAnythingIsSent) {
    SimHarness sim({"--no-pacing"});
    write("golden/good.txt", ParameterFile::encode(sampleTable(SpeedUnit::Code)));
    ChannelTable badCell = sampleTable(SpeedUnit::Code);
    std::string badText = ParameterFile::encode(badCell);
    badText[3 + 8 * 16 * 3 + 2 * 16 * 3 + 1] = 'Z';  // the second digit of CH0 Rate
    write("golden/bad-cell.txt", badText);
    write("golden/big.txt", std::string(70000, '0'));
    ASSERT_TRUE(QDir(work_.path()).mkpath(QStringLiteral("golden/folder.txt")));

    struct Case {
        const char* name;
        std::string text;     // PORT: the simulator's port
        int line;             // 0: the message names the file alone
        std::string message;  // what follows "INVENTORY:LINE: "
    };
    const std::string a = "[controllers.a]\nport = \"PORT\"\n";
    const Case cases[] = {
        {"TOML syntax", a + "golden = \n", 3, ""},
        {"a key twice", a + "port = \"PORT\"\n", 3, ""},
        {"a table twice", a + "\n[controllers.a]\n", 4, ""},
        {"a character outside ASCII outside quotes", a + "unit = \"code\" \u3001\n", 3,
         "a character outside ASCII outside a quoted string or a comment; put names and text in "
         "quotes"},
        {"unknown key at the top", "[controller.a]\nport = \"PORT\"\n", 1,
         "controller: unknown key; an inventory holds [controllers.NAME] tables"},
        {"controllers not a table", "controllers = 5\n", 1,
         "controllers: a table was expected, found an integer"},
        {"a controller not a table", "[controllers]\na = \"PORT\"\n", 2,
         "controllers.a: a table was expected ([controllers.a] with port = ...), found a string"},
        {"a name with a space", "[controllers.\"a b\"]\nport = \"PORT\"\n", 1,
         "controllers.\"a b\": the name is not a plain file name (letters, digits, - _ and . "
         "only; not . or ..)"},
        {"a name of two dots", "[controllers.\"..\"]\nport = \"PORT\"\n", 1,
         "controllers.\"..\": the name is not a plain file name"},
        {"a name Windows keeps for a device", a + "\n[controllers.AUX]\nport = \"/dev/x\"\n", 4,
         "controllers.AUX: the name is kept by Windows for a device (CON, PRN, AUX, NUL, "
         "COM1\u2013COM9 and LPT1\u2013LPT9, in any case, also with an extension): its files "
         "could not be made there; choose another name"},
        {"one with an extension", "[controllers.\"com3.press\"]\nport = \"PORT\"\n", 1,
         "controllers.\"com3.press\": the name is kept by Windows for a device"},
        {"unknown key", a + "prot = \"x\"\n", 3,
         "controllers.a.prot: unknown key; the keys are port, golden, ignore, unit, timeout and "
         "tags"},
        {"a table in a controller", a + "[controllers.a.extra]\nx = 1\n", 3,
         "controllers.a.extra: unknown key"},
        {"port of the wrong type", "[controllers.a]\nport = 7001\n", 2,
         "controllers.a.port: a string was expected, found an integer"},
        {"no port", "\n[controllers.a]\ngolden = \"golden/good.txt\"\n", 2,
         "controllers.a: no port; add port = \"/dev/ttyUSB0\" (or a socket:// or rfc2217:// URL)"},
        {"empty port", "[controllers.a]\nport = \"\"\n", 2,
         "controllers.a.port: empty; give the port's name"},
        {"a malformed port URL", "[controllers.a]\nport = \"rfc2217://host\"\n", 2,
         "controllers.a.port: "},
        {"two controllers on one port", a + "\n[controllers.b]\n\nport = \"PORT\"\n", 6,
         "controllers.b.port: \"PORT\" is the port of a (line 2); give each controller's port "
         "once"},
        {"one device server under two schemes and spellings of its host",
         "[controllers.a]\nport = \"socket://localhost:7001\"\n\n[controllers.b]\nport = "
         "\"rfc2217://127.1:7001\"\n",
         5, "controllers.b.port: \"rfc2217://127.1:7001\" is the port of a (line 2)"},
        {"the IPv6 loopback address in two spellings",
         "[controllers.a]\nport = \"socket://[::1]:7001\"\n\n[controllers.b]\nport = "
         "\"socket://[0:0:0:0:0:0:0:1]:7001\"\n",
         5, "controllers.b.port: \"socket://[0:0:0:0:0:0:0:1]:7001\" is the port of a (line 2)"},
        {"a field that is not one", a + "ignore = [\"Position\", \"Postion\"]\n", 3,
         "controllers.a.ignore: \"Postion\" is not a field; the fields are Position, Forward "
         "DGLS, Backward DGSL, HSPD, MSPD, LSPD, Rate, LMSW, Jog, ByteF and Backlash"},
        {"ignore not a list", a + "ignore = \"Position\"\n", 3,
         "controllers.a.ignore: a list of field names was expected (ignore = [\"Position\"]), "
         "found a string"},
        {"a number in ignore", a + "ignore = [3]\n", 3,
         "controllers.a.ignore: a list of field names was expected, found an integer in it"},
        {"tags not a list", a + "tags = \"hall2\"\n", 3,
         "controllers.a.tags: a list of tags was expected (tags = [\"hall2\", \"press\"]), "
         "found a string"},
        {"a number in tags", a + "tags = [\"hall2\", 2]\n", 3,
         "controllers.a.tags: a list of tags was expected, found an integer in it"},
        {"a tag with a space", a + "tags = [\"hall 2\"]\n", 3,
         "controllers.a.tags: \"hall 2\" is not a tag (letters, digits, - _ and . only; not . "
         "or ..)"},
        {"a tag twice", a + "tags = [\"press\", \"hall2\", \"press\"]\n", 3,
         "controllers.a.tags: the tag \"press\" is given twice"},
        {"a bad unit", a + "unit = \"rpm\"\n", 3,
         "controllers.a.unit: \"rpm\" is neither code nor pps"},
        {"a unit of the wrong type", a + "unit = 1\n", 3,
         "controllers.a.unit: a string was expected, found an integer"},
        {"a timeout of 0", a + "timeout = 0\n", 3,
         "controllers.a.timeout: 0 is not a number of milliseconds between 1 and 600000"},
        {"a negative timeout", a + "timeout = -5\n", 3,
         "controllers.a.timeout: -5 is not a number of milliseconds"},
        {"an absurd timeout", a + "timeout = 86400000\n", 3,
         "controllers.a.timeout: 86400000 is not a number of milliseconds"},
        {"a timeout in seconds", a + "timeout = 1.5\n", 3,
         "controllers.a.timeout: milliseconds (an integer) were expected, found a floating-point "
         "number"},
        {"a timeout as text", a + "timeout = \"1000\"\n", 3,
         "controllers.a.timeout: milliseconds (an integer) were expected, found a string"},
        {"a golden file that is not there", a + "golden = \"golden/none.txt\"\n", 3,
         "controllers.a.golden: could not read " + path("golden/none.txt") +
             ": No such file or directory"},
        {"a golden file that is a folder", a + "golden = \"golden/folder.txt\"\n", 3,
         "controllers.a.golden: could not read " + path("golden/folder.txt") +
             ": it is a directory"},
        {"a golden file with a bad cell", a + "golden = \"golden/bad-cell.txt\"\n", 3,
         "controllers.a.golden: " + path("golden/bad-cell.txt") + ": "},
        {"a golden file far too large", a + "golden = \"golden/big.txt\"\n", 3,
         "controllers.a.golden: " + path("golden/big.txt") + " is larger than 64 KiB"},
        {"a unit that is not the golden file's",
         a + "golden = \"golden/good.txt\"\n\nunit = \"pps\"\n", 5,
         "controllers.a.unit: pps, but the golden file " + path("golden/good.txt") +
             " is in Code; leave unit out or make them agree"},
        {"no controllers", "# none yet\n", 0, "no controllers; add a [controllers.NAME] table"},
    };
    const std::string inv = inventory().toStdString();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string text = c.text;
        for (std::size_t at; (at = text.find("PORT")) != std::string::npos;)
            text.replace(at, 4, sim.port());
        std::string message = c.message;
        for (std::size_t at; (at = message.find("PORT")) != std::string::npos;)
            message.replace(at, 4, sim.port());
        writeInventory(text);
        const std::string expected = "qx84rctl: " + inv +
                                     (c.line > 0 ? ":" + std::to_string(c.line) : std::string()) +
                                     ": " + message;
        for (const QStringList& args :
             {QStringList{"check", "--inventory", inventory()},
              QStringList{"backup", "--inventory", inventory(), "--to", outDir()}}) {
            SCOPED_TRACE(args.front().toStdString());
            const CtlRun r = ctl(args);
            ASSERT_TRUE(r.finished);
            EXPECT_EQ(r.exitCode, 2) << r.err.toStdString();
            ASSERT_EQ(r.errLines().size(), 1) << r.err.toStdString();
            EXPECT_EQ(r.err.toStdString().rfind(expected, 0), 0u)
                << r.err.toStdString() << "\nexpected: " << expected;
            EXPECT_TRUE(r.out.isEmpty()) << r.out.toStdString();
        }
        // Nothing reached the controller.
        EXPECT_TRUE(sim.receivedLines().empty());
    }
    EXPECT_TRUE(QDir(outDir()).isEmpty());
}

TEST_F(Fleet, BadCommandLinesStopBeforeAnythingIsSent) {
    SimHarness sim({"--no-pacing"});
    writeInventory("[controllers.a]\nport = \"" + sim.port() +
                   "\"\ntags = [\"hall2\", \"press\"]\n[controllers.b]\nport = \"/dev/null\"\n"
                   "tags = [\"hall3\", \"press\"]\n");
    const QString inv = inventory();
    const QString none = work_.filePath(QStringLiteral("none.toml"));
    struct Case {
        const char* name;
        QStringList args;
        QString message;
    };
    const Case cases[] = {
        {"a name the inventory has not",
         {"check", "--inventory", inv, "a", "c"},
         "qx84rctl: no controller \"c\" in " + inv + "; it has a and b"},
        {"a name twice",
         {"check", "--inventory", inv, "a", "a"},
         "qx84rctl: the name \"a\" is given twice"},
        {"NAME=PORT with an inventory",
         {"backup", "--inventory", inv, "--to", outDir(), "a=/dev/null"},
         "qx84rctl: with an inventory, name its controllers (NAME), not \"a=/dev/null\": the "
         "inventory gives their ports; try 'qx84rctl --help'"},
        {"backup --inventory without a place",
         {"backup", "--inventory", inv},
         "qx84rctl: backup --inventory needs --to DIR or --history DIR: where the files go; try "
         "'qx84rctl --help'"},
        {"--unit with an inventory",
         {"backup", "--inventory", inv, "--to", outDir(), "--unit", "pps"},
         "qx84rctl: --unit does not apply with --inventory; give a controller its unit in the "
         "inventory (unit = \"pps\"); try 'qx84rctl --help'"},
        {"--unit for check",
         {"check", "--inventory", inv, "--unit", "pps"},
         "qx84rctl: --unit does not apply to check; try 'qx84rctl --help'"},
        {"--to for check",
         {"check", "--inventory", inv, "--to", outDir()},
         "qx84rctl: --to does not apply to check; try 'qx84rctl --help'"},
        {"--metrics for read",
         {"read", "--port", q(sim.port()), "--metrics", "m.prom"},
         "qx84rctl: --metrics does not apply to read; try 'qx84rctl --help'"},
        {"an empty --metrics",
         {"check", "--inventory", inv, "--metrics", ""},
         "qx84rctl: --metrics needs a file name (or - for standard output); try 'qx84rctl "
         "--help'"},
        {"--metrics - with --json",
         {"check", "--inventory", inv, "--metrics", "-", "--json"},
         "qx84rctl: --metrics - and --json would both write to standard output; give --metrics "
         "FILE; try 'qx84rctl --help'"},
        {"a tag no controller has",
         {"check", "--inventory", inv, "--tag", "press", "--tag", "hall9"},
         "qx84rctl: no controller of " + inv + " has the tag \"hall9\"; nothing was sent"},
        {"tags no controller has together",
         {"backup", "--inventory", inv, "--to", outDir(), "--tag", "hall2", "--tag", "hall3"},
         "qx84rctl: no controller of " + inv + " has every tag given; nothing was sent"},
        {"a named controller without the tag",
         {"check", "--inventory", inv, "--tag", "hall3", "a"},
         "qx84rctl: the controller \"a\" has no tag \"hall3\"; nothing was sent"},
        {"a tag twice",
         {"check", "--inventory", inv, "--tag", "press", "--tag", "press"},
         "qx84rctl: the tag \"press\" is given twice"},
        {"--tag without an inventory",
         {"backup", "--to", outDir(), "--tag", "press", "a=/dev/null"},
         "qx84rctl: --tag needs --inventory FILE: the inventory gives the controllers their "
         "tags; try 'qx84rctl --help'"},
        {"--tag for read",
         {"read", "--port", q(sim.port()), "--tag", "press"},
         "qx84rctl: --tag does not apply to read; try 'qx84rctl --help'"},
        {"no reads at once",
         {"check", "--inventory", inv, "--jobs", "0"},
         "qx84rctl: --jobs needs a number of reads at once between 1 and 1024, not \"0\"; try "
         "'qx84rctl --help'"},
        {"more reads at once than there can be",
         {"backup", "--inventory", inv, "--to", outDir(), "--jobs", "1025"},
         "qx84rctl: --jobs needs a number of reads at once between 1 and 1024, not \"1025\"; "
         "try 'qx84rctl --help'"},
        {"reads at once not a number",
         {"check", "--inventory", inv, "--jobs", "all"},
         "qx84rctl: --jobs needs a number of reads at once between 1 and 1024, not \"all\"; "
         "try 'qx84rctl --help'"},
        {"no inventory file",
         {"check", "--inventory", none},
         "qx84rctl: could not read the inventory " + none +
             ": No such file or directory; nothing was sent"},
        {"a metrics file in no folder",
         {"check", "--inventory", inv, "--metrics", none + "/m.prom"},
         "qx84rctl: could not save to " + none + "/m.prom: the directory " + none +
             " does not exist"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CtlRun r = ctl(c.args);
        ASSERT_TRUE(r.finished);
        EXPECT_EQ(r.exitCode, c.name == std::string("a metrics file in no folder") ? 1 : 2);
        EXPECT_EQ(r.err.toStdString(), c.message.toStdString() + "\n");
        EXPECT_TRUE(r.out.isEmpty()) << r.out.toStdString();
        EXPECT_TRUE(sim.receivedLines().empty());
    }
}

TEST_F(Fleet, TheInventoryIsFoundByTheEnvironmentAndInTheConfigurationFolder) {
    auto sim = simulator("a", sampleTable(SpeedUnit::Code));
    writeInventory("[controllers.a]\nport = \"" + sim->port() + "\"\n");
    const QByteArray oldConfig = qgetenv("XDG_CONFIG_HOME");
    const QByteArray oldInventory = qgetenv("QX84R_INVENTORY");
    const QString config = work_.filePath(QStringLiteral("config"));
    qputenv("XDG_CONFIG_HOME", config.toLocal8Bit());
    qunsetenv("QX84R_INVENTORY");

    // Nowhere yet.
    CtlRun r = ctl({"check"});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.err.toStdString(), "qx84rctl: no inventory: " + config.toStdString() +
                                       "/qx84r/controllers.toml does not exist; give "
                                       "--inventory FILE or set QX84R_INVENTORY\n");
    // Named by the environment.
    qputenv("QX84R_INVENTORY", inventory().toLocal8Bit());
    r = ctl({"check"});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(outLines(r.out), std::vector<std::string>{"a  no golden file"});
    // In the configuration folder.
    qunsetenv("QX84R_INVENTORY");
    ASSERT_TRUE(QDir().mkpath(config + QStringLiteral("/qx84r")));
    ASSERT_TRUE(QFile::copy(inventory(), config + QStringLiteral("/qx84r/controllers.toml")));
    r = ctl({"check"});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();

    qputenv("XDG_CONFIG_HOME", oldConfig);
    if (oldInventory.isNull())
        qunsetenv("QX84R_INVENTORY");
    else
        qputenv("QX84R_INVENTORY", oldInventory);
}

TEST_F(Fleet, BackupTakesItsControllersFromTheInventory) {
    const ChannelTable codeTable = sampleTable(SpeedUnit::Code, 6);
    const ChannelTable ppsTable = sampleTable(SpeedUnit::Pps, 7);
    write("golden/p.txt", ParameterFile::encode(ppsTable));
    auto c = simulator("c", codeTable);
    auto p = simulator("p", ppsTable);
    auto other = simulator("other", sampleTable(SpeedUnit::Code, 8));
    writeInventory("[controllers.code-1]\nport = \"" + c->port() +
                   "\"\n[controllers.pps-1]\nport = \"" + p->port() +
                   "\"\ngolden = \"golden/p.txt\"\n[controllers.other]\nport = \"" + other->port() +
                   "\"\n");
    const CtlRun r =
        ctl({"backup", "--inventory", inventory(), "--to", outDir(), "pps-1", "code-1"});
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.err.isEmpty());
    const auto lines = byName(r.out);
    ASSERT_EQ(lines.size(), 2u) << r.out.toStdString();
    EXPECT_EQ(lines.at("pps-1").rfind("pps-1   ok  ", 0), 0u) << lines.at("pps-1");
    EXPECT_EQ(QDir(outDir()).entryList(QDir::Files | QDir::Hidden, QDir::Name),
              (QStringList{"code-1.txt", "pps-1.txt"}));
    // Each in its own unit: the PPS one as its golden file has it.
    EXPECT_EQ(read("out/code-1.txt"), ParameterFile::encode(codeTable));
    EXPECT_EQ(read("out/pps-1.txt"), ParameterFile::encode(ppsTable));
    EXPECT_EQ(p->receivedLines(), expectedReadLines(SpeedUnit::Pps));
    // Not named, not read.
    EXPECT_TRUE(other->receivedLines().empty());
}

TEST_F(Fleet, MetricsTellEachControllerAndKeepTheLastGoodBackup) {
    write("golden/a.txt", ParameterFile::encode(sampleTable(SpeedUnit::Code, 1)));
    ChannelTable bGolden = sampleTable(SpeedUnit::Code, 2);
    bGolden.setCell(ParameterField::Lmsw, 1, "00");
    bGolden.setCell(ParameterField::Lmsw, 2, "00");
    write("golden/b.txt", ParameterFile::encode(bGolden));
    auto a = simulator("a", sampleTable(SpeedUnit::Code, 1));
    auto b = simulator("b", sampleTable(SpeedUnit::Code, 2));
    auto silent = simulator("silent", sampleTable(SpeedUnit::Code, 3),
                            {"--no-pacing", "--silent-after", "0"});
    const std::string head = "[controllers.a]\nport = \"" + a->port() +
                             "\"\ngolden = \"golden/a.txt\"\n[controllers.b]\ngolden = "
                             "\"golden/b.txt\"\ntimeout = 300\nport = \"";
    writeInventory(head + b->port() + "\"\n");
    const QString metrics = work_.filePath(QStringLiteral("qx84r.prom"));

    // check: up, the read's time and the cells that drifted.
    CtlRun r = ctl({"check", "--inventory", inventory(), "--metrics", metrics});
    EXPECT_EQ(r.exitCode, 3) << r.err.toStdString();
    auto samples = strictlyRead(read("qx84r.prom"));
    EXPECT_EQ(samples.size(), 8u) << read("qx84r.prom");
    EXPECT_EQ(samples["qx84r_run_success{}"], 1);  // a drift is a finding, not a failed run
    EXPECT_EQ(samples["qx84r_controller_up{a}"], 1);
    EXPECT_EQ(samples["qx84r_controller_up{b}"], 1);
    EXPECT_EQ(samples["qx84r_controller_drift_cells{a}"], 0);
    EXPECT_EQ(samples["qx84r_controller_drift_cells{b}"], 2);
    EXPECT_GT(samples["qx84r_controller_read_seconds{a}"], 0);
    if (const auto verdict = qx84r::test::promtoolVerdict(metrics.toStdString())) {
        EXPECT_EQ(*verdict, "");
    }

    // backup: both saved, each with the time of its backup.
    const auto before = std::chrono::duration_cast<std::chrono::seconds>(
                            std::chrono::system_clock::now().time_since_epoch())
                            .count();
    r = ctl({"backup", "--inventory", inventory(), "--to", outDir(), "--metrics", metrics});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    samples = strictlyRead(read("qx84r.prom"));
    EXPECT_EQ(samples.size(), 8u) << read("qx84r.prom");
    EXPECT_EQ(samples["qx84r_run_success{}"], 1);
    EXPECT_GE(samples["qx84r_run_last_timestamp_seconds{}"], static_cast<double>(before));
    const double lastB = samples["qx84r_backup_last_success_timestamp_seconds{b}"];
    EXPECT_GE(lastB, static_cast<double>(before));
    EXPECT_LE(lastB, static_cast<double>(before + 120));
    EXPECT_EQ(samples.count("qx84r_controller_drift_cells{a}"), 0u);

    // b now fails: its last good backup is carried over, up is 0; a's is new.
    // The file is given as an old one to tell the carried value apart.
    std::string old = read("qx84r.prom");
    const std::string stamp = "b\"} " + std::to_string(static_cast<long long>(lastB));
    ASSERT_NE(old.find(stamp), std::string::npos) << old;
    old.replace(old.find(stamp), stamp.size(), "b\"} 1700000000");
    write("qx84r.prom", old);
    writeInventory(head + silent->port() + "\"\n");
    r = ctl({"backup", "--inventory", inventory(), "--to", outDir(), "--metrics", metrics});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err.toStdString(), "qx84rctl: backup: 1 of 2 controllers failed (listed above)\n");
    samples = strictlyRead(read("qx84r.prom"));
    EXPECT_EQ(samples["qx84r_controller_up{a}"], 1);
    EXPECT_EQ(samples["qx84r_controller_up{b}"], 0);
    EXPECT_EQ(samples["qx84r_backup_last_success_timestamp_seconds{b}"], 1700000000);
    EXPECT_EQ(samples["qx84r_run_success{}"], 0);
    EXPECT_GE(samples["qx84r_backup_last_success_timestamp_seconds{a}"],
              static_cast<double>(before));
    // No temporary file is left beside it.
    EXPECT_EQ(
        QDir(work_.path()).entryList({QStringLiteral("qx84r.prom*")}, QDir::Files | QDir::Hidden),
        QStringList{"qx84r.prom"});
    if (const auto verdict = qx84r::test::promtoolVerdict(metrics.toStdString())) {
        EXPECT_EQ(*verdict, "");
    }
}

TEST_F(Fleet, AMetricsFileThatCannotBeWrittenFailsTheRunButNotTheBackup) {
    auto a = simulator("a", sampleTable(SpeedUnit::Code, 1));
    writeInventory("[controllers.a]\nport = \"" + a->port() + "\"\n");
    CtlRun r =
        ctl({"backup", "--inventory", inventory(), "--to", outDir(), "--metrics", "/dev/full"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err.toStdString(),
              "qx84rctl: could not write the metrics to /dev/full: No space left on device\n");
    EXPECT_EQ(read("out/a.txt"), ParameterFile::encode(sampleTable(SpeedUnit::Code, 1)));
    r = ctl({"check", "--inventory", inventory(), "--metrics", "/dev/full"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err.toStdString(),
              "qx84rctl: could not write the metrics to /dev/full: No space left on device\n");
    EXPECT_EQ(outLines(r.out), std::vector<std::string>{"a  no golden file"});
}

// Every sample line of a metrics text as "name{labels}": what the node
// exporter tells apart when it serves several files of one folder.
std::vector<std::string> seriesOf(const std::string& text) {
    std::vector<std::string> out;
    for (const std::string& line : outLines(QByteArray::fromStdString(text)))
        if (!line.empty() && line[0] != '#') out.push_back(line.substr(0, line.find("} ") + 1));
    return out;
}

TEST_F(Fleet, MetricsAreForAnotherUserAndCheckAndBackupShareAFolder) {
    auto a = simulator("a", sampleTable(SpeedUnit::Code, 1));
    writeInventory("[controllers.a]\nport = \"" + a->port() + "\"\n");
    // Under the service's umask, and over a file of mode 0600.
    write("check.prom", "");
    ASSERT_TRUE(QFile::setPermissions(q(path("check.prom")),
                                      QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    const auto masked = [](const QStringList& args) {
        return qx84r::test::runCtl(args, 90s, {}, {}, false, [] { ::umask(027); });
    };
    CtlRun r = masked({"check", "--inventory", inventory(), "--metrics", q(path("check.prom"))});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    r = masked({"backup", "--inventory", inventory(), "--to", outDir(), "--metrics",
                q(path("backup.prom"))});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QFileDevice::Permissions all = QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                         QFileDevice::ReadUser | QFileDevice::WriteUser |
                                         QFileDevice::ReadGroup | QFileDevice::ReadOther;
    for (const char* file : {"check.prom", "backup.prom"}) {
        SCOPED_TRACE(file);
        EXPECT_EQ(QFile::permissions(q(path(file))), all);
        strictlyRead(read(file));
        if (const auto verdict = qx84r::test::promtoolVerdict(path(file))) {
            EXPECT_EQ(*verdict, "");
        }
    }
    // No series of one file is one of the other's, and both have theirs.
    const std::vector<std::string> check = seriesOf(read("check.prom"));
    const std::vector<std::string> backup = seriesOf(read("backup.prom"));
    for (const std::string& series : check)
        EXPECT_EQ(std::count(backup.begin(), backup.end(), series), 0) << series;
    EXPECT_NE(std::find(check.begin(), check.end(),
                        "qx84r_controller_up{command=\"check\",controller=\"a\"}"),
              check.end());
    EXPECT_NE(std::find(backup.begin(), backup.end(),
                        "qx84r_controller_up{command=\"backup\",controller=\"a\"}"),
              backup.end());
}

TEST_F(Fleet, ControllersARunDidNotFinishKeepTheirLastValues) {
    auto a = simulator("a", sampleTable(SpeedUnit::Code, 1));
    // Paced as a real controller: still reading when the signal comes.
    auto slow = simulator("slow", sampleTable(SpeedUnit::Code, 2), {});
    auto gone = simulator("b", sampleTable(SpeedUnit::Code, 3));
    writeInventory("[controllers.a]\nport = \"" + a->port() + "\"\n[controllers.slow]\nport = \"" +
                   slow->port() + "\"\n[controllers.b]\nport = \"" + gone->port() + "\"\n");
    const QString metrics = q(path("backup.prom"));
    const QStringList backup{"backup", "--inventory", inventory(), "--to",
                             outDir(), "--metrics",   metrics};
    // The earlier run's values, told apart by their numbers.
    write("backup.prom",
          "qx84r_controller_up{command=\"backup\",controller=\"slow\"} 1\n"
          "qx84r_controller_read_seconds{command=\"backup\",controller=\"slow\"} 77\n"
          "qx84r_backup_last_success_timestamp_seconds{command=\"backup\",controller=\"slow\"} "
          "1700000000\n"
          "qx84r_controller_up{command=\"backup\",controller=\"b\"} 1\n"
          "qx84r_controller_read_seconds{command=\"backup\",controller=\"b\"} 66\n"
          "qx84r_backup_last_success_timestamp_seconds{command=\"backup\",controller=\"b\"} "
          "1600000000\n"
          "qx84r_controller_up{command=\"backup\",controller=\"removed\"} 1\n");
    {
        SCOPED_TRACE("a run over some controllers keeps the others'");
        const CtlRun r = ctl(QStringList(backup) << "a");
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
        auto samples = strictlyRead(read("backup.prom"));
        EXPECT_EQ(samples["qx84r_controller_up{a}"], 1);
        EXPECT_EQ(samples["qx84r_controller_up{slow}"], 1);
        EXPECT_EQ(samples["qx84r_controller_read_seconds{b}"], 66);
        EXPECT_EQ(samples["qx84r_backup_last_success_timestamp_seconds{b}"], 1600000000);
        EXPECT_EQ(samples["qx84r_backup_last_success_timestamp_seconds{slow}"], 1700000000);
        EXPECT_EQ(samples.count("qx84r_controller_up{removed}"), 0u) << "not in the inventory";
        EXPECT_EQ(samples["qx84r_run_success{}"], 1);
    }
    {
        SCOPED_TRACE("an interrupted run: slow keeps its values, its read's time is what it ran");
        const CtlRun r = ctl(backup, [&](QProcess& p) {
            ASSERT_TRUE(slow->waitForLines(40, 20s));
            ::kill(static_cast<pid_t>(p.processId()), SIGTERM);
        });
        ASSERT_TRUE(r.finished);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_NE(r.out.indexOf("slow  failed  interrupted after "), -1) << r.out.toStdString();
        auto samples = strictlyRead(read("backup.prom"));
        EXPECT_EQ(samples["qx84r_controller_up{slow}"], 1);
        EXPECT_EQ(samples["qx84r_backup_last_success_timestamp_seconds{slow}"], 1700000000);
        const double ran = samples["qx84r_controller_read_seconds{slow}"];
        EXPECT_GT(ran, 0);
        EXPECT_NE(ran, 77);
        EXPECT_EQ(samples["qx84r_controller_up{a}"], 1);
        EXPECT_EQ(samples["qx84r_controller_up{b}"], 1);
        EXPECT_EQ(samples["qx84r_run_success{}"], 0);
        if (const auto verdict = qx84r::test::promtoolVerdict(path("backup.prom"))) {
            EXPECT_EQ(*verdict, "");
        }
    }
}

TEST_F(Fleet, MetricsGoWhereTheyAreToldOrAreToldAtOnce) {
    auto a = simulator("a", sampleTable(SpeedUnit::Code, 1));
    writeInventory("[controllers.a]\nport = \"" + a->port() + "\"\n");
    {
        SCOPED_TRACE("--metrics - is standard output");
        const CtlRun r =
            qx84r::test::runCtl({"check", "--inventory", inventory(), "--metrics", "-"}, 90s, {},
                                {}, false, [dir = QFile::encodeName(work_.path())] {
                                    if (::chdir(dir.constData()) != 0) ::_exit(120);
                                });
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
        const std::string out = r.out.toStdString();
        ASSERT_EQ(out.rfind("a  no golden file\n", 0), 0u) << out;
        const auto samples = strictlyRead(out.substr(out.find('\n') + 1));
        EXPECT_EQ(samples.at("qx84r_controller_up{a}"), 1);
        EXPECT_FALSE(QFile::exists(work_.filePath(QStringLiteral("-"))));
    }
    const QString nowhere = work_.filePath(QStringLiteral("nowhere/m.prom"));
    const QString link = work_.filePath(QStringLiteral("link.prom"));
    ASSERT_TRUE(QFile::link(nowhere, link));
    {
        SCOPED_TRACE("a symbolic link into no folder stops a check before it reads");
        const std::size_t heard = a->receivedLines().size();
        const CtlRun r = ctl({"check", "--inventory", inventory(), "--metrics", link});
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.err.toStdString(), "qx84rctl: could not save to " + link.toStdString() +
                                           ": the directory " +
                                           work_.filePath(QStringLiteral("nowhere")).toStdString() +
                                           " does not exist (where the symbolic link points)\n");
        EXPECT_EQ(a->receivedLines().size(), heard);
    }
    {
        SCOPED_TRACE("a backup is told at once and goes on; the run ends with 1");
        const CtlRun r =
            ctl({"backup", "--inventory", inventory(), "--to", outDir(), "--metrics", link});
        EXPECT_EQ(r.exitCode, 1);
        const std::string problem = "could not write the metrics to " + link.toStdString() +
                                    ": the directory " +
                                    work_.filePath(QStringLiteral("nowhere")).toStdString() +
                                    " does not exist (where the symbolic link points)";
        EXPECT_EQ(r.err.toStdString(),
                  "qx84rctl: " + problem +
                      "; the backups go on without them\nqx84rctl: " + problem + "\n");
        EXPECT_EQ(outLines(r.out).size(), 1u) << r.out.toStdString();
        EXPECT_EQ(read("out/a.txt"), ParameterFile::encode(sampleTable(SpeedUnit::Code, 1)));
    }
    {
        SCOPED_TRACE("a symbolic link to a file not yet there is taken");
        const QString later = work_.filePath(QStringLiteral("later.prom"));
        QFile::remove(link);
        ASSERT_TRUE(QFile::link(later, link));
        const CtlRun r = ctl({"check", "--inventory", inventory(), "--metrics", link});
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        EXPECT_TRUE(QFileInfo(link).isSymLink());
        EXPECT_EQ(strictlyRead(read("later.prom")).at("qx84r_controller_up{a}"), 1);
    }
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
        for (const char ch : r.out.toStdString())
            EXPECT_TRUE(ch == '\n' || static_cast<unsigned char>(ch) >= 0x20)
                << r.out.toStdString();
        auto lines = byName(r.out);
        EXPECT_EQ(lines["esc"].rfind(c.esc, 0), 0u) << lines["esc"];
        const std::string& m = lines["midway"];
        EXPECT_NE(m.find("no reply from the controller to "), std::string::npos) << m;
        EXPECT_NE(m.find("; read stopped after "), std::string::npos) << m;
        EXPECT_TRUE(m.size() > c.midway.size() &&
                    m.compare(m.size() - c.midway.size(), c.midway.size(), c.midway) == 0)
            << m;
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
    for (int i = 0; i < count; ++i) {
        const auto& c = doc["controllers"][static_cast<std::size_t>(i)];
        EXPECT_EQ(c.at("name"), "c" + std::to_string(i));
        EXPECT_EQ(c.at("status"), i == 70 ? "no-golden" : "failed") << c.dump();
    }
    EXPECT_EQ(sim->receivedLines(), expectedReadLines(SpeedUnit::Code));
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
    const std::vector<std::string> lines = outLines(check.out);
    ASSERT_EQ(lines.size(), 2u) << check.out.toStdString();
    EXPECT_EQ(lines[0].rfind("slow ", 0), 0u) << lines[0];
    EXPECT_EQ(lines[1].rfind("fast ", 0), 0u) << lines[1];
    EXPECT_EQ(slow->receivedLines(), expectedReadLines(SpeedUnit::Code));
    EXPECT_EQ(fast->receivedLines(), expectedReadLines(SpeedUnit::Code));
    EXPECT_TRUE(other->receivedLines().empty());

    const CtlRun backup =
        ctl({"backup", "--inventory", inventory(), "--to", outDir(), "--tag", "hall3"});
    EXPECT_EQ(backup.exitCode, 0) << backup.err.toStdString();
    EXPECT_EQ(QDir(outDir()).entryList(QDir::Files), QStringList{QStringLiteral("other.txt")});
    EXPECT_EQ(other->receivedLines(), expectedReadLines(SpeedUnit::Code));
}

TEST_F(Fleet, CheckThroughARealSer2net) {
    const std::string why = Ser2netHarness::unavailableReason();
    if (!why.empty()) GTEST_SKIP() << why;
    const ChannelTable table = sampleTable(SpeedUnit::Code, 9);
    write("golden/far.txt", ParameterFile::encode(table));
    auto far = simulator("far", table);
    auto near = simulator("near", table);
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
    EXPECT_EQ(far->receivedLines(), expectedReadLines(SpeedUnit::Code));
}

TEST_F(Fleet, ASignalStopsEveryReadOfTheCheck) {
    // Paced, as real controllers: the reads take long enough for the signal.
    auto a = simulator("a", sampleTable(SpeedUnit::Code, 1), {});
    auto b = simulator("b", sampleTable(SpeedUnit::Code, 2), {});
    writeInventory("[controllers.a]\nport = \"" + a->port() + "\"\n[controllers.b]\nport = \"" +
                   b->port() + "\"\n");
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
        ASSERT_LT(sent->size(), read.size());
        EXPECT_EQ(*sent, std::vector<std::string>(read.begin(), read.begin() + sent->size()));
    }
}

TEST_F(Fleet, HelpTellsTheCommandsAndTheInventory) {
    const CtlRun help = ctl({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    for (const char* text :
         {"check [--inventory FILE] [NAME ...] [--tag TAG] [--jobs N] [--json]",
          "backup --inventory FILE (--to DIR | --history DIR) [NAME ...] [--tag TAG]",
          "[controllers.press-1]", "tags = [\"hall2\", \"press\"]", "--inventory <FILE>",
          "--metrics <FILE>", "--tag <TAG>", "--jobs <N>",
          "qx84r_backup_last_success_timestamp_seconds", "3  cells differ"})
        EXPECT_TRUE(help.out.contains(text)) << text;
}

}  // namespace
