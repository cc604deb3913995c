// Where qx84rctl check and backup find their inventory, and the inventories
// and command lines they refuse before anything is sent: simulated
// controllers on pseudo-terminals, the inventory and the golden files as
// real files in a temporary directory.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <string>
#include <vector>

#include "CtlRun.h"
#include "ExpectedTraffic.h"
#include "FleetFixture.h"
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
using qx84r::test::SimHarness;

namespace {

// Shares one simulator across all cases, and puts each broken inventory before both commands that
// read one. A case passes when the exit code is 2, a single error line starts with the file and
// line at fault, standard output is empty and the simulator has heard nothing. The golden files
// are made once up front, because several cases need the inventory to be sound apart from the file
// it points to.
TEST_F(Fleet, BadInventoriesStopBeforeAnythingIsSent) {
    SimHarness sim({"--no-pacing"});
    // Counts the finished cases. Checking the traffic leaves a mark behind in what the simulator
    // has received, and later checks see it again, so the expected content grows by one mark with
    // every case.
    std::size_t marks = 0;  // of the cases before
    write("golden/good.txt", ParameterFile::encode(sampleTable(SpeedUnit::Code)));
    ChannelTable badCell = sampleTable(SpeedUnit::Code);
    std::string badText = ParameterFile::encode(badCell);
    // The index comes to 3 + 384 + 96 + 1 = 484. It depends on the layout ParameterFile::encode
    // writes, so a change there moves the cell. One character is overwritten in place, which keeps
    // the length right and leaves the bad cell as the single thing to complain about.
    badText[3 + 8 * 16 * 3 + 2 * 16 * 3 + 1] = 'Z';  // the second digit of CH0 Rate
    write("golden/bad-cell.txt", badText);
    // 64 KiB is 65536 bytes, so 70000 is past the limit. The content is no parameter file either,
    // but the message expected below is about the size.
    write("golden/big.txt", std::string(70000, '0'));
    // A directory with a file's name: the path exists, yet reading it must fail with a message of
    // its own, distinct from the one for a missing file.
    ASSERT_TRUE(QDir(work_.path()).mkpath(QStringLiteral("golden/folder.txt")));

    struct Case {
        const char* name;
        std::string text;     // PORT: the simulator's port
        int line;             // 0: the message names the file alone
        // Compared as a prefix, so it may stop early. An empty one, as for TOML syntax, pins just
        // the file and line and leaves the wording after them open.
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
    // Both commands run on a case before its traffic is looked at, so a case adds one mark, not
    // two.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases are const and the port is known only at run time, so the placeholder is filled
        // in on a copy. The search begins again from the start after each replacement and ends
        // because the simulator's port does not itself contain PORT. The lower-case key port is
        // not matched.
        std::string text = c.text;
        for (std::size_t at; (at = text.find("PORT")) != std::string::npos;)
            text.replace(at, 4, sim.port());
        // The message needs the same replacement: for two controllers on one port it quotes the
        // port as the inventory spells it.
        std::string message = c.message;
        for (std::size_t at; (at = message.find("PORT")) != std::string::npos;)
            message.replace(at, 4, sim.port());
        writeInventory(text);
        const std::string expected = "qx84rctl: " + inv +
                                     (c.line > 0 ? ":" + std::to_string(c.line) : std::string()) +
                                     ": " + message;
        // The backup is given a place for its files, as without one it would be refused for its
        // command line and the inventory's fault would not show.
        for (const QStringList& args :
             {QStringList{"check", "--inventory", inventory()},
              QStringList{"backup", "--inventory", inventory(), "--to", outDir()}}) {
            SCOPED_TRACE(args.front().toStdString());
            const CtlRun r = ctl(args);
            // The exit code and output mean something only once the program has ended, so a run
            // that did not finish stops the test here.
            ASSERT_TRUE(r.finished);
            EXPECT_EQ(r.exitCode, 2) << r.err.toStdString();
            // One fault must give one line: an error followed by further errors that stem from it
            // would fail here.
            ASSERT_EQ(r.errLines().size(), 1) << r.err.toStdString();
            // rfind with position 0 can match only at the very start, which makes this a prefix
            // test that does not search the rest of the text.
            EXPECT_EQ(r.err.toStdString().rfind(expected, 0), 0u)
                << r.err.toStdString() << "\nexpected: " << expected;
            EXPECT_TRUE(r.out.isEmpty()) << r.out.toStdString();
        }
        // Nothing reached the controller: the marks of the cases before are all.
        const auto sent = sim.receivedBeforeMark(10s);
        ASSERT_TRUE(sent);
        // The mark is counted after the comparison: the first case expects an empty list, the
        // second one mark, the third two. Anything more is a line that one of the two commands
        // sent.
        EXPECT_EQ(*sent, std::vector<std::string>(marks++, SimHarness::kMark));
    }
    // Checked once after all cases, since every backup was pointed at this folder. It also holds
    // if the folder was never made.
    EXPECT_TRUE(QDir(outDir()).isEmpty());
}

// Here the inventory is sound and the fault lies in the arguments. Messages are compared whole,
// not by prefix as in the test before, so any change of wording must be made here too.
TEST_F(Fleet, BadCommandLinesStopBeforeAnythingIsSent) {
    SimHarness sim({"--no-pacing"});
    std::size_t marks = 0;  // of the cases before
    // The tags are chosen for the cases below: press is on both controllers, hall2 on a alone and
    // hall3 on b alone. Asking for hall2 and hall3 together therefore names two known tags that no
    // single controller carries, which must read differently from hall9, which nobody has.
    writeInventory("[controllers.a]\nport = \"" + sim.port() +
                   "\"\ntags = [\"hall2\", \"press\"]\n[controllers.b]\nport = \"/dev/null\"\n"
                   "tags = [\"hall3\", \"press\"]\n");
    const QString inv = inventory();
    // Never created. It serves as the missing inventory and, with /m.prom added, as the missing
    // folder of a metrics file.
    const QString none = work_.filePath(QStringLiteral("none.toml"));
    struct Case {
        const char* name;
        QStringList args;
        QString message;
    };
    // For --jobs, 0 and 1025 sit just outside the range of 1 to 1024, and "all" is no number.
    // Options that do not apply are tried with otherwise complete commands, so that nothing else
    // is there to be refused first.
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
        // The missing metrics folder is a failure to save, not a wrong command line, hence 1
        // instead of 2. It must still be noticed before any controller is read, which the traffic
        // check below confirms. The std::string makes this a comparison of text, not of pointers.
        EXPECT_EQ(r.exitCode, c.name == std::string("a metrics file in no folder") ? 1 : 2);
        // The added newline makes this the entire error output, so a second line would fail too.
        EXPECT_EQ(r.err.toStdString(), c.message.toStdString() + "\n");
        EXPECT_TRUE(r.out.isEmpty()) << r.out.toStdString();
        const auto sent = sim.receivedBeforeMark(10s);
        ASSERT_TRUE(sent);
        // The same growing list of marks as in the test before, starting from zero again because
        // this simulator is new.
        EXPECT_EQ(*sent, std::vector<std::string>(marks++, SimHarness::kMark));
    }
}

