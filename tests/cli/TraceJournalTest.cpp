// qx84rctl --trace and the journal of writes, end to end: the built tool
// against the simulator on a pseudo-terminal, the journal in a temporary
// folder named by QX84R_JOURNAL.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>

#include <QByteArray>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <cstdlib>
#include <optional>

#include "CtlRun.h"
#include "ExpectedTraffic.h"
#include "SimHarness.h"
#include "SmallTmpfs.h"
#include "io/ParameterFileIO.h"
#include "sim/ControllerModel.h"
#include "table/CellRule.h"
#include "transfer/WriteSequence.h"

using namespace qx84r;
using namespace std::chrono_literals;
using qx84r::test::CtlRun;
using qx84r::test::expectedReadLines;
using qx84r::test::sampleTable;
using qx84r::test::SimHarness;
using F = ParameterField;

namespace {

// Every test of this binary, those of CliTest.cpp included, keeps its
// entries away from the user's own journal.
class JournalAside : public ::testing::Environment {
public:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        qputenv("QX84R_JOURNAL", dir_.filePath(QStringLiteral("journal.jsonl")).toLocal8Bit());
    }

private:
    QTemporaryDir dir_;
};
const auto* const journalAside = ::testing::AddGlobalTestEnvironment(new JournalAside);

CtlRun ctl(const QStringList& args, std::chrono::milliseconds limit = 60s,
           const std::function<void(QProcess&)>& whileRunning = {}) {
    return qx84r::test::runCtl(args, limit, whileRunning);
}

QString q(const std::string& s) {
    return QString::fromStdString(s);
}

QList<QByteArray> linesOf(const QByteArray& bytes) {
    QList<QByteArray> lines = bytes.split('\n');
    if (!lines.isEmpty() && lines.back().isEmpty()) lines.pop_back();
    return lines;
}

QByteArray contents(const QString& file) {
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A trace's lines without their times; the times must each have three
// decimals and never go back.
std::vector<std::string> untimed(const QByteArray& trace) {
    static const QRegularExpression form(QStringLiteral("^(\\d+\\.\\d{3}) ([<>] .*)$"));
    std::vector<std::string> out;
    double last = 0;
    for (const QByteArray& line : linesOf(trace)) {
        const auto m = form.match(QString::fromLatin1(line));
        EXPECT_TRUE(m.hasMatch()) << line.toStdString();
        if (!m.hasMatch()) continue;
        const double t = m.captured(1).toDouble();
        EXPECT_GE(t, last) << line.toStdString();
        last = t;
        out.push_back(m.captured(2).toStdString());
    }
    return out;
}

// The traffic of a full read of a simulator started without --load: every
// command, and after each but S1R the reply without its CR LF.
std::vector<std::string> expectedReadTrace(SpeedUnit unit) {
    sim::ControllerModel model;
    std::vector<std::string> out;
    for (const std::string& command : expectedReadLines(unit)) {
        out.push_back("> " + command);
        if (command == "S1R") continue;
        std::string reply = model.handle(command).reply;
        reply.resize(reply.size() - 2);
        out.push_back("< " + reply);
    }
    return out;
}

std::size_t countStarting(const std::vector<std::string>& lines, const char* prefix) {
    return static_cast<std::size_t>(std::count_if(
        lines.begin(), lines.end(), [&](const auto& l) { return l.rfind(prefix, 0) == 0; }));
}

}  // namespace

TEST(CliTrace, AFullReadShowsEveryLineOfItsTrafficInOrderAlsoWhenRepliesComeInPieces) {
    const std::vector<std::vector<std::string>> simulators = {
        {"--no-pacing"}, {"--no-pacing", "--split-bytes"}, {"--no-pacing", "--split-crlf"}};
    const std::vector<std::string> expected = expectedReadTrace(SpeedUnit::Code);
    QTemporaryDir dir;
    for (const auto& args : simulators) {
        SCOPED_TRACE(args.back());
        SimHarness sim(args);
        const QString trace = dir.filePath(QStringLiteral("trace.txt"));
        const CtlRun r = ctl({"--port", q(sim.port()), "--trace", trace, "read", "-o",
                              dir.filePath(QStringLiteral("read.txt"))});
        ASSERT_TRUE(r.finished);
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        EXPECT_TRUE(r.err.isEmpty()) << r.err.toStdString();
        const std::vector<std::string> lines = untimed(contents(trace));
        EXPECT_EQ(countStarting(lines, "> "), 304u);
        EXPECT_EQ(countStarting(lines, "< "), 272u);
        EXPECT_EQ(lines, expected);
    }
}

