// The journal of writes that qx84rctl write and apply add to, end to end:
// the built tool against the simulator on a pseudo-terminal, the journal in
// a temporary folder named by QX84R_JOURNAL.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>

#include <QByteArray>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <functional>
#include <optional>

#include "CtlRun.h"
#include "JournalFixture.h"
#include "SimHarness.h"
#include "SmallTmpfs.h"
#include "SpecialFiles.h"
#include "TraceLines.h"
#include "WholeFile.h"
#include "table/CellOrder.h"

using namespace qx84r;
using namespace std::chrono_literals;
using qx84r::test::CliJournal;
using qx84r::test::countStarting;
using qx84r::test::ctl;
using qx84r::test::CtlRun;
using qx84r::test::fileBytes;
using qx84r::test::linesOf;
using qx84r::test::q;
using qx84r::test::sampleTable;
using qx84r::test::SimHarness;
using qx84r::test::untimed;
using F = ParameterField;

namespace {

// Every test of this binary, those of CliTest.cpp included, keeps its
// entries away from the user's own journal.
class JournalAside : public ::testing::Environment {
public:
    // Googletest runs this once before the first test. The variable is set in the test process
    // itself, so a tool started later inherits it unless it is given another environment.
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        qputenv("QX84R_JOURNAL", dir_.filePath(QStringLiteral("journal.jsonl")).toLocal8Bit());
    }

private:
    QTemporaryDir dir_;
};
// Runs during static initialisation, before the tests are started, which is when googletest takes
// new environments. Googletest owns the object from here on and deletes it, so it must not be
// deleted anywhere else; the pointer only gives the call a place to stand.
const auto* const journalAside = ::testing::AddGlobalTestEnvironment(new JournalAside);

}  // namespace

TEST_F(CliJournal, AFullWriteAddsOneEntryWithEveryCellAsWritten) {
    ChannelTable table = sampleTable(SpeedUnit::Code, 4);
    // Lower case on purpose: the journal is expected to hold the canonical form, "1F", not the
    // text of the file.
    table.setCell(F::Rate, 3, "1f");
    const QString path = save("t.txt", table);
    SimHarness sim;
    // A second of slack here, and another at the upper bound below, keeps the entry's time from
    // failing over rounding or a small step of the clock.
    const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-1);
    const CtlRun r = ctl({"--port", q(sim.port()), "write", path});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.err.isEmpty()) << r.err.toStdString();

    const auto all = entries();
    // Must be fatal, since front() on an empty list is undefined.
    ASSERT_EQ(all.size(), 1u);
    const QJsonObject& e = all.front();
    const QDateTime time = QDateTime::fromString(e.value("time").toString(), Qt::ISODateWithMs);
    EXPECT_TRUE(QRegularExpression(QStringLiteral(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$)"))
                    .match(e.value("time").toString())
                    .hasMatch());
    EXPECT_GE(time, before);
    EXPECT_LE(time, QDateTime::currentDateTimeUtc().addSecs(1));
    EXPECT_FALSE(e.value("user").toString().isEmpty());
    EXPECT_FALSE(e.value("host").toString().isEmpty());
    EXPECT_EQ(e.value("program").toString(), "qx84rctl");
    EXPECT_EQ(e.value("version").toString(), QStringLiteral(QX84R_VERSION));
    EXPECT_EQ(e.value("port").toString(), q(sim.port()));
    EXPECT_EQ(e.value("unit").toString(), "Code");
    EXPECT_EQ(e.value("kind").toString(), "full");
    // Without --verify nothing is read back: every command went out, no more is known.
    EXPECT_EQ(e.value("outcome").toString(), "sent");
    // The 176 cells are 11 fields of 16 channels, but 272 commands make 17 per channel: some cells
    // need more than one command, a Position three.
    EXPECT_EQ(e.value("sent").toInt(), 272);
    EXPECT_EQ(e.value("total").toInt(), 272);
    const QJsonArray cells = e.value("cells").toArray();
    ASSERT_EQ(cells.size(), 176);
    // The index is the cell's place in a pass, which cellAt turns back into field and channel, so
    // the order of the entry is checked along with its contents.
    for (int i = 0; i < cells.size(); ++i) {
        const QJsonObject c = cells[i].toObject();
        const CellAt at = cellAt(i);
        SCOPED_TRACE(cellLabel(at.field, at.channel));
        EXPECT_EQ(c.value("channel").toInt(), at.channel);
        EXPECT_EQ(c.value("field").toString(), q(std::string(fieldName(at.field))));
        // A plain write does not read the old value first. isNull() is false for a key that is
        // absent, so "before" has to be there and hold null.
        EXPECT_TRUE(c.value("before").isNull());
        EXPECT_EQ(c.value("after").toString(),
                  q(canonicalCell(at.field, SpeedUnit::Code, table.cell(at.field, at.channel))));
        EXPECT_FALSE(c.contains("partial"));
        // "sent" is the weakest result: the command went out and nothing was read back, so there
        // is no "holds" either.
        EXPECT_EQ(c.value("check").toString(), "sent");
        EXPECT_FALSE(c.contains("holds"));
    }
    // Index 99 is Rate, the seventh field, of channel 3. The loop above takes its expected text
    // from canonicalCell; this literal pins the upper case independently of that function.
    EXPECT_EQ(cells[6 * 16 + 3].toObject().value("after").toString(), "1F");
}