// Tries the places in turn: none, then the variable, then the configuration folder. In each step
// the other source is absent, so a success shows which one was used.
TEST_F(Fleet, TheInventoryIsFoundByTheEnvironmentAndInTheConfigurationFolder) {
    auto sim = simulator("a", sampleTable(SpeedUnit::Code));
    writeInventory("[controllers.a]\nport = \"" + sim->port() + "\"\n");
    // These variables belong to the whole process and would reach later tests, so their values are
    // kept to be put back at the end.
    const QByteArray oldConfig = qgetenv("XDG_CONFIG_HOME");
    const QByteArray oldInventory = qgetenv("QX84R_INVENTORY");
    const QString config = work_.filePath(QStringLiteral("config"));
    qputenv("XDG_CONFIG_HOME", config.toLocal8Bit());
    qunsetenv("QX84R_INVENTORY");

    // Nowhere yet.
    CtlRun r = ctl({"check"});
    EXPECT_EQ(r.exitCode, 2);
    // The message names the full path that was tried. The config folder itself does not exist yet
    // at this point.
    EXPECT_EQ(r.err.toStdString(), "qx84rctl: no inventory: " + config.toStdString() +
                                       "/qx84r/controllers.toml does not exist; give "
                                       "--inventory FILE or set QX84R_INVENTORY\n");
    // Named by the environment.
    qputenv("QX84R_INVENTORY", inventory().toLocal8Bit());
    r = ctl({"check"});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    // A controller without a golden file has nothing to be compared with; that is reported but is
    // no failure, so the exit code stays 0.
    EXPECT_EQ(outLines(r.out), std::vector<std::string>{"a  no golden file"});
    // In the configuration folder.
    qunsetenv("QX84R_INVENTORY");
    // QFile::copy does not create folders, so this one has to exist first. The inventory names no
    // golden file, so no relative path changes its meaning in the new place.
    ASSERT_TRUE(QDir().mkpath(config + QStringLiteral("/qx84r")));
    ASSERT_TRUE(QFile::copy(inventory(), config + QStringLiteral("/qx84r/controllers.toml")));
    r = ctl({"check"});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();

    qputenv("XDG_CONFIG_HOME", oldConfig);
    // qgetenv gives a null array for a variable that was not set. Putting that back as a value
    // would leave the variable set but empty, so it is removed instead.
    if (oldInventory.isNull())
        qunsetenv("QX84R_INVENTORY");
    else
        qputenv("QX84R_INVENTORY", oldInventory);
}