TEST(CliTrace, UnaskedBytesShowAsDiscardedAndAMissingReplyAsIncomplete) {
    QTemporaryDir dir;
    const QString trace = dir.filePath(QStringLiteral("trace.txt"));
    {
        SimHarness sim({"--no-pacing", "--trailing", "JU\\NK\x01"});
        const CtlRun r = ctl({"--port", q(sim.port()), "--trace", trace, "read", "-o",
                              dir.filePath(QStringLiteral("read.txt"))});
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        const std::vector<std::string> lines = untimed(contents(trace));
        std::vector<std::string> replies;
        std::size_t junk = 0;
        for (const std::string& line : lines) {
            if (line == "< JU\\x5CNK\\x01 (discarded)")
                ++junk;
            else
                replies.push_back(line);
        }
        EXPECT_EQ(replies, expectedReadTrace(SpeedUnit::Code));
        // After every reply; the last one's may still be on its way when the read ends.
        EXPECT_GE(junk, 271u);
        EXPECT_LE(junk, 272u);
    }
    {
        // Five replies, then silence: the sixth read waits in vain.
        SimHarness sim({"--no-pacing", "--silent-after", "5"});
        const CtlRun r = ctl({"--port", q(sim.port()), "--timeout", "300", "--trace", trace, "read",
                              "-o", dir.filePath(QStringLiteral("read.txt"))});
        EXPECT_EQ(r.exitCode, 1);
        const std::vector<std::string> lines = untimed(contents(trace));
        const std::vector<std::string> head = expectedReadTrace(SpeedUnit::Code);
        // S1R S1R S400 S401 S402 S1R S1R S410 S411 with their five replies, then S412.
        ASSERT_EQ(lines.size(), 16u);
        EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.end() - 1),
                  std::vector<std::string>(head.begin(), head.begin() + 15));
        EXPECT_EQ(lines[14], "> S412");
        EXPECT_EQ(lines.back(), "<  (incomplete)");
    }
}

TEST(CliTrace, ADashSendsTheTraceToStandardError) {
    SimHarness sim;
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("read.txt"));
    const CtlRun r = ctl({"--port", q(sim.port()), "--trace", "-", "read", "-o", file});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(r.out.isEmpty());
    EXPECT_EQ(untimed(r.err), expectedReadTrace(SpeedUnit::Code));
    EXPECT_FALSE(contents(file).isEmpty());
}

TEST(CliTrace, ATraceThatCannotBeWrittenIsToldOnce) {
    QTemporaryDir dir;
    struct Case {
        QString target;
        std::size_t linesSent;  // what the controller got
        QByteArray message;
    };
    const QString missing = dir.filePath(QStringLiteral("no/such/folder/trace.txt"));
    const Case cases[] = {
        // Found out only when written: the read goes on, the run fails.
        {QStringLiteral("/dev/full"), 304,
         "qx84rctl: could not write the trace to /dev/full: No space left on device; the trace "
         "is incomplete"},
        // Found out at the start: nothing is sent.
        {missing, 0,
         "qx84rctl: could not open the trace file " + missing.toUtf8() +
             ": No such file or directory; nothing was sent"},
        {dir.path(), 0, "qx84rctl: could not open the trace file " + dir.path().toUtf8() + ": "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target.toStdString());
        SimHarness sim;
        const CtlRun r = ctl({"--port", q(sim.port()), "--trace", c.target, "read", "-o",
                              dir.filePath(QStringLiteral("read.txt"))});
        ASSERT_TRUE(r.finished);
        EXPECT_EQ(r.exitCode, 1);
        ASSERT_EQ(r.errLines().size(), 1) << r.err.toStdString();
        EXPECT_TRUE(r.err.startsWith(c.message)) << r.err.toStdString();
        if (c.linesSent > 0) {
            EXPECT_TRUE(sim.waitForLines(c.linesSent, 5s));
        }
        EXPECT_FALSE(sim.waitForLines(c.linesSent + 1, 200ms));
    }
}

// ---- the journal -------------------------------------------------------------