TEST_F(CliJournal, AnApplyNamesTheValuesReadBeforeAndOnlyTheCellsSent) {
    const ChannelTable held = sampleTable(SpeedUnit::Code, 7);
    ChannelTable wanted = held;
    wanted.setCell(F::Position, 5, "+0123456");
    // Apply leaves out a cell that already holds the wanted value. Rate and Jog therefore take the
    // second of two values when the sample happens to have the first, so that both count as
    // changes.
    wanted.setCell(F::Rate, 3, held.cell(F::Rate, 3) == "1F" ? "2E" : "1F");
    wanted.setCell(F::Jog, 1, held.cell(F::Jog, 1) == "AB" ? "BA" : "AB");
    // The simulator starts out holding `held`, which makes that table the source of the "before"
    // values below.
    SimHarness sim({"--no-pacing", "--load", save("held.txt", held).toStdString()});
    const CtlRun r = ctl({"--port", q(sim.port()), "apply", save("wanted.txt", wanted)});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();

    const auto all = entries();
    ASSERT_EQ(all.size(), 1u);
    const QJsonObject& e = all.front();
    EXPECT_EQ(e.value("kind").toString(), "changes");
    // Apply ends as "done", where the plain write without --verify above ends as "sent".
    EXPECT_EQ(e.value("outcome").toString(), "done");
    // Three commands for the Position and one each for Rate and Jog: 3 + 1 + 1 = 5.
    EXPECT_EQ(e.value("sent").toInt(), 5);
    EXPECT_EQ(e.value("total").toInt(), 5);
    const QJsonArray cells = e.value("cells").toArray();
    // In the order of a pass, field first: the channels run 5, 3, 1, so a list sorted by channel
    // would fail.
    const struct {
        F field;
        int channel;
    } want[] = {{F::Position, 5}, {F::Rate, 3}, {F::Jog, 1}};
    ASSERT_EQ(cells.size(), 3);
    for (int i = 0; i < 3; ++i) {
        const QJsonObject c = cells[i].toObject();
        EXPECT_EQ(c.value("field").toString(), q(std::string(fieldName(want[i].field))));
        EXPECT_EQ(c.value("channel").toInt(), want[i].channel);
        EXPECT_EQ(c.value("before").toString(), q(held.cell(want[i].field, want[i].channel)));
        EXPECT_EQ(c.value("after").toString(), q(wanted.cell(want[i].field, want[i].channel)));
    }

    // Nothing to apply, a dry run, a read and a verify send no write: no entry.
    for (const QStringList& args :
         {QStringList{"apply", save("again.txt", wanted)},
          QStringList{"apply", "--dry-run", save("held2.txt", held)}, QStringList{"read"},
          QStringList{"verify", file("wanted.txt")}}) {
        // The controller holds `wanted` by now, so the first apply finds no difference. The dry
        // run gets `held` instead, which differs in three cells, so it does have changes that it
        // must not send.
        const CtlRun quiet = ctl(QStringList{"--port", q(sim.port())} + args);
        // Only the end of the run matters here: once the tool has finished, the count of entries
        // below can no longer grow because of it.
        EXPECT_TRUE(quiet.finished);
    }
    EXPECT_EQ(entries().size(), 1u);
}

