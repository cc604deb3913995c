// The metrics files of qx84rctl check and backup --inventory: simulated
// controllers on pseudo-terminals, the inventory, the golden files and the
// metrics as real files in a temporary directory, each metrics file read
// as strictly as Prometheus would.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <QByteArray>
#include <QFileInfo>
#include <QProcess>
#include <algorithm>
#include <string>
#include <vector>

#include "CtlRun.h"
#include "FleetFixture.h"
#include "SimHarness.h"
#include "StrictMetrics.h"
#include "files/ParameterFile.h"

using namespace qx84r;
using namespace std::chrono_literals;
using qx84r::test::ctl;
using qx84r::test::CtlRun;
using qx84r::test::Fleet;
using qx84r::test::outLines;
using qx84r::test::q;
using qx84r::test::sampleTable;
using qx84r::test::SimHarness;
using qx84r::test::strictlyRead;

namespace {

// Every sample line of a metrics text as "name{labels}": what the node
// exporter tells apart when it serves several files of one folder.
std::vector<std::string> seriesOf(const std::string& text) {
    std::vector<std::string> out;
    // Comment and blank lines are skipped, and each sample is cut after the brace that closes its
    // labels, so the value goes and the labels stay:
    // qx84r_controller_up{command="check",controller="a"} 1 gives
    // qx84r_controller_up{command="check",controller="a"}. A sample needs labels for this: without
    // "} " in the line, find gives npos, npos + 1 is 0 and the entry is empty.
    for (const std::string& line : outLines(QByteArray::fromStdString(text)))
        if (!line.empty() && line[0] != '#') out.push_back(line.substr(0, line.find("} ") + 1));
    return out;
}

// Three runs share one metrics file: a check, a backup where both controllers answer, and a backup
// where b does not. Each step builds on the file the step before it left, so their order matters.
TEST_F(Fleet, MetricsTellEachControllerAndKeepTheLastGoodBackup) {
    write("golden/a.txt", ParameterFile::encode(sampleTable(SpeedUnit::Code, 1)));
    // The golden file of b is the table its simulator holds apart from two Lmsw cells, which is
    // where the drift of 2 below comes from. The one of a equals its simulator's table, so a
    // drifts by 0.
    ChannelTable bGolden = sampleTable(SpeedUnit::Code, 2);
    bGolden.setCell(ParameterField::Lmsw, 1, "00");
    bGolden.setCell(ParameterField::Lmsw, 2, "00");
    write("golden/b.txt", ParameterFile::encode(bGolden));
    auto a = simulator("a", sampleTable(SpeedUnit::Code, 1));
    auto b = simulator("b", sampleTable(SpeedUnit::Code, 2));
    // This simulator takes the place of b in the third run. It is started here but stands in no
    // inventory until then.
    auto silent = simulator("silent", sampleTable(SpeedUnit::Code, 3),
                            {"--no-pacing", "--silent-after", "0"});
    // The text stops inside the opening quote of b's port, so each inventory is finished with one
    // port and a closing quote. Between the runs nothing but that port changes.
    const std::string head = "[controllers.a]\nport = \"" + a->port() +
                             "\"\ngolden = \"golden/a.txt\"\n[controllers.b]\ngolden = "
                             "\"golden/b.txt\"\ntimeout = 300\nport = \"";
    writeInventory(head + b->port() + "\"\n");
    const QString metrics = work_.filePath(QStringLiteral("qx84r.prom"));

    // check: up, the read's time and the cells that drifted.
    CtlRun r = ctl({"check", "--inventory", inventory(), "--metrics", metrics});
    EXPECT_EQ(r.exitCode, 3) << r.err.toStdString();
    auto samples = strictlyRead(read("qx84r.prom"));
    // The exact count catches a series that no line below names. It has to come before the
    // lookups, since operator[] on the map adds an entry for a name that is missing and would
    // change the size.
    EXPECT_EQ(samples.size(), 8u) << read("qx84r.prom");
    EXPECT_EQ(samples["qx84r_run_success{}"], 1);  // a drift is a finding, not a failed run
    EXPECT_EQ(samples["qx84r_controller_up{a}"], 1);
    EXPECT_EQ(samples["qx84r_controller_up{b}"], 1);
    EXPECT_EQ(samples["qx84r_controller_drift_cells{a}"], 0);
    EXPECT_EQ(samples["qx84r_controller_drift_cells{b}"], 2);
    EXPECT_GT(samples["qx84r_controller_read_seconds{a}"], 0);
    // The verdict is optional, so where there is none the strict reader's checks stand alone.
    if (const auto verdict = qx84r::test::promtoolVerdict(metrics.toStdString())) {
        EXPECT_EQ(*verdict, "");
    }

    // backup: both saved, each with the time of its backup.
    const auto before = std::chrono::duration_cast<std::chrono::seconds>(
                            std::chrono::system_clock::now().time_since_epoch())
                            .count();
    // The time in before was cut to whole seconds ahead of this run, so a stamp written within the
    // same second still passes the comparisons below.
    r = ctl({"backup", "--inventory", inventory(), "--to", outDir(), "--metrics", metrics});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    samples = strictlyRead(read("qx84r.prom"));
    EXPECT_EQ(samples.size(), 8u) << read("qx84r.prom");
    EXPECT_EQ(samples["qx84r_run_success{}"], 1);
    EXPECT_GE(samples["qx84r_run_last_timestamp_seconds{}"], static_cast<double>(before));
    const double lastB = samples["qx84r_backup_last_success_timestamp_seconds{b}"];
    EXPECT_GE(lastB, static_cast<double>(before));
    // The upper bound catches a stamp in the wrong unit: one in milliseconds would be about a
    // thousand times too large and still pass the lower bound.
    EXPECT_LE(lastB, static_cast<double>(before + 120));
    // The backup's file replaces the check's, so the drift series is gone. Here count is used
    // because operator[] would create the very entry that must be absent.
    EXPECT_EQ(samples.count("qx84r_controller_drift_cells{a}"), 0u);

    // b now fails: its last good backup is carried over, up is 0; a's is new.
    // The file is given as an old one to tell the carried value apart.
    std::string old = read("qx84r.prom");
    // The text runs from the end of the label to the value, as in b"} 1750000000. The whole number
    // is part of it, so the up and read time samples of b, which end their labels the same way, do
    // not match. The cast prints the seconds without a fraction, as the file holds them.
    const std::string stamp = "b\"} " + std::to_string(static_cast<long long>(lastB));
    ASSERT_NE(old.find(stamp), std::string::npos) << old;
    // The new value lies before the time in before, so a later stamp of 1700000000 can only have
    // been carried over from this file and not made by a run.
    old.replace(old.find(stamp), stamp.size(), "b\"} 1700000000");
    write("qx84r.prom", old);
    // The name b stays and its port is now the silent one, so the old value has to be found by the
    // controller's name.
    writeInventory(head + silent->port() + "\"\n");
    r = ctl({"backup", "--inventory", inventory(), "--to", outDir(), "--metrics", metrics});
    EXPECT_EQ(r.exitCode, 1);
    // Standard error holds the summary alone. The reason for b's failure belongs to the listing
    // the message points to.
    EXPECT_EQ(r.err.toStdString(), "qx84rctl: backup: 1 of 2 controllers failed (listed above)\n");
    samples = strictlyRead(read("qx84r.prom"));
    EXPECT_EQ(samples["qx84r_controller_up{a}"], 1);
    EXPECT_EQ(samples["qx84r_controller_up{b}"], 0);
    // Whole seconds of this size are exact in a double, so plain equality is enough.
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

// Linux lets /dev/full be opened and fails each write to it with ENOSPC. That gives an error while
// writing, after the controllers were read, and not one that shows up when the path is looked at.
TEST_F(Fleet, AMetricsFileThatCannotBeWrittenFailsTheRunButNotTheBackup) {
    auto a = simulator("a", sampleTable(SpeedUnit::Code, 1));
    writeInventory("[controllers.a]\nport = \"" + a->port() + "\"\n");
    CtlRun r =
        ctl({"backup", "--inventory", inventory(), "--to", outDir(), "--metrics", "/dev/full"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err.toStdString(),
              "qx84rctl: could not write the metrics to /dev/full: No space left on device\n");
    // The saved file is compared byte for byte, so the failed metrics have neither stopped the
    // backup nor cut it short.
    EXPECT_EQ(read("out/a.txt"), ParameterFile::encode(sampleTable(SpeedUnit::Code, 1)));
    // A check of a controller without a golden file ends with 0 when its metrics can be written,
    // as the next test shows, so the 1 here comes from the metrics alone.
    r = ctl({"check", "--inventory", inventory(), "--metrics", "/dev/full"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err.toStdString(),
              "qx84rctl: could not write the metrics to /dev/full: No space left on device\n");
    // The finding is still printed, although the run fails.
    EXPECT_EQ(outLines(r.out), std::vector<std::string>{"a  no golden file"});
}

// Two properties are checked on the same pair of files: another user can read them whatever the
// umask or the old file's mode, and the two commands can write into one folder without a series in
// common.
TEST_F(Fleet, MetricsAreForAnotherUserAndCheckAndBackupShareAFolder) {
    auto a = simulator("a", sampleTable(SpeedUnit::Code, 1));
    writeInventory("[controllers.a]\nport = \"" + a->port() + "\"\n");
    // Under the service's umask, and over a file of mode 0600.
    write("check.prom", "");
    // The file starts closed to everyone but its owner. If the run kept the mode it found, the
    // comparison with 0644 below would fail.
    ASSERT_TRUE(QFile::setPermissions(q(path("check.prom")),
                                      QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    // A umask of 027 turns a plain 0666 into 0640, which shuts out other users. The mode expected
    // below is 0644, so the program has to set it itself and cannot leave it to the umask.
    const auto masked = [](const QStringList& args) {
        return qx84r::test::runCtl(args, 90s, {}, {}, false, [] { ::umask(027); });
    };
    CtlRun r = masked({"check", "--inventory", inventory(), "--metrics", q(path("check.prom"))});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    r = masked({"backup", "--inventory", inventory(), "--to", outDir(), "--metrics",
                q(path("backup.prom"))});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    // This is mode 0644 in Qt's flags. QFile::permissions reports the owner's bits and those of
    // the current user separately, and the test owns the files, so both sets have to be listed.
    const QFileDevice::Permissions all = QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                         QFileDevice::ReadUser | QFileDevice::WriteUser |
                                         QFileDevice::ReadGroup | QFileDevice::ReadOther;
    for (const char* file : {"check.prom", "backup.prom"}) {
        SCOPED_TRACE(file);
        EXPECT_EQ(QFile::permissions(q(path(file))), all);
        // The call is made for the reader's own checks, so its result is not used.
        strictlyRead(read(file));
        if (const auto verdict = qx84r::test::promtoolVerdict(path(file))) {
            EXPECT_EQ(*verdict, "");
        }
    }
    // No series of one file is one of the other's, and both have theirs.
    const std::vector<std::string> check = seriesOf(read("check.prom"));
    const std::vector<std::string> backup = seriesOf(read("backup.prom"));
    // The series qx84r_controller_up for a is in both files, and only the command label tells the
    // two apart. Dropping that label from either command would make this loop fail.
    for (const std::string& series : check)
        EXPECT_EQ(std::count(backup.begin(), backup.end(), series), 0) << series;
    // The full label text is looked up here, as the short keys of strictlyRead, such as
    // qx84r_controller_up{a}, do not show the command.
    EXPECT_NE(std::find(check.begin(), check.end(),
                        "qx84r_controller_up{command=\"check\",controller=\"a\"}"),
              check.end());
    EXPECT_NE(std::find(backup.begin(), backup.end(),
                        "qx84r_controller_up{command=\"backup\",controller=\"a\"}"),
              backup.end());
}

// A file made by hand plays the earlier run. The first block narrows the run to a, the second
// stops a full run midway, and both must leave the values of controllers they did not finish. The
// second starts from the file the first one wrote.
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
        // The list is copied before the name is added, because the second block needs the command
        // without it.
        const CtlRun r = ctl(QStringList(backup) << "a");
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
        auto samples = strictlyRead(read("backup.prom"));
        EXPECT_EQ(samples["qx84r_controller_up{a}"], 1);
        EXPECT_EQ(samples["qx84r_controller_up{slow}"], 1);
        EXPECT_EQ(samples["qx84r_controller_read_seconds{b}"], 66);
        EXPECT_EQ(samples["qx84r_backup_last_success_timestamp_seconds{b}"], 1600000000);
        EXPECT_EQ(samples["qx84r_backup_last_success_timestamp_seconds{slow}"], 1700000000);
        // An entry is carried over only for a controller the inventory still names, so those taken
        // out do not stay in the file for good.
        EXPECT_EQ(samples.count("qx84r_controller_up{removed}"), 0u) << "not in the inventory";
        // Success is judged by the controllers asked for: two of three were not read, and the run
        // still counts as whole.
        EXPECT_EQ(samples["qx84r_run_success{}"], 1);
    }
    {
        SCOPED_TRACE("an interrupted run: slow keeps its values, its read's time is what it ran");
        // The signal is sent once slow has received 40 lines, so its read has begun and, being
        // paced, is not yet over. A fixed delay could hit before the start or after the end.
        const CtlRun r = ctl(backup, [&](QProcess& p) {
            ASSERT_TRUE(slow->waitForLines(40, 20s));
            ::kill(static_cast<pid_t>(p.processId()), SIGTERM);
        });
        ASSERT_TRUE(r.finished);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_NE(r.out.indexOf("slow  failed  interrupted after "), -1) << r.out.toStdString();
        auto samples = strictlyRead(read("backup.prom"));
        // An interruption says nothing about the controller, so up keeps its earlier 1 and does
        // not fall to 0 as for one that does not answer.
        EXPECT_EQ(samples["qx84r_controller_up{slow}"], 1);
        EXPECT_EQ(samples["qx84r_backup_last_success_timestamp_seconds{slow}"], 1700000000);
        // Unlike the other values of slow this one is new: the time until the signal. It must
        // therefore differ from the 77 of the file made by hand.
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

// One controller serves three cases: standard output, a link into a folder that does not exist,
// and a link to a file not yet there. The middle case differs by command, as a check stops before
// reading while a backup carries on.
TEST_F(Fleet, MetricsGoWhereTheyAreToldOrAreToldAtOnce) {
    auto a = simulator("a", sampleTable(SpeedUnit::Code, 1));
    writeInventory("[controllers.a]\nport = \"" + a->port() + "\"\n");
    {
        SCOPED_TRACE("--metrics - is standard output");
        // The run works from the temporary directory, so a file wrongly named "-" would appear
        // where the last line of this block looks for it. The directory's name is encoded before
        // the child starts.
        const CtlRun r =
            qx84r::test::runCtl({"check", "--inventory", inventory(), "--metrics", "-"}, 90s, {},
                                {}, false, [dir = QFile::encodeName(work_.path())] {
                                    // In the child, _exit leaves at once without running the exit
                                    // handlers or flushing the buffers copied from the test
                                    // process.
                                    if (::chdir(dir.constData()) != 0) ::_exit(120);
                                });
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
        const std::string out = r.out.toStdString();
        // With a start position of 0, rfind tells whether the text begins with the report.
        // Everything after that first line must be metrics and nothing else, or the strict reader
        // would not accept it.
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
        // The list of lines so far is kept to compare against. The marks show that the simulator
        // has taken in everything sent before them.
        const auto heard = a->receivedBeforeMark(10s);
        ASSERT_TRUE(heard);
        const CtlRun r = ctl({"check", "--inventory", inventory(), "--metrics", link});
        EXPECT_EQ(r.exitCode, 1);
        // The message names the missing folder the link points into, as the link's own folder does
        // exist.
        EXPECT_EQ(r.err.toStdString(), "qx84rctl: could not save to " + link.toStdString() +
                                           ": the directory " +
                                           work_.filePath(QStringLiteral("nowhere")).toStdString() +
                                           " does not exist (where the symbolic link points)\n");
        // Nothing came between the two marks.
        const auto after = a->receivedBeforeMark(10s);
        ASSERT_TRUE(after);
        // The second list also holds the mark that ended the first, so an untouched controller
        // gives the old lines plus one mark. A single command from the check would stand after it.
        std::vector<std::string> expected = *heard;
        expected.push_back(SimHarness::kMark);
        EXPECT_EQ(*after, expected);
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
        // The same problem is told twice: at the start, so it can be put right while the backups
        // run, and at the end, where it explains the exit code.
        EXPECT_EQ(r.err.toStdString(),
                  "qx84rctl: " + problem +
                      "; the backups go on without them\nqx84rctl: " + problem + "\n");
        EXPECT_EQ(outLines(r.out).size(), 1u) << r.out.toStdString();
        EXPECT_EQ(read("out/a.txt"), ParameterFile::encode(sampleTable(SpeedUnit::Code, 1)));
    }
    {
        SCOPED_TRACE("a symbolic link to a file not yet there is taken");
        const QString later = work_.filePath(QStringLiteral("later.prom"));
        // Removing the link leaves its target alone. The new one points to a file that does not
        // exist in a folder that does, which is the difference from the cases above.
        QFile::remove(link);
        ASSERT_TRUE(QFile::link(later, link));
        const CtlRun r = ctl({"check", "--inventory", inventory(), "--metrics", link});
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        // Renaming a finished file onto the link's path would replace the link. It must survive,
        // with the metrics in the file it points to.
        EXPECT_TRUE(QFileInfo(link).isSymLink());
        EXPECT_EQ(strictlyRead(read("later.prom")).at("qx84r_controller_up{a}"), 1);
    }
}

}  // namespace