class CliJournal : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        saved_ = qgetenv("QX84R_JOURNAL");
        setJournal(dir_.filePath(QStringLiteral("journal.jsonl")));
    }
    void TearDown() override { qputenv("QX84R_JOURNAL", saved_); }

    void setJournal(const QString& path) {
        journal_ = path;
        qputenv("QX84R_JOURNAL", path.toLocal8Bit());
    }
    QString file(const char* name) const { return dir_.filePath(QString::fromLatin1(name)); }
    QString save(const char* name, const ChannelTable& t) const {
        ParameterFileIO::save(file(name).toStdString(), t);
        return file(name);
    }
    // The journal's entries; each line must be a JSON object.
    std::vector<QJsonObject> entries() const {
        std::vector<QJsonObject> out;
        for (const QByteArray& line : linesOf(contents(journal_))) {
            QJsonParseError error{};
            const QJsonDocument doc = QJsonDocument::fromJson(line, &error);
            EXPECT_EQ(error.error, QJsonParseError::NoError) << line.toStdString();
            out.push_back(doc.object());
        }
        return out;
    }
    static int commandsOf(const QJsonArray& cells) {
        int n = 0;
        for (const auto& c : cells) {
            const QString field = c.toObject().value(QStringLiteral("field")).toString();
            n += field == QLatin1String("Position") || field == QLatin1String("ForwardDgls") ||
                         field == QLatin1String("BackwardDgls")
                     ? 3
                     : 1;
        }
        return n;
    }

    QTemporaryDir dir_;
    QByteArray saved_;
    QString journal_;
};

TEST_F(CliJournal, AFullWriteAddsOneEntryWithEveryCellAsWritten) {
    ChannelTable table = sampleTable(SpeedUnit::Code, 4);
    table.setCell(F::Rate, 3, "1f");
    const QString path = save("t.txt", table);
    SimHarness sim;
    const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-1);
    const CtlRun r = ctl({"--port", q(sim.port()), "write", path});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.err.isEmpty()) << r.err.toStdString();

    const auto all = entries();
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
    EXPECT_EQ(e.value("outcome").toString(), "done");
    EXPECT_EQ(e.value("sent").toInt(), 272);
    EXPECT_EQ(e.value("total").toInt(), 272);
    const QJsonArray cells = e.value("cells").toArray();
    ASSERT_EQ(cells.size(), 176);
    for (int i = 0; i < cells.size(); ++i) {
        const QJsonObject c = cells[i].toObject();
        const CellAt at = cellAt(i);
        SCOPED_TRACE(cellLabel(at.field, at.channel));
        EXPECT_EQ(c.value("channel").toInt(), at.channel);
        EXPECT_EQ(c.value("field").toString(), q(std::string(fieldName(at.field))));
        EXPECT_TRUE(c.value("before").isNull());
        EXPECT_EQ(c.value("after").toString(),
                  q(canonicalCell(at.field, SpeedUnit::Code, table.cell(at.field, at.channel))));
        EXPECT_FALSE(c.contains("partial"));
    }
    EXPECT_EQ(cells[6 * 16 + 3].toObject().value("after").toString(), "1F");
}

TEST_F(CliJournal, AnApplyNamesTheValuesReadBeforeAndOnlyTheCellsSent) {
    const ChannelTable held = sampleTable(SpeedUnit::Code, 7);
    ChannelTable wanted = held;
    wanted.setCell(F::Position, 5, "+0123456");
    wanted.setCell(F::Rate, 3, held.cell(F::Rate, 3) == "1F" ? "2E" : "1F");
    wanted.setCell(F::Jog, 1, held.cell(F::Jog, 1) == "AB" ? "BA" : "AB");
    SimHarness sim({"--no-pacing", "--load", save("held.txt", held).toStdString()});
    const CtlRun r = ctl({"--port", q(sim.port()), "apply", save("wanted.txt", wanted)});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();

    const auto all = entries();
    ASSERT_EQ(all.size(), 1u);
    const QJsonObject& e = all.front();
    EXPECT_EQ(e.value("kind").toString(), "changes");
    EXPECT_EQ(e.value("outcome").toString(), "done");
    EXPECT_EQ(e.value("sent").toInt(), 5);
    EXPECT_EQ(e.value("total").toInt(), 5);
    const QJsonArray cells = e.value("cells").toArray();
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
        const CtlRun quiet = ctl(QStringList{"--port", q(sim.port())} + args);
        EXPECT_TRUE(quiet.finished);
    }
    EXPECT_EQ(entries().size(), 1u);
}

