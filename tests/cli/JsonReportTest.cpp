// qx84rctl --json as a script reads it: the built binary, real files, a
// simulated controller on a pseudo-terminal; every document parsed.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <nlohmann/json.hpp>

#include "CtlRun.h"
#include "SimHarness.h"
#include "io/ParameterFileIO.h"
#include "link/StablePortName.h"

using namespace qx84r;
using namespace std::chrono_literals;
using nlohmann::json;
using qx84r::test::ctl;
using qx84r::test::CtlRun;
using qx84r::test::q;
using qx84r::test::sampleTable;
using qx84r::test::SimHarness;
using F = ParameterField;

namespace {

// The whole of standard output as one JSON document (a test failure, and
// null, when it is not one).
json document(const CtlRun& r) {
    // The parser also throws on text after the document, so a stray line on standard output fails
    // here as well.
    try {
        return json::parse(r.out.toStdString());
    } catch (const json::exception& e) {
        // Does not end the test by itself. The callers keep the result const, and looking up a key
        // in a const null throws, which googletest reports as a failure of that test.
        ADD_FAILURE() << "not one JSON document (" << e.what() << "):\n" << r.out.toStdString();
        return nullptr;
    }
}

json cell(int channel, const char* field) {
    return json{{"channel", channel}, {"field", field}};
}

// Builds a whole expected cell with its two values; their keys differ by command, such as "a" and
// "b" for diff or "wrote" and "holds" for apply. Comparing whole objects means that an extra or
// missing member fails too, while the order of the members does not matter.
json cell(int channel, const char* field, const char* k1, const std::string& v1, const char* k2,
          const std::string& v2) {
    json c = cell(channel, field);
    c[k1] = v1;
    c[k2] = v2;
    return c;
}

class JsonReport : public ::testing::Test {
protected:
    // A fatal failure here keeps googletest from running the test body, so no test works without
    // its folder.
    void SetUp() override { ASSERT_TRUE(dir_.isValid()); }
    // Returns the path it wrote to. Tests hand that string to the tool and compare it with the
    // path in the document, so both must be the same text.
    std::string save(const char* name, const ChannelTable& t) const {
        const std::string p = dir_.filePath(QString::fromLatin1(name)).toStdString();
        ParameterFileIO::save(p, t);
        return p;
    }
    // Only forms the name and creates nothing; several tests rely on that for a file, folder or
    // port that does not exist.
    std::string path(const char* name) const {
        return dir_.filePath(QString::fromLatin1(name)).toStdString();
    }
    QTemporaryDir dir_;
};

}  // namespace