// Three controllers are listed and two are named, in the reverse of the inventory's order. The
// simulators have other names than the inventory's entries, so the files and output lines must
// take theirs from the inventory.
TEST_F(Fleet, BackupTakesItsControllersFromTheInventory) {
    const ChannelTable codeTable = sampleTable(SpeedUnit::Code, 6);
    const ChannelTable ppsTable = sampleTable(SpeedUnit::Pps, 7);
    // This file is what tells the backup that pps-1 is in PPS: the inventory below has no unit
    // key, and code-1, with neither unit nor golden file, is expected in Code.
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
    // Looked up by name, so the test does not depend on which of the two reads finishes first.
    const auto lines = byName(r.out);
    ASSERT_EQ(lines.size(), 2u) << r.out.toStdString();
    // The name column is as wide as the longest name plus two spaces: code-1 has six characters,
    // so pps-1 with five is followed by three.
    EXPECT_EQ(lines.at("pps-1").rfind("pps-1   ok  ", 0), 0u) << lines.at("pps-1");
    // Hidden files are listed as well, so a temporary file left behind under a dotted name would
    // show up, as would an other.txt.
    EXPECT_EQ(QDir(outDir()).entryList(QDir::Files | QDir::Hidden, QDir::Name),
              (QStringList{"code-1.txt", "pps-1.txt"}));
    // Each in its own unit: the PPS one as its golden file has it.
    EXPECT_EQ(read("out/code-1.txt"), ParameterFile::encode(codeTable));
    EXPECT_EQ(read("out/pps-1.txt"), ParameterFile::encode(ppsTable));
    const auto sent = p->receivedBeforeMark(10s);
    ASSERT_TRUE(sent);
    // Exactly the lines of one read in PPS and no more: a first read in Code to find out the unit
    // would show up here. This is the first look at this simulator, so no earlier marks are in the
    // list.
    EXPECT_EQ(*sent, expectedReadLines(SpeedUnit::Pps));
    // Not named, not read.
    const auto none = other->receivedBeforeMark(10s);
    ASSERT_TRUE(none);
    // An empty list means that not even a probe went to the controller that was left out, although
    // its port is in the inventory.
    EXPECT_EQ(*none, std::vector<std::string>{});
}

}  // namespace