TEST_F(CliJournal, AnInterruptedOrFailedWriteListsTheCellsThatWentOut) {
    const ChannelTable table = sampleTable(SpeedUnit::Code, 6);
    const QString path = save("t.txt", table);
    {
        SimHarness sim;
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
        EXPECT_GE(sent, 20);
        EXPECT_LT(sent, e.value("total").toInt());
        EXPECT_EQ(static_cast<std::size_t>(sent), sim.receivedLines().size());
        const QJsonArray cells = e.value("cells").toArray();
        EXPECT_EQ(commandsOf(cells), sent);  // whole cells only: a cancel waits for the cell
        for (const auto& c : cells) EXPECT_FALSE(c.toObject().contains("partial"));
        EXPECT_TRUE(r.err.contains("write interrupted after " + QByteArray::number(sent)));
    }
    {
        // Lost after 50 lines: 16 Positions and two bytes of CH0's Forward DGLS.
        setJournal(file("failed.jsonl"));
        SimHarness sim({"--no-pacing", "--hangup-after", "50"});
        const CtlRun r = ctl({"--port", q(sim.port()), "write", path});
        EXPECT_EQ(r.exitCode, 1);
        const auto all = entries();
        ASSERT_EQ(all.size(), 1u);
        const QJsonObject& e = all.front();
        EXPECT_EQ(e.value("outcome").toString(), "failed");
        const int sent = e.value("sent").toInt();
        EXPECT_GE(sent, 50);
        EXPECT_LT(sent, 272);
        const QJsonArray cells = e.value("cells").toArray();
        ASSERT_FALSE(cells.isEmpty());
        EXPECT_EQ(cells.size(), (sent + 2) / 3);
        const QJsonObject last = cells.last().toObject();
        EXPECT_EQ(last.value("partial").toBool(), sent % 3 != 0);
        EXPECT_EQ(commandsOf(cells) - (sent % 3 != 0 ? 3 - sent % 3 : 0), sent);
    }
}