TEST_F(CliJournal, AnInterruptedOrFailedWriteListsTheCellsThatWentOut) {
    const ChannelTable table = sampleTable(SpeedUnit::Code, 6);
    const QString path = save("t.txt", table);
    {
        // The simulator's pacing stays on here, unlike in the other tests of this file: the write
        // must still be running when the signal comes, or `sent` would reach `total`.
        SimHarness sim;
        // The callback works on the running process. A failed ASSERT inside it leaves only the
        // callback, so no signal is sent and the checks after the call still run.
        const CtlRun r = ctl({"--port", q(sim.port()), "write", path}, 60s, [&](QProcess& p) {
            ASSERT_TRUE(sim.waitForLines(20, 20s));
            ::kill(static_cast<pid_t>(p.processId()), SIGINT);
        });
        EXPECT_EQ(r.exitCode, 1);
        const auto all = entries();
        ASSERT_EQ(all.size(), 1u);
        const QJsonObject& e = all.front();
        EXPECT_EQ(e.value("outcome").toString(), "cancelled");
        const int sent = e.value("sent").toInt();
        // The signal goes out after the simulator has seen 20 lines, so fewer than 20 in the
        // journal would mean lost ones.
        EXPECT_GE(sent, 20);
        EXPECT_LT(sent, e.value("total").toInt());
        const auto lines = sim.receivedBeforeMark(10s);
        ASSERT_TRUE(lines);
        // The two counts come from opposite ends of the line, the tool's journal and the
        // simulator. That they agree also shows that a plain write sends nothing besides its write
        // commands.
        EXPECT_EQ(static_cast<std::size_t>(sent), lines->size());
        const QJsonArray cells = e.value("cells").toArray();
        EXPECT_EQ(commandsOf(cells), sent);  // whole cells only: a cancel waits for the cell
        for (const auto& c : cells) EXPECT_FALSE(c.toObject().contains("partial"));
        EXPECT_TRUE(r.err.contains("write interrupted after " + QByteArray::number(sent)));
    }
    {
        // Lost after 50 lines: 16 Positions and two bytes of CH0's Forward DGLS.
        setJournal(file("failed.jsonl"));
        SimHarness sim({"--no-pacing", "--hangup-after", "50"});
        const QString trace = file("failed-trace.txt");
        const CtlRun r = ctl({"--port", q(sim.port()), "--trace", trace, "write", path});
        EXPECT_EQ(r.exitCode, 1);
        const auto all = entries();
        ASSERT_EQ(all.size(), 1u);
        const QJsonObject& e = all.front();
        EXPECT_EQ(e.value("outcome").toString(), "failed");
        const int sent = e.value("sent").toInt();
        // A range and not exactly 50: the tool may get some more lines out before it notices that
        // the port is gone.
        EXPECT_GE(sent, 50);
        EXPECT_LT(sent, 272);
        const QJsonArray cells = e.value("cells").toArray();
        ASSERT_FALSE(cells.isEmpty());
        // Rounds up, so a cell that was only begun is counted: 50 lines give 52 / 3 = 17 cells, 16
        // Positions and the one under way. This holds as long as the write is still among the
        // cells of three commands.
        EXPECT_EQ(cells.size(), (sent + 2) / 3);
        const QJsonObject last = cells.last().toObject();
        // With 50 lines, 50 % 3 = 2, so the last cell is partial. With 51 it would be whole, and
        // an absent "partial" reads as false.
        EXPECT_EQ(last.value("partial").toBool(), sent % 3 != 0);
        // commandsOf counts the last cell as whole, so what it still lacked is taken off: 17 cells
        // make 51 commands, less 3 - 2 = 1, gives 50.
        EXPECT_EQ(commandsOf(cells) - (sent % 3 != 0 ? 3 - sent % 3 : 0), sent);
        // The trace lists as sent exactly the lines that went out: the
        // journal's count, not the command whose send failed as well.
        EXPECT_EQ(countStarting(untimed(fileBytes(trace)), "> "), std::size_t(sent));
    }
}