TEST_F(JsonReport, ShowGivesEveryCellInPassOrderWithTheTextOutputsFieldNames) {
    const ChannelTable table = sampleTable(SpeedUnit::Pps, 2);
    const std::string file = save("pps.txt", table);
    const CtlRun r = ctl({"show", q(file), "--json"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const json doc = document(r);
    EXPECT_EQ(doc["file"], file);
    EXPECT_EQ(doc["unit"], "PPS");
    // Fatal, because the loop below indexes the array up to 175.
    ASSERT_EQ(doc["cells"].size(), 176u);
    int i = 0;
    // Fields outside, channels inside: cell i belongs to field i / 16 and channel i % 16, and i is
    // carried through both loops.
    for (F f : kAllFields) {
        for (int ch = 0; ch < kChannelCount; ++ch, ++i) {
            // The temporary string lives until the end of the statement, and cell copies the text
            // into the JSON value before that.
            json want = cell(ch, std::string(fieldLabel(f)).c_str());
            want["value"] = table.cell(f, ch);
            // Stops at the first wrong cell, since one shift in the order would otherwise report
            // nearly every cell after it.
            ASSERT_EQ(doc["cells"][i], want) << i;
        }
    }
    // The names a reader of the text output knows.
    EXPECT_EQ(doc["cells"][16]["field"], "Forward DGLS");
    // Index 48 is 3 * 16, channel 0 of the fourth field. The loop takes its names from fieldLabel,
    // so only these literals notice a change of the names themselves.
    EXPECT_EQ(doc["cells"][48]["field"], "HSPD");
    EXPECT_EQ(doc["cells"][144]["field"], "ByteF");
}

TEST_F(JsonReport, DiffSaysWhetherTheFilesAreEqualAndKeepsItsExitCodes) {
    const ChannelTable base = sampleTable(SpeedUnit::Code, 1);
    ChannelTable changed = base;
    changed.setCell(F::Hspd, 3, "40");
    changed.setCell(F::Backlash, 15, "+9999");
    const std::string a = save("a.txt", base);
    // The same contents under another name: equality is judged by the cells, not by the path.
    const std::string a2 = save("a2.txt", base);
    const std::string b = save("b.txt", changed);
    ChannelTable pps = base;
    pps.setSpeedUnit(SpeedUnit::Pps);
    // The three speed fields are given again in the form of the new unit, six digits. They are all
    // that differs from `base`: 3 * 16 = 48 cells, the count expected below.
    for (F f : {F::Hspd, F::Mspd, F::Lspd})
        for (int ch = 0; ch < kChannelCount; ++ch) pps.setCell(f, ch, "000100");
    const std::string p = save("p.txt", pps);

    struct Case {
        const char* name;
        std::string a, b;
        // 0 for equal files and 3 for differing ones, so a script can tell a difference from the 2
        // of a file that could not be read.
        int exitCode;
        bool equal;
        std::size_t cells;
        const char* unitB;
    };
    const Case cases[] = {
        {"equal files", a, a2, 0, true, 0, "Code"},
        {"two cells", a, b, 3, false, 2, "Code"},
        {"another unit", a, p, 3, false, 48, "PPS"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CtlRun r = ctl({"diff", q(c.a), q(c.b), "--json"});
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err.toStdString();
        const json doc = document(r);
        // Compared as a whole object, so each side has exactly its file and its unit.
        EXPECT_EQ(doc["a"], (json{{"file", c.a}, {"unit", "Code"}}));
        EXPECT_EQ(doc["b"], (json{{"file", c.b}, {"unit", c.unitB}}));
        EXPECT_EQ(doc["equal"], c.equal);
        EXPECT_EQ(doc["cells"].size(), c.cells);
    }
    const json two = document(ctl({"diff", q(a), q(b), "--json"}));
    // "a" has the value of the first file named and "b" that of the second, so swapping the
    // arguments would swap the values.
    EXPECT_EQ(two["cells"][0], cell(3, "HSPD", "a", base.cell(F::Hspd, 3), "b", "40"));
    EXPECT_EQ(two["cells"][1], cell(15, "Backlash", "a", base.cell(F::Backlash, 15), "b", "+9999"));

    // A file that cannot be read is still exit 2 with one line, and no document.
    const CtlRun bad = ctl({"diff", q(a), q(path("missing.txt")), "--json"});
    EXPECT_EQ(bad.exitCode, 2);
    // Standard output stays empty on an error, so a script never gets a document that only looks
    // like a result.
    EXPECT_TRUE(bad.out.isEmpty());
    EXPECT_EQ(bad.errLines().size(), 1);
}

TEST_F(JsonReport, VerifyNamesEachCellAsInTheFileAndOnTheController) {
    const ChannelTable held = sampleTable(SpeedUnit::Code, 3);
    ChannelTable wanted = held;
    // Takes "2F" when the sample already has "1F", so the two tables differ in this cell whatever
    // the sample holds.
    wanted.setCell(F::Rate, 3, held.cell(F::Rate, 3) == "1F" ? "2F" : "1F");
    const std::string same = save("same.txt", held);
    const std::string other = save("other.txt", wanted);
    SimHarness sim({"--no-pacing", "--load", save("held.txt", held)});

    const CtlRun equal = ctl({"--port", q(sim.port()), "verify", q(same), "--json"});
    EXPECT_EQ(equal.exitCode, 0) << equal.err.toStdString();
    const json e = document(equal);
    EXPECT_EQ(e["equal"], true);
    EXPECT_EQ(e["port"], sim.port());
    EXPECT_EQ(e["unit"], "Code");
    // Equal tables give an empty array, not null and not a missing key, so a script can loop over
    // it without asking first.
    EXPECT_EQ(e["cells"], json::array());

    const CtlRun differs = ctl({"--port", q(sim.port()), "verify", q(other), "--json"});
    EXPECT_EQ(differs.exitCode, 3);
    const json d = document(differs);
    EXPECT_EQ(d["file"], other);
    EXPECT_EQ(d["equal"], false);
    EXPECT_EQ(d["cells"], json::array({cell(3, "Rate", "file", wanted.cell(F::Rate, 3),
                                            "controller", held.cell(F::Rate, 3))}));
    // The summary goes to standard error even with --json, which leaves standard output to the
    // document alone.
    EXPECT_EQ(differs.err.toStdString(), "qx84rctl: verify: 1 cell differs between " + other +
                                             " and the controller (listed in the document)\n");
}

TEST_F(JsonReport, ApplyAndItsDryRunTellWhatWasSentAndWhatTheControllerHolds) {
    const ChannelTable before = sampleTable(SpeedUnit::Code, 4);
    ChannelTable wanted = before;
    wanted.setCell(F::Rate, 3, "1F");
    wanted.setCell(F::Jog, 1, "AB");
    const std::string file = save("wanted.txt", wanted);
    // The old value is used twice: as the controller's side of the change, and as what the
    // controller still holds after a write that it did not take.
    const std::string rate = before.cell(F::Rate, 3);
    // In the order of a pass, as the text lists them.
    const json cells =
        json::array({cell(3, "Rate", "controller", rate, "file", "1F"),
                     cell(1, "Jog", "controller", before.cell(F::Jog, 1), "file", "AB")});
    {
        SCOPED_TRACE("dry run");
        SimHarness sim({"--no-pacing", "--load", save("before.txt", before)});
        const CtlRun r = ctl({"--port", q(sim.port()), "apply", q(file), "--dry-run", "--json"});
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        const json doc = document(r);
        EXPECT_EQ(doc["dry_run"], true);
        // What an apply would send, one command for Rate and one for Jog; "sent" beside it stays
        // 0.
        EXPECT_EQ(doc["commands"], 2);
        EXPECT_EQ(doc["sent"], 0);
        EXPECT_EQ(doc["cells"], cells);
        // Nothing was written that could be confirmed, so the key is left out instead of being
        // false.
        EXPECT_FALSE(doc.contains("confirmed"));
        const auto sent = sim.receivedBeforeMark(10s);
        ASSERT_TRUE(sent);
        // A dry run still has to read the controller. 304 lines are one full read, the number that
        // the plain read further down waits for as well, so a write sent on top would raise the
        // count.
        EXPECT_EQ(sent->size(), 304u);
    }
    {
        SCOPED_TRACE("a cell the controller does not take");
        // This simulator passes over the write of Rate for channel 3 and takes the one of Jog, so
        // that exactly one cell is left unconfirmed.
        SimHarness sim(
            {"--no-pacing", "--ignore-writes", "S53C", "--load", save("before.txt", before)});
        const CtlRun r = ctl({"--port", q(sim.port()), "apply", q(file), "--json"});
        EXPECT_EQ(r.exitCode, 3) << r.err.toStdString();
        const json doc = document(r);
        EXPECT_EQ(doc["dry_run"], false);
        EXPECT_EQ(doc["port"], sim.port());
        EXPECT_EQ(doc["cells"], cells);
        EXPECT_EQ(doc["commands"], 2);
        // Counts what went out, not what was taken: both commands were sent although one had no
        // effect.
        EXPECT_EQ(doc["sent"], 2);
        // The time differs from run to run, so only its type can be checked.
        EXPECT_TRUE(doc["seconds"].is_number());
        EXPECT_EQ(doc["confirmed"], false);
        // "holds" is what was read back after the write, here still the old rate.
        EXPECT_EQ(doc["unconfirmed"], json::array({cell(3, "Rate", "wrote", "1F", "holds", rate)}));
        EXPECT_EQ(r.err,
                  "qx84rctl: apply: 1 cell does not hold the value written (in the document's "
                  "\"unconfirmed\")\n");
    }
    {
        SCOPED_TRACE("nothing to apply");
        // Loaded with `wanted` itself, so the file and the controller agree from the start.
        SimHarness sim({"--no-pacing", "--load", save("same.txt", wanted)});
        const CtlRun r = ctl({"--port", q(sim.port()), "apply", q(file), "--json"});
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        const json doc = document(r);
        EXPECT_EQ(doc["cells"], json::array());
        EXPECT_EQ(doc["sent"], 0);
        // True although nothing was sent: the controller is known to hold what the file says.
        EXPECT_EQ(doc["confirmed"], true);
    }
}

TEST_F(JsonReport, PortsGivesEveryFieldAndReadAndWriteRefuseJson) {
    const CtlRun ports = ctl({"ports", "--json"});
    ASSERT_EQ(ports.exitCode, 0) << ports.err.toStdString();
    const json doc = document(ports);
    ASSERT_TRUE(doc["ports"].is_array());
    // These are the ports of the machine the test runs on, so the list may be empty and no
    // particular port can be expected.
    for (const json& p : doc["ports"]) {
        EXPECT_TRUE(p["name"].is_string());
        // Each key has to be present even when its value is unknown, which is then null.
        // contains() has to come first, because [] on a const object must not be given a missing
        // key.
        for (const char* key :
             {"description", "manufacturer", "serial_number", "stable_name", "latency_timer_ms"})
            EXPECT_TRUE(p.contains(key) && (p[key].is_string() || p[key].is_null())) << key;
    }
    for (const char* command : {"read", "write"}) {
        SCOPED_TRACE(command);
        // No port is named, yet the message is about --json: the option is refused before a
        // missing port is complained of.
        const CtlRun r = ctl({command, "--json"});
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_EQ(r.err.toStdString(), std::string("qx84rctl: --json does not apply to ") +
                                           command + "; try 'qx84rctl --help'\n");
    }
}

// A USB adapter's /dev/serial/by-id link: found for the device it leads to,
// whichever of several links and whatever else the folder holds, and taken
// by --port like the device itself.
TEST_F(JsonReport, AStableNameLeadsToItsPortAndIsTakenByPort) {
    // A folder of the test's own takes the place of the system's, as stablePortName is told where
    // to look.
    const QString byId = q(path("by-id"));
    ASSERT_TRUE(QDir().mkpath(byId));
    SimHarness sim({"--no-pacing", "--load", save("held.txt", sampleTable(SpeedUnit::Code, 1))});
    const std::string linkB = byId.toStdString() + "/usb-FTDI_FT232R_B-if00-port0";
    const std::string linkA = byId.toStdString() + "/usb-FTDI_FT232R_A-if00-port0";
    // B is made before A, while A is the expected answer: among several links to one port the
    // first by name is taken, not the first made.
    ASSERT_EQ(::symlink(sim.port().c_str(), linkB.c_str()), 0);
    ASSERT_EQ(::symlink(sim.port().c_str(), linkA.c_str()), 0);
    // A link that leads nowhere and one to another device must both be passed over without ending
    // the search.
    ASSERT_EQ(::symlink("/nonexistent", (byId.toStdString() + "/usb-gone").c_str()), 0);
    ASSERT_EQ(::symlink("/dev/null", (byId.toStdString() + "/usb-other").c_str()), 0);

    EXPECT_EQ(stablePortName(sim.port(), byId.toStdString()), linkA);
    EXPECT_EQ(stablePortName("/dev/zero", byId.toStdString()), "");
    EXPECT_EQ(stablePortName(sim.port(), path("no-such-folder")), "");
    // Neither this port nor the target of the "usb-gone" link exists, and the two must not be
    // taken for a match because of that.
    EXPECT_EQ(stablePortName(path("no-such-device"), byId.toStdString()), "");

    const CtlRun r = ctl({"--port", q(linkA), "read"});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    // The lines of a full read reached the simulator itself, so the link did lead the tool to this
    // port.
    EXPECT_TRUE(sim.waitForLines(304, 5s));
}

// backup --json: one document once every controller has ended, in the order
// given, the failed one with its reason; with --history the commit too.
TEST_F(JsonReport, BackupTellsEachControllerAndTheCommitInOneDocument) {
    const ChannelTable table = sampleTable(SpeedUnit::Code, 5);
    SimHarness one({"--no-pacing", "--load", save("one.txt", table)});
    SimHarness two({"--no-pacing", "--load", save("two.txt", table)});
    const QString out = q(path("out"));
    ASSERT_TRUE(QDir().mkpath(out));
    const std::string missing = path("no-such-port");

    // Given as b, gone, a, which is not alphabetical, so the document can match only by keeping
    // the order of the command line. The failing one stands in the middle to show that the one
    // after it is still backed up.
    const CtlRun r = ctl({"backup", "--to", out, "--json", q("b=" + two.port()),
                          q("gone=" + missing), q("a=" + one.port()), "--timeout", "300"});
    // One failure is enough for exit code 1, even with two good backups.
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err.toStdString(),
              "qx84rctl: backup: 1 of 3 controllers failed (listed in the document)\n");
    const json doc = document(r);
    ASSERT_EQ(doc["controllers"].size(), 3u);
    EXPECT_FALSE(doc.contains("history"));
    const json& b = doc["controllers"][0];
    EXPECT_EQ(b["name"], "b");
    EXPECT_EQ(b["port"], two.port());
    EXPECT_EQ(b["status"], "ok");
    EXPECT_TRUE(b["seconds"].is_number());
    // The file takes its name from the part before the "=", not from the port.
    EXPECT_EQ(b["file"], out.toStdString() + "/b.txt");
    EXPECT_FALSE(b.contains("error"));
    const json& gone = doc["controllers"][1];
    EXPECT_EQ(gone["status"], "failed");
    EXPECT_TRUE(gone["error"].is_string() && !gone["error"].get<std::string>().empty());
    EXPECT_FALSE(gone.contains("file"));
    EXPECT_EQ(doc["controllers"][2]["name"], "a");

    // With a history: the commit of the run, then none when nothing changed.
    const QString hist = q(path("hist"));
    // Unlike `out`, this folder is not made beforehand; the backup has to create it.
    const json first = document(ctl({"backup", "--history", hist, "--json", q("a=" + one.port())}));
    EXPECT_EQ(first["controllers"][0]["status"], "ok");
    EXPECT_TRUE(first["history"]["commit"].is_string());
    // A controller backed up for the first time counts as changed.
    EXPECT_EQ(first["history"]["subject"], "backup: 1 changed, 0 unchanged, 0 failed");
    const json again = document(ctl({"backup", "--history", hist, "--json", q("a=" + one.port())}));
    // With --history the object is there even without a commit, and both of its keys are null. A
    // script can so tell "nothing changed" from a run without a history, which has no "history" at
    // all.
    EXPECT_EQ(again["history"], (json{{"commit", nullptr}, {"subject", nullptr}}));
}