TEST_F(CliJournal, NoJournalLeavesItOutAndAJournalThatCannotBeWrittenDoesNotStopAWrite) {
    const ChannelTable held = sampleTable(SpeedUnit::Code, 2);
    ChannelTable wanted = held;
    wanted.setCell(F::Lmsw, 9, held.cell(F::Lmsw, 9) == "00" ? "01" : "00");
    SimHarness sim({"--no-pacing", "--load", save("held.txt", held).toStdString()});
    CtlRun r = ctl({"--port", q(sim.port()), "--no-journal", "apply", save("w.txt", wanted)});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_FALSE(QFile::exists(journal_));
    r = ctl({"--no-journal", "read", "--port", q(sim.port())});
    EXPECT_EQ(r.exitCode, 2);  // only for write and apply

    qx84r::test::SmallTmpfs fs(64 * 1024);
    if (!fs.mounted()) GTEST_SKIP() << fs.whyNot();
    struct Case {
        const char* name;
        std::function<void()> spoil;
    };
    const QString place = QString::fromStdString(fs.path()) + QStringLiteral("/j/journal.jsonl");
    const Case cases[] = {
        {"a full disk",
         [&] {
             QDir().mkpath(QString::fromStdString(fs.path()) + "/j");
             QFile filler(QString::fromStdString(fs.path()) + "/filler");
             ASSERT_TRUE(filler.open(QIODevice::WriteOnly));
             const QByteArray block(4096, 'x');
             while (filler.write(block) == block.size() && filler.flush()) {
             }
         }},
        {"a read-only folder",
         [&] {
             ASSERT_EQ(
                 ::mount("tmpfs", fs.path().c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.spoil();
        setJournal(place);
        wanted.setCell(F::Lmsw, 9, wanted.cell(F::Lmsw, 9) == "00" ? "01" : "00");
        r = ctl({"--port", q(sim.port()), "apply", save("w.txt", wanted)});
        EXPECT_EQ(r.exitCode, 0);
        ASSERT_EQ(r.errLines().size(), 1) << r.err.toStdString();
        EXPECT_TRUE(
            r.err.startsWith("qx84rctl: could not add to the journal " + place.toUtf8() + ": "))
            << r.err.toStdString();
        EXPECT_TRUE(r.err.trimmed().endsWith("; the write itself is not affected by this"))
            << r.err.toStdString();
        EXPECT_TRUE(contents(place).isEmpty());  // no half line either
    }
}

TEST_F(CliJournal, TheJournalCommandShowsFiltersAndPassesLinesThrough) {
    const QByteArray a =
        R"({"time":"2026-12-13T09:00:00.000Z","user":"ana","host":"lab","program":"qx84r","version":"0.1.0","port":"/dev/ttyUSB0","unit":"Code","kind":"changes","outcome":"done","sent":1,"total":1,"cells":[{"channel":3,"field":"Rate","before":"0F","after":"1F"}]})";
    const QByteArray b =
        R"({"time":"2026-12-14T13:44:09.123Z","user":"bo","host":"desk","program":"qx84rctl","version":"0.1.0","port":"/dev/ttyUSB1","unit":"PPS","kind":"full","outcome":"failed","sent":50,"total":272,"cells":[{"channel":0,"field":"Position","before":null,"after":"+0000001"},{"channel":1,"field":"Position","before":null,"after":"-0000002"},{"channel":2,"field":"Position","before":null,"after":"+0000003"},{"channel":3,"field":"Position","before":null,"after":"+0000004"},{"channel":0,"field":"ForwardDgls","before":null,"after":"+0000005","partial":true}]})";
    const QByteArray c =
        R"({"time":"2026-12-14T15:00:00.000Z","user":"ana","host":"lab","program":"qx84rctl","version":"0.1.0","port":"/dev/ttyUSB0","unit":"Code","kind":"changes","outcome":"cancelled","sent":3,"total":4,"cells":[{"channel":10,"field":"Backlash","before":"+0001","after":"-0002"}]})";
    QFile f(journal_);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(a + "\n" + b + "\n{\"time\":\"2026-12-14T1\n\n" + c + "\n");
    f.close();

    CtlRun r = ctl({"journal"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.err,
              "qx84rctl: journal " + journal_.toUtf8() + ": line 3 is damaged and was skipped\n");
    const QList<QByteArray> table = linesOf(r.out);
    ASSERT_EQ(table.size(), 4) << r.out.toStdString();
    EXPECT_TRUE(table[0].startsWith("TIME (UTC)"));
    // Columns line up: each starts where its heading does.
    const QList<QByteArray> headings{"USER@HOST", "PROGRAM", "PORT", "KIND",
                                     "OUTCOME",   "SENT",    "CELLS"};
    const QList<QByteArray> rowB{"bo@desk", "qx84rctl", "/dev/ttyUSB1",           "full",
                                 "failed",  "50/272",   "CH0 Position ->+0000001"};
    for (int i = 0; i < headings.size(); ++i)
        EXPECT_EQ(table[2].indexOf(rowB[i]), table[0].indexOf(headings[i])) << rowB[i].data();
    EXPECT_TRUE(table[1].startsWith("2026-12-13 09:00:00.000  ana@lab"));
    EXPECT_TRUE(table[1].endsWith("CH3 Rate 0F->1F"));
    EXPECT_TRUE(table[2].endsWith(
        "CH0 Position ->+0000001, CH1 Position ->-0000002, CH2 Position ->+0000003, +2 more"));
    EXPECT_TRUE(table[3].endsWith("CHA Backlash +0001->-0002"));

    struct Filter {
        QStringList args;
        QByteArray lines;
    };
    const Filter filters[] = {
        {{"--json"}, a + "\n" + b + "\n" + c + "\n"},
        {{"--json", "--since", "2026-12-14"}, b + "\n" + c + "\n"},
        {{"--json", "--since", "2026-12-14T13:44:09.124"}, c + "\n"},
        {{"--json", "--since", "2026-12-14T15:30+01:00"}, c + "\n"},
        {{"--json", "--port", "/dev/ttyUSB0"}, a + "\n" + c + "\n"},
        {{"--json", "--port", "/dev/ttyUSB0", "--since", "2026-12-14"}, c + "\n"},
        {{"--json", "--since", "2027-01-01"}, ""},
    };
    for (const Filter& filter : filters) {
        SCOPED_TRACE(filter.args.join(' ').toStdString());
        r = ctl(QStringList{"journal"} + filter.args);
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_EQ(r.out, filter.lines);
    }

    r = ctl({"journal", "--since", "yesterday"});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_TRUE(r.out.isEmpty());

    // No journal yet: nothing to show, no failure. A folder in its place: exit 1.
    setJournal(file("none.jsonl"));
    r = ctl({"journal"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(r.out.isEmpty());
    setJournal(dir_.path());
    r = ctl({"journal"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.errLines().size(), 1);
}