TEST_F(CliJournal, NoJournalLeavesItOutAndAJournalThatCannotBeWrittenDoesNotStopAWrite) {
    const ChannelTable held = sampleTable(SpeedUnit::Code, 2);
    ChannelTable wanted = held;
    wanted.setCell(F::Lmsw, 9, held.cell(F::Lmsw, 9) == "00" ? "01" : "00");
    SimHarness sim({"--no-pacing", "--load", save("held.txt", held).toStdString()});
    CtlRun r = ctl({"--port", q(sim.port()), "--no-journal", "apply", save("w.txt", wanted)});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    // This test has not moved the journal yet, so `journal_` is still where an entry would have
    // gone.
    EXPECT_FALSE(QFile::exists(journal_));
    r = ctl({"--no-journal", "read", "--port", q(sim.port())});
    EXPECT_EQ(r.exitCode, 2);  // only for write and apply

    // Small enough to fill at once. Where mounting is not possible the rest of the test is
    // skipped, after the checks of --no-journal have run.
    qx84r::test::SmallTmpfs fs(64 * 1024);
    if (!fs.mounted()) GTEST_SKIP() << fs.whyNot();
    struct Case {
        const char* name;
        const char* reason;
        // Brings the file system into the state in which the journal must fail. The order of the
        // cases matters: the second needs the folder made by the first, which a read-only file
        // system would refuse.
        std::function<void()> spoil;
    };
    const QString place = QString::fromStdString(fs.path()) + QStringLiteral("/j/journal.jsonl");
    const Case cases[] = {
        {"a full disk", "No space left on device",
         [&] {
             // Made before the disk is filled, so that the journal meets a full disk and not a
             // missing folder.
             QDir().mkpath(QString::fromStdString(fs.path()) + "/j");
             QFile filler(QString::fromStdString(fs.path()) + "/filler");
             ASSERT_TRUE(filler.open(QIODevice::WriteOnly));
             // The loop below ends at the first block that does not fit, after 16 at most in 64
             // KiB. The flush in each round is needed because QFile's buffer would otherwise take
             // a block that the disk has no room for.
             const QByteArray block(4096, 'x');
             while (filler.write(block) == block.size() && filler.flush()) {
             }
         }},
        {"a read-only folder", "read-only file system",
         [&] {
             // A remount keeps the mounted file system and its contents and only changes it to
             // read-only.
             ASSERT_EQ(
                 ::mount("tmpfs", fs.path().c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.spoil();
        setJournal(place);
        // Each apply leaves the controller with the last value, so the cell has to flip or there
        // would be nothing to send and no entry to fail. From "00" in `held`, the runs of this
        // test send "01", "00" and "01".
        wanted.setCell(F::Lmsw, 9, wanted.cell(F::Lmsw, 9) == "00" ? "01" : "00");
        r = ctl({"--port", q(sim.port()), "apply", save("w.txt", wanted)});
        // The controller took the write, so the exit code stays 0 and the journal's trouble shows
        // only as the one warning.
        EXPECT_EQ(r.exitCode, 0);
        ASSERT_EQ(r.errLines().size(), 1) << r.err.toStdString();
        EXPECT_EQ(r.err, "qx84rctl: could not add to the journal " + place.toUtf8() + ": " +
                             c.reason + "; the write itself is not affected by this\n");
        EXPECT_TRUE(fileBytes(place).isEmpty());  // no half line either
    }
}

// A journal on a device or a FIFO takes the entry directly: no warning, no
// lock file beside it, the device stays a device.
TEST_F(CliJournal, AJournalOnADeviceOrAFifoTakesTheEntryDirectly) {
    const ChannelTable held = sampleTable(SpeedUnit::Code, 3);
    ChannelTable wanted = held;
    wanted.setCell(F::Jog, 4, held.cell(F::Jog, 4) == "AB" ? "BA" : "AB");
    SimHarness sim({"--no-pacing", "--load", save("held.txt", held).toStdString()});
    const QString wantedFile = save("wanted.txt", wanted);
    {
        const std::string fifo = file("journal.fifo").toStdString();
        // The reader has to be there before the tool starts: opening a FIFO for writing waits, or
        // fails when non-blocking, as long as nobody reads.
        qx84r::test::FifoReader reader(fifo);
        setJournal(q(fifo));
        const CtlRun r = ctl({"--port", q(sim.port()), "apply", wantedFile});
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        EXPECT_TRUE(r.err.isEmpty()) << r.err.toStdString();
        const std::optional<std::string> got = reader.all();
        // Must be fatal, as the optional is dereferenced next.
        ASSERT_TRUE(got.has_value());
        const QList<QByteArray> lines = linesOf(QByteArray::fromStdString(*got));
        ASSERT_EQ(lines.size(), 1);
        EXPECT_EQ(QJsonDocument::fromJson(lines[0]).object().value("port").toString(),
                  q(sim.port()));
    }
    // A null device of this test's own where it can be made, else the system's.
    QString null = file("null");
    if (!qx84r::test::makeNullDevice(null.toStdString())) null = QStringLiteral("/dev/null");
    setJournal(null);
    // Puts Jog back to its first value. The controller holds the other one since the run above, so
    // this apply has a change to send and an entry to write.
    wanted.setCell(F::Jog, 4, held.cell(F::Jog, 4));
    const CtlRun r = ctl({"--port", q(sim.port()), "apply", save("back.txt", wanted)});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.err.isEmpty()) << r.err.toStdString();
    // A journal that was replaced by a new file under the same name would show up here as a
    // regular file.
    EXPECT_EQ(qx84r::test::fileType(null.toStdString()), S_IFCHR);
    EXPECT_FALSE(QFile::exists(null + QStringLiteral(".lock")));
}
