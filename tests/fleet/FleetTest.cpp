// The Qt-free parts of looking after many controllers: the inventory as read
// from real files, the check's comparison, lines and JSON, and the metrics
// text (checked by a strict reader of the format here, and by promtool).
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "SampleTable.h"
#include "StrictMetrics.h"
#include "TempDir.h"
#include "files/DeviceNames.h"
#include "files/ParameterFile.h"
#include "fleet/Check.h"
#include "fleet/Inventory.h"
#include "fleet/Metrics.h"
#include "report/JsonReport.h"

using namespace qx84r;
using namespace qx84r::fleet;
using qx84r::test::sampleTable;
using qx84r::test::strictlyRead;
using qx84r::test::TempDir;

namespace {

// Binary mode keeps line ends as they are on every platform, so a reader gets the very bytes the
// encoder or the test produced. The stream creates or truncates the file but makes no folder, so
// the folder has to exist first. Its destructor closes the file on return, and the text is then
// ready to be loaded.
void writeFile(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

// The four names stand in the file in neither alphabetical nor reverse order: sorted they would be
// alpha, press-1, x.y, zeta. An inventory kept in a sorted map would therefore fail here.
TEST(Inventory, ReadsEveryKeyInTheOrderOfTheFile) {
    TempDir dir;
    // Has to come before the two golden files are written, since opening an output stream does not
    // create the folder.
    std::filesystem::create_directory(dir.file("golden"));
    writeFile(dir.file("golden/press-1.txt"), ParameterFile::encode(sampleTable(SpeedUnit::Pps)));
    writeFile(dir.file("golden/x.y.txt"), ParameterFile::encode(sampleTable(SpeedUnit::Code, 2)));
    writeFile(dir.file("controllers.toml"), R"(# the hall: プレス、旋盤
[controllers.zeta]
port = "/dev/ttyUSB3"  # ¡ in a comment

[controllers.press-1]
port = "rfc2217://ts-hall2:7001"
golden = "golden/press-1.txt"
ignore = ["position", "Forward DGLS", "BackwardDgls", "Position"]
timeout = 1500
tags = ["press", "hall2"]

[controllers."x.y"]
port = "socket://[::1]:2000"
golden = "golden/x.y.txt"
unit = "CODE"

[controllers.alpha]
port = "COM3"
unit = "pps"
)");
    const Inventory inv = loadInventory(dir.file("controllers.toml"));
    ASSERT_EQ(inv.controllers.size(), 4u);
    // The names are joined for use in a sentence, with "and" before the last, and x.y appears
    // without its TOML quotes.
    EXPECT_EQ(inv.names(), "zeta, press-1, x.y and alpha");

    // Zeta gives only a port, so its other fields show the defaults: no golden path or table, no
    // timeout and the unit Code.
    const InventoryEntry& zeta = inv.controllers[0];
    EXPECT_EQ(zeta.port, "/dev/ttyUSB3");
    // Lines are counted from 1, comments included. The entry keeps the line of its header and that
    // of its port separately.
    EXPECT_EQ(zeta.line, 2);
    EXPECT_EQ(zeta.portLine, 3);
    EXPECT_TRUE(zeta.golden.empty());
    EXPECT_FALSE(zeta.goldenTable);
    EXPECT_EQ(zeta.unit, SpeedUnit::Code);
    EXPECT_FALSE(zeta.timeout);

    // The lookup gives a pointer, null for an unknown name as the last line of this test shows. It
    // is dereferenced directly only for names that the text above defines.
    const InventoryEntry& press = *inv.find("press-1");
    // The file says "golden/press-1.txt"; the entry holds the path already joined to the
    // inventory's folder.
    EXPECT_EQ(press.golden, dir.file("golden/press-1.txt"));
    // An assertion rather than an expectation, because the next line dereferences the table.
    ASSERT_TRUE(press.goldenTable);
    EXPECT_EQ(*press.goldenTable, sampleTable(SpeedUnit::Pps));
    EXPECT_EQ(press.unit, SpeedUnit::Pps);  // from the golden file
    // Four names in the file become three fields. "position" and "Position" are one field, kept
    // once at its first place, and a field is recognised without regard to case or to the space in
    // "Forward DGLS".
    EXPECT_EQ(press.ignore,
              (std::vector<ParameterField>{ParameterField::Position, ParameterField::ForwardDgls,
                                           ParameterField::BackwardDgls}));
    // The bare number in the file is a count of milliseconds.
    EXPECT_EQ(press.timeout, std::chrono::milliseconds(1500));
    EXPECT_EQ(press.tags, (std::vector<std::string>{"press", "hall2"}));
    EXPECT_TRUE(press.hasTag("hall2"));
    EXPECT_FALSE(press.hasTag("Hall2"));  // tags are names: case counts
    EXPECT_TRUE(zeta.tags.empty());

    // The unit is read in either case: "CODE" here and "pps" for alpha, which has no golden file
    // to take it from.
    EXPECT_EQ(inv.find("x.y")->unit, SpeedUnit::Code);
    EXPECT_EQ(inv.find("alpha")->unit, SpeedUnit::Pps);
    EXPECT_EQ(inv.find("nobody"), nullptr);
}

TEST(Inventory, AGoldenFileIsFoundFromTheInventorysFolderNotTheWorkingOne) {
    TempDir dir;
    writeFile(dir.file("g.txt"), ParameterFile::encode(sampleTable(SpeedUnit::Code)));
    const std::string text = "[controllers.a]\nport = \"/dev/ttyS0\"\ngolden = \"g.txt\"\n";
    // The text is passed in directly and inv.toml is never written. The path serves to find the
    // golden file and to name the inventory in errors, so its folder matters even though the file
    // does not exist.
    EXPECT_EQ(parseInventory(text, dir.file("inv.toml")).controllers[0].golden, dir.file("g.txt"));
    // An absolute path stays as written.
    const std::string absolute =
        "[controllers.a]\nport = \"/dev/ttyS0\"\ngolden = \"" + dir.file("g.txt") + "\"\n";
    // The folder /elsewhere plays no part here. Were it put in front of the absolute path, the
    // golden file would not be found.
    EXPECT_EQ(parseInventory(absolute, "/elsewhere/inv.toml").controllers[0].golden,
              dir.file("g.txt"));
    // From another folder, the same relative name is not there.
    try {
        // The golden file is read while the inventory is parsed, so a missing one is reported here
        // and not when a check first needs it.
        parseInventory(text, "/nonexistent-qx84r/inv.toml");
        FAIL() << "a golden file that is not there was taken";
    } catch (const InventoryError& e) {
        // The message runs from the inventory's path and line to the key, then the resolved path
        // and the system's reason. Giving the resolved path rather than "g.txt" shows which folder
        // was searched.
        EXPECT_STREQ(e.what(),
                     "/nonexistent-qx84r/inv.toml:3: controllers.a.golden: could not read "
                     "/nonexistent-qx84r/g.txt: No such file or directory");
    }
}

// Where the parser asks whether a character is whitespace, a character of
// the ranges its Unicode table once took as unreachable (U+00A1..U+0499,
// U+2D6E..U+3167, U+FC06..U+FEFE) is an ordinary character: inside a string
// after a line-ending backslash it is the string's, and after a value it
// refuses the sentence is a parse error (the sanitizer build sees any
// undefined behaviour on the way).
TEST(Inventory, CharactersOfTheWholeUnicodeTableAreReadOrRefusedPlainly) {
    // The first two characters come from the first range, U+3001 from the second and U+FEBF from
    // the third.
    for (const std::string character : {"\u00A7", "\u0461", "\u3001", "\uFEBF"}) {
        SCOPED_TRACE(character);
        // In a TOML multi-line string a backslash at the end of a line drops the line end and all
        // whitespace up to the next other character. The three spaces go, and the value starts
        // with the character under test. If that were taken for whitespace it would vanish too,
        // leaving only "/dev/ttyS0".
        const std::string joined =
            "[controllers.a]\nport = \"\"\"\\\n   " + character + "/dev/ttyS0\"\"\"\n";
        EXPECT_EQ(parseInventory(joined, "/x/inv.toml").controllers.at(0).port,
                  character + "/dev/ttyS0");
        // The value -0 followed by backquotes is malformed, and the character comes after it, on
        // the parser's error path. The failure has to arrive as an InventoryError, the type this
        // suite's callers catch.
        const std::string afterBadValue = "[controllers.a]\nport = -0``\"" + character + "\"\n";
        EXPECT_THROW(parseInventory(afterBadValue, "/x/inv.toml"), InventoryError);
    }
}

TEST(Inventory, AnEmptyFileHasNoControllersAndAMissingFileIsNamed) {
    TempDir dir;
    // A file with nothing but a comment is valid and gives an empty list, unlike the missing file
    // below, which throws.
    writeFile(dir.file("empty.toml"), "# nothing yet\n");
    EXPECT_TRUE(loadInventory(dir.file("empty.toml")).controllers.empty());
    try {
        loadInventory(dir.file("none.toml"));
        FAIL();
    } catch (const InventoryError& e) {
        // With no text to point into, the message has the path but no line number, unlike errors
        // found while parsing.
        EXPECT_EQ(std::string(e.what()), "could not read the inventory " + dir.file("none.toml") +
                                             ": No such file or directory");
    }
}

// The names Windows opens a device for, whatever the case and extension;
// the names beside them are files.
TEST(DeviceNames, WindowsKeepsTheseNamesForDevices) {
    struct Case {
        const char* name;
        const char* device;  // "" for a file
        bool bare;           // the device's name itself, no extension
    };
    // The rows go from bare names to names with an extension, then to files. A trailing dot, colon
    // or space still leaves a name bare. Otherwise the part before the first dot decides, less its
    // trailing spaces: "aux .txt" gives AUX, while "a.con" and ".con" have other stems and are
    // files. The port digits run from 1 to 9, so com0 and lpt10 are files as well.
    const Case cases[] = {
        {"con", "CON", true},
        {"NUL", "NUL", true},
        {"Aux", "AUX", true},
        {"prn", "PRN", true},
        {"com1", "COM1", true},
        {"COM9", "COM9", true},
        {"lpt1", "LPT1", true},
        {"LpT9", "LPT9", true},
        {"nul.", "NUL", true},
        {"COM1:", "COM1", true},
        {"con ", "CON", true},
        {"con.txt", "CON", false},
        {"NUL.tar.gz", "NUL", false},
        {"aux .txt", "AUX", false},
        {"com1.a", "COM1", false},
        {"com0", "", false},
        {"lpt10", "", false},
        {"com", "", false},
        {"console", "", false},
        {"nul-1", "", false},
        {"a.con", "", false},
        {"xnul", "", false},
        {"", "", false},
        {".con", "", false},
        {"com1x", "", false},
    };
    // Both functions run over the same rows, so they cannot drift apart: a name may belong to a
    // device without being bare, but each bare name belongs to one.
    for (const Case& c : cases) {
        EXPECT_EQ(windowsDeviceOf(c.name), c.device) << '"' << c.name << '"';
        EXPECT_EQ(isBareWindowsDeviceName(c.name), c.bare) << '"' << c.name << '"';
    }
}

TEST(Inventory, NamesFollowBackupsRule) {
    // Dots are allowed inside and at the start, so "..a" passes, while "." and ".." alone are
    // refused below as they name folders.
    for (const char* good : {"a", "press-1", "x.y_z", "A9", "..a"}) EXPECT_TRUE(isPlainName(good));
    // Slash and backslash would lead out of the folder a backup saves into, and "=" separates name
    // from port in the backup command's arguments.
    for (const char* bad : {"", ".", "..", "a b", "a/b", "a\\b", "ä", "a=b"})
        EXPECT_FALSE(isPlainName(bad)) << bad;
}

// --- the check ---

TEST(Check, DriftLeavesOutIgnoredFieldsAndComparesHexWithoutCase) {
    // This table stays unchanged. Both sides of the comparison start as copies of it, so they can
    // differ only in cells set below.
    const ChannelTable golden = sampleTable(SpeedUnit::Code, 1);
    ChannelTable read = golden;
    // The same values, written otherwise: not drift.
    read.setCell(ParameterField::Rate, 3, "0a");
    // The golden side gets its own copy, so that a cell can be written one way here and another
    // way on the controller's side.
    ChannelTable goldenLower = golden;
    goldenLower.setCell(ParameterField::Rate, 3, "0A");
    // With the next line, one number with and without its leading zeros. Position is ignored in
    // the first comparison, so it is the second one, with nothing ignored, that shows these count
    // as equal.
    read.setCell(ParameterField::Position, 0, "+12");
    goldenLower.setCell(ParameterField::Position, 0, "+0000012");
    // Values that moved in operation, left out.
    read.setCell(ParameterField::Position, 5, "+0000001");
    read.setCell(ParameterField::Backlash, 9, "+0999");
    // Real drift.
    read.setCell(ParameterField::Jog, 10, "5A");
    // A5 against 5A differs in value, not just in letter case, so it must survive the tolerant
    // comparison.
    goldenLower.setCell(ParameterField::Jog, 10, "a5");

    const auto cells =
        driftFrom(goldenLower, read, {ParameterField::Position, ParameterField::Backlash});
    // Stops the test before the first element is read from a list that may be empty.
    ASSERT_EQ(cells.size(), 1u);
    // The difference carries both texts as they were stored, "a5" still in lower case, so
    // tolerance in comparing does not change what is reported.
    EXPECT_EQ(cells[0], (CellDifference{ParameterField::Jog, 10, "a5", "5A"}));
    // With nothing ignored there are three: Position on channel 5, Backlash on channel 9 and Jog
    // on channel 10. The rewritten Rate on channel 3 and Position on channel 0 still do not count.
    EXPECT_EQ(driftFrom(goldenLower, read, {}).size(), 3u);
}

TEST(Check, LinesAsTheyArePrinted) {
    using D = CellDifference;
    const ParameterField rate = ParameterField::Rate;
    std::vector<D> five;
    // Five cells are more than a line lists: the first three are written out and the other 5 - 3 =
    // 2 become "and 2 more".
    for (int ch = 0; ch < 5; ++ch) five.push_back({rate, ch, "1F", "0F"});
    // Each line pads the name to the given width and the status to a fixed one, so the details
    // line up. A cell shows the controller's value first and the golden one in brackets. Seconds
    // get one decimal: 3.64 gives 3.6, and 12.25, which binary holds exactly, is a tie that goes
    // to the even digit, 12.2.
    const struct {
        CheckResult result;
        const char* line;
    } rows[] = {
        {{"press-1", "p", CheckStatus::Ok, 3.64, {}, {}}, "press-1  ok       3.6 s"},
        {{"press-2", "p", CheckStatus::Drift, 3.6, {{rate, 3, "1F", "0F"}}, {}},
         "press-2  drift    1 cell: CH3 Rate 0F (golden 1F)"},
        {{"p", "p", CheckStatus::Drift, 3.6, five, {}},
         "p        drift    5 cells: CH0 Rate 0F (golden 1F), CH1 Rate 0F (golden 1F), CH2 Rate "
         "0F (golden 1F) and 2 more"},
        {{"lathe-7", "p", CheckStatus::Failed, 1.0, {}, "no reply to S1R within 1.0 s"},
         "lathe-7  failed   no reply to S1R within 1.0 s"},
        {{"mill-4", "p", CheckStatus::NoGolden, 3.5, {}, {}}, "mill-4   no golden file"},
        // A name longer than the width is not cut.
        {{"a-very-long-name", "p", CheckStatus::Ok, 12.25, {}, {}},
         "a-very-long-name  ok       12.2 s"},
    };
    // The width 7 is the length of "press-1": "p" gets six spaces of padding before the two that
    // separate the columns.
    for (const auto& row : rows) EXPECT_EQ(checkLine(row.result, 7), row.line);
}

TEST(Check, JsonHoldsEveryControllerWithItsCells) {
    // One result for each status. The third error holds quotes, a line end and the byte FF, which
    // can occur in no UTF-8 text.
    const std::vector<CheckResult> results = {
        {"press-1", "rfc2217://ts:7001", CheckStatus::Ok, 3.6042, {}, {}},
        {"press-2",
         "/dev/ttyUSB1",
         CheckStatus::Drift,
         3.7,
         {{ParameterField::Rate, 3, "1F", "0F"}, {ParameterField::ForwardDgls, 15, "+1", "-1"}},
         {}},
        {"lathe-7", "/dev/ttyUSB3", CheckStatus::Failed, 1.0, {}, "no \"reply\"\n\xff"},
        {"mill-4", "COM3", CheckStatus::NoGolden, 3.5, {}, {}},
    };
    const std::string text = report::checkDocument(results);
    ASSERT_EQ(text.back(), '\n');
    // Parsing throws on malformed JSON, so this line alone already proves that the quotes, the
    // line end and the stray byte were dealt with.
    const nlohmann::json doc = nlohmann::json::parse(text);
    ASSERT_EQ(doc.size(), 1u);
    const auto& list = doc.at("controllers");
    ASSERT_EQ(list.size(), 4u);
    // The six keys are present whatever the status. Where there is nothing to tell, cells is an
    // empty list and error is null, so a reader of the document need not test for missing keys.
    for (const auto& c : list)
        EXPECT_EQ(c.size(), 6u) << c.dump();  // name, port, status, seconds, cells, error
    EXPECT_EQ(list[0].at("name"), "press-1");
    EXPECT_EQ(list[0].at("port"), "rfc2217://ts:7001");
    EXPECT_EQ(list[0].at("status"), "ok");
    // Seconds are rounded to three decimals: 3.6042 becomes 3.604.
    EXPECT_DOUBLE_EQ(list[0].at("seconds").get<double>(), 3.604);
    EXPECT_TRUE(list[0].at("cells").empty());
    EXPECT_TRUE(list[0].at("error").is_null());
    EXPECT_EQ(list[1].at("status"), "drift");
    // Comparing parsed values makes the order of keys irrelevant, but the order of the cells
    // counts. The field appears under its spelled-out name, "Forward DGLS".
    EXPECT_EQ(list[1].at("cells"), nlohmann::json::parse(R"([
        {"channel": 3, "field": "Rate", "golden": "1F", "controller": "0F"},
        {"channel": 15, "field": "Forward DGLS", "golden": "+1", "controller": "-1"}])"));
    EXPECT_EQ(list[2].at("status"), "failed");
    // Text that is not UTF-8 is replaced rather than making the document invalid.
    EXPECT_EQ(list[2].at("error"), "no \"reply\"\n\xef\xbf\xbd");
    // A controller without a golden file is not a failure, so it has a status of its own and a
    // null error.
    EXPECT_EQ(list[3].at("status"), "no-golden");
    EXPECT_TRUE(list[3].at("error").is_null());
}

// A backup's document tells each controller as its outcome ended: a file
// only for one whose save went through, an error for every other, and an
// interrupt as such even where the outcome says nothing was saved.
TEST(Backup, JsonTellsEachOutcomeAsItEnded) {
    struct Row {
        const char* what;
        fleet::BackupOutcome outcome;
        nlohmann::json expected;
    };
    // Fixes what the rows share, so that they differ only in the two flags, the reason and the
    // file.
    auto outcome = [](bool ok, bool interrupted, std::string reason, std::string file) {
        fleet::BackupOutcome o;
        o.name = "press-1";
        o.port = "rfc2217://ts:7001";
        o.ok = ok;
        o.interrupted = interrupted;
        o.started = true;
        o.seconds = 3.6;
        o.reason = std::move(reason);
        o.file = std::move(file);
        return o;
    };
    const nlohmann::json base{{"name", "press-1"}, {"port", "rfc2217://ts:7001"}, {"seconds", 3.6}};
    // Works on a copy, so that the keys one row adds do not leak into the base used by the next.
    auto with = [&](nlohmann::json more) {
        nlohmann::json j = base;
        j.update(more);
        return j;
    };
    // Unlike the check's document, this one leaves out a file or error that does not apply instead
    // of writing null. The interrupted row has ok false as well, so the interrupt has to be looked
    // at first or it would be told as "failed".
    const Row rows[] = {
        {"saved", outcome(true, false, "", "out/press-1.txt"),
         with({{"status", "ok"}, {"file", "out/press-1.txt"}})},
        {"read, nothing saved", outcome(true, false, "", ""), with({{"status", "ok"}})},
        {"the save failed",
         outcome(false, false, "could not save to out/press-1.txt: No space left on device", ""),
         with({{"status", "failed"},
               {"error", "could not save to out/press-1.txt: No space left on device"}})},
        {"the read failed", outcome(false, false, "no reply", ""),
         with({{"status", "failed"}, {"error", "no reply"}})},
        {"interrupted", outcome(false, true, "interrupted after 3 of 11 columns", ""),
         with({{"status", "interrupted"}, {"error", "interrupted after 3 of 11 columns"}})},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const nlohmann::json doc = nlohmann::json::parse(report::backupDocument({row.outcome}));
        // The whole document is compared, so an unexpected extra key fails as surely as a missing
        // one. The inner braces make a list of one controller.
        EXPECT_EQ(doc, (nlohmann::json{{"controllers", {row.expected}}}));
    }
}

// --- metrics ---

TEST(Metrics, TextIsTheExpositionFormat) {
    // The second controller's name holds the three characters a label value must escape: a quote,
    // a backslash and a line end. The help text has the last two. A gauge without samples must
    // leave no HELP or TYPE line behind, and an empty controller name stands for the run itself
    // and gets no controller label.
    const std::vector<Gauge> gauges = {
        {kUpMetric, "Up or not.\nSecond line \\ here.", {{"press-1", 1}, {"a\"b\\c\nd", 0}}},
        {kReadSecondsMetric, "Seconds.", {{"press-1", 3.25}, {"a\"b\\c\nd", 0.1}}},
        {kDriftCellsMetric, "No samples: left out.", {}},
        {kLastSuccessMetric, "Time.", {{"press-1", 1765766400}}},
        {kRunSuccessMetric, "Run.", {{"", 1}}},
    };
    const std::string text = exposition(gauges, "backup");
    EXPECT_EQ(
        text,
        "# HELP qx84r_controller_up Up or not.\\nSecond line \\\\ here.\n"
        "# TYPE qx84r_controller_up gauge\n"
        "qx84r_controller_up{command=\"backup\",controller=\"press-1\"} 1\n"
        "qx84r_controller_up{command=\"backup\",controller=\"a\\\"b\\\\c\\nd\"} 0\n"
        "# HELP qx84r_controller_read_seconds Seconds.\n"
        "# TYPE qx84r_controller_read_seconds gauge\n"
        "qx84r_controller_read_seconds{command=\"backup\",controller=\"press-1\"} 3.25\n"
        "qx84r_controller_read_seconds{command=\"backup\",controller=\"a\\\"b\\\\c\\nd\"} "
        "0.1\n"
        "# HELP qx84r_backup_last_success_timestamp_seconds Time.\n"
        "# TYPE qx84r_backup_last_success_timestamp_seconds gauge\n"
        "qx84r_backup_last_success_timestamp_seconds{command=\"backup\",controller=\"press-1\"} "
        "1765766400\n"
        "# HELP qx84r_run_success Run.\n"
        "# TYPE qx84r_run_success gauge\n"
        "qx84r_run_success{command=\"backup\"} 1\n");
    const auto samples = strictlyRead(text);
    // Two samples each for up and read seconds, none for drift, one for the last success and one
    // for the run: six.
    EXPECT_EQ(samples.size(), 6u);
    EXPECT_EQ(samples.at("qx84r_run_success{}"), 1);
    EXPECT_EQ(samples.at("qx84r_controller_read_seconds{press-1}"), 3.25);

    // What the carry-over reads back, escaped names included; other lines
    // and damaged ones are passed over.
    const std::string earlier = text +
                                "qx84r_backup_last_success_timestamp_seconds{controller=\"x\"} "
                                "17e8 1765766400000\n"
                                "qx84r_backup_last_success_timestamp_seconds{controller=\"bad} 5\n"
                                "qx84r_backup_last_success_timestamp_seconds{controller=\"y\"} zz\n"
                                "qx84r_backup_last_success_timestamp_seconds_other{controller="
                                "\"z\"} 5\n"
                                "qx84r_backup_last_success_timestamp_seconds{job=\"j\","
                                "controller=\"w\"} 7\n"
                                "qx84r_backup_last_success_timestamp_seconds{command=\"check\","
                                "controller=\"v\"} 8";
    // Three names come back. "x" has no command label and is accepted, its trailing timestamp
    // ignored, and "w" is accepted despite the foreign job label. Left out are the unclosed quote
    // of "bad", the value "zz" of "y", the longer metric name of "z" and the check's sample of
    // "v".
    const auto back = samplesByController(earlier, kLastSuccessMetric, "backup");
    EXPECT_EQ(back,
              (std::map<std::string, double>{{"press-1", 1765766400}, {"x", 17e8}, {"w", 7}}));
    // Reading undoes the escaping, so the awkward name returns as it was first given and can be
    // matched with the inventory's.
    EXPECT_EQ(samplesByController(text, kUpMetric, "backup"),
              (std::map<std::string, double>{{"press-1", 1}, {"a\"b\\c\nd", 0}}));
    EXPECT_TRUE(samplesByController(text, kUpMetric, "check").empty());
    // Names are gathered across metrics, each once and in order of first appearance. That is why
    // "z" is here though it was missing above, while the damaged lines and the check's "v" add
    // nothing.
    EXPECT_EQ(controllersIn(earlier, "backup"),
              (std::vector<std::string>{"press-1", "a\"b\\c\nd", "x", "z", "w"}));
}

// What a run's file holds: the run's own samples, and for the controllers it
// did not finish those the file held before; nothing of controllers gone.
TEST(Metrics, ControllersTheRunDidNotFinishKeepTheirEarlierSamples) {
    // Controller c appears twice, as 0 under check and as 1 without a command. A backup must pick
    // up the 1, so a mix-up of commands would show as a wrong value.
    const std::string earlier =
        "qx84r_controller_up{command=\"backup\",controller=\"a\"} 1\n"
        "qx84r_controller_up{command=\"backup\",controller=\"b\"} 1\n"
        "qx84r_controller_up{command=\"backup\",controller=\"gone\"} 1\n"
        "qx84r_controller_up{command=\"check\",controller=\"c\"} 0\n"
        "qx84r_controller_up{controller=\"c\"} 1\n"  // an earlier version's file
        "qx84r_backup_last_success_timestamp_seconds{command=\"backup\",controller=\"a\"} 100\n"
        "qx84r_backup_last_success_timestamp_seconds{command=\"backup\",controller=\"b\"} 200\n";
    using Samples = std::vector<std::pair<std::string, double>>;
    // The samples are lists of pairs rather than maps, so their order is compared too.
    struct Case {
        const char* name;
        Samples up, last;  // the run's own
        std::vector<std::string> order;
        Samples upAfter, lastAfter;
    };
    // In the first case b failed this time, so its up is the run's 0, yet its last success stays
    // at 200 because the run gave no newer one. Controller c gets no last success, as the file had
    // none. The last case shows that the sample with the empty name survives although the order
    // does not list it.
    const Case cases[] = {
        {"a run over one controller keeps the others",
         {{"b", 0}},
         {},
         {"a", "b", "c"},
         {{"a", 1}, {"b", 0}, {"c", 1}},
         {{"a", 100}, {"b", 200}}},
        {"a run's own samples win, in the order given",
         {{"c", 0}, {"a", 0}},
         {{"a", 300}},
         {"c", "b", "a"},
         {{"c", 0}, {"b", 1}, {"a", 0}},
         {{"b", 200}, {"a", 300}}},
        {"an interrupted controller without an earlier sample is left out",
         {},
         {},
         {"new", "a"},
         {{"a", 1}},
         {{"a", 100}}},
        {"a controller not in the order is dropped, the run's own too",
         {{"stray", 1}},
         {},
         {"a"},
         {{"a", 1}},
         {{"a", 100}}},
        {"the run's own sample stays first",
         {{"", 1}, {"b", 1}},
         {},
         {"b"},
         {{"", 1}, {"b", 1}},
         {{"b", 200}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Built afresh for each case, because the next call changes the gauges in place.
        std::vector<Gauge> gauges = {{kUpMetric, "Up.", c.up}, {kLastSuccessMetric, "T.", c.last}};
        keepEarlier(gauges, earlier, "backup", c.order);
        EXPECT_EQ(gauges[0].samples, c.upAfter);
        EXPECT_EQ(gauges[1].samples, c.lastAfter);
    }
}

TEST(Metrics, ValuesAsTheFormatWritesThem) {
    EXPECT_EQ(formatValue(0), "0");
    // A whole number of this size is written out in full, without an exponent, so a timestamp
    // stays exact to the second.
    EXPECT_EQ(formatValue(1765766400), "1765766400");
    EXPECT_EQ(formatValue(-3), "-3");
    EXPECT_EQ(formatValue(3.604), "3.604");
    // Written with the fewest digits that still mean this value, not with the long tail of its
    // binary approximation.
    EXPECT_EQ(formatValue(0.1), "0.1");
    EXPECT_EQ(formatValue(1e300), "1e+300");
    EXPECT_EQ(formatValue(std::nan("")), "NaN");
    // Floating-point division by zero gives an infinity here, and the format wants its sign and
    // this spelling.
    EXPECT_EQ(formatValue(1.0 / 0.0), "+Inf");
    EXPECT_EQ(formatValue(-1.0 / 0.0), "-Inf");
    // No gauges give no text at all, not even an empty line.
    EXPECT_TRUE(exposition({}, "check").empty());
}

TEST(Metrics, PromtoolTakesTheFile) {
    TempDir dir;
    const std::string file = dir.file("qx84r.prom");
    // The help text with a backslash puts the escaping before an independent reader of the format,
    // and the run's sample does the same for a metric without a controller.
    writeFile(file, exposition(
                        {
                            {kUpMetric, "Up.", {{"press-1", 1}, {"lathe-7", 0}}},
                            {kReadSecondsMetric, "Seconds \\ taken.", {{"press-1", 3.6}}},
                            {kDriftCellsMetric, "Drift.", {{"press-1", 2}}},
                            {kLastSuccessMetric, "Time.", {{"press-1", 1765766400}}},
                            {kRunTimeMetric, "Run.", {{"", 1765766400}}},
                        },
                        "check"));
    const auto verdict = qx84r::test::promtoolVerdict(file);
    // Has to come before the verdict is dereferenced: it is empty when promtool could not be
    // asked, whereas an empty string means that promtool had nothing to object to.
    if (!verdict) GTEST_SKIP() << qx84r::test::kNoPromtool;
    EXPECT_EQ(*verdict, "");
}

}  // namespace
