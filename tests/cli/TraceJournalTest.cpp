// qx84rctl --trace and the journal of writes, end to end: the built tool
// against the simulator on a pseudo-terminal, the journal in a temporary
// folder named by QX84R_JOURNAL.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QByteArray>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <cerrno>
#include <cstdlib>
#include <map>
#include <optional>
#include <thread>

#include "CtlRun.h"
#include "ExpectedTraffic.h"
#include "JournalFixture.h"
#include "SimHarness.h"
#include "SmallTmpfs.h"
#include "SpecialFiles.h"
#include "WholeFile.h"
#include "io/ParameterFileIO.h"
#include "sim/ControllerModel.h"
#include "table/CellRule.h"
#include "transfer/Journal.h"
#include "transfer/WriteSequence.h"

using namespace qx84r;
using namespace std::chrono_literals;
using qx84r::test::CliJournal;
using qx84r::test::ctl;
using qx84r::test::CtlRun;
using qx84r::test::expectedReadLines;
using qx84r::test::fileBytes;
using qx84r::test::q;
using qx84r::test::sampleTable;
using qx84r::test::SimHarness;
using F = ParameterField;

namespace {

// Every test of this binary, those of CliTest.cpp included, keeps its
// entries away from the user's own journal.
class JournalAside : public ::testing::Environment {
public:
    // GoogleTest calls this once before the first test. qputenv changes the environment of the
    // test process itself, and a child process inherits that unless it is given another. If the
    // folder can't be made, the assertion fails before the variable is set.
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        qputenv("QX84R_JOURNAL", dir_.filePath(QStringLiteral("journal.jsonl")).toLocal8Bit());
    }

private:
    // Holds the journal for as long as this object lives. QTemporaryDir removes the folder with
    // its contents when it is destroyed, so it must not be a local of SetUp().
    QTemporaryDir dir_;
};
// The initializer of this constant does the registration, before main() runs the tests. GoogleTest
// takes ownership of the object, so nothing here may delete it.
const auto* const journalAside = ::testing::AddGlobalTestEnvironment(new JournalAside);

// A final line end makes split() return an empty last piece, which is dropped. Just one is
// dropped: "a\n\n" gives "a" and an empty line, so a stray blank line still counts. Text after the
// last line end counts as a line too, and empty input gives an empty list.
QList<QByteArray> linesOf(const QByteArray& bytes) {
    QList<QByteArray> lines = bytes.split('\n');
    if (!lines.isEmpty() && lines.back().isEmpty()) lines.pop_back();
    return lines;
}

// A trace's lines without their times; the times must each have three
// decimals and never go back.
std::vector<std::string> untimed(const QByteArray& trace) {
    // The first group is the time and the second the direction sign with the text: "0.125 > S1R"
    // gives "0.125" and "> S1R". The anchors make any other text on the line a failure.
    static const QRegularExpression form(QStringLiteral("^(\\d+\\.\\d{3}) ([<>] .*)$"));
    std::vector<std::string> out;
    double last = 0;
    for (const QByteArray& line : linesOf(trace)) {
        const auto m = form.match(QString::fromLatin1(line));
        EXPECT_TRUE(m.hasMatch()) << line.toStdString();
        // The malformed line has already failed the test. Leaving it out keeps its missing time
        // from upsetting the order check of the lines after it.
        if (!m.hasMatch()) continue;
        const double t = m.captured(1).toDouble();
        // Equal times are accepted, since two lines can fall within the same millisecond.
        EXPECT_GE(t, last) << line.toStdString();
        last = t;
        out.push_back(m.captured(2).toStdString());
    }
    return out;
}

// The traffic of a full read of a simulator started without --load: every
// command, and after each but S1R the reply without its CR LF.
std::vector<std::string> expectedReadTrace(SpeedUnit unit) {
    // A model of its own answers the commands in the order the tool sends them, so the expected
    // replies come from the simulator's logic and not from a copied list.
    sim::ControllerModel model;
    std::vector<std::string> out;
    for (const std::string& command : expectedReadLines(unit)) {
        out.push_back("> " + command);
        if (command == "S1R") continue;
        std::string reply = model.handle(command).reply;
        // Cuts the two end characters. The reply must hold at least those two, since the size is
        // unsigned and a shorter one would wrap round to a huge length.
        reply.resize(reply.size() - 2);
        out.push_back("< " + reply);
    }
    return out;
}

// rfind() with position 0 can match at the very start and nowhere else, so this is a test for a
// prefix that does not search the rest of the line.
std::size_t countStarting(const std::vector<std::string>& lines, const char* prefix) {
    return static_cast<std::size_t>(std::count_if(
        lines.begin(), lines.end(), [&](const auto& l) { return l.rfind(prefix, 0) == 0; }));
}

// The writing end of a FIFO, opened once a reader has opened the other end
// (within `bound`). SIGPIPE is ignored meanwhile: a reader that goes away
// is a failed write here.
class FifoWriter {
public:
    // Opening without blocking fails with ENXIO while the FIFO has no reader, which allows the
    // wait to have a limit. A blocking open would hang the test for good if the tool never opened
    // its end. After a failure isOpen() is false, and the caller has to check it.
    explicit FifoWriter(const QString& path, std::chrono::milliseconds bound = 20s) {
        oldPipe_ = ::signal(SIGPIPE, SIG_IGN);
        const QByteArray native = QFile::encodeName(path);
        const auto deadline = std::chrono::steady_clock::now() + bound;
        for (;;) {
            fd_ = ::open(native.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            // Ends the loop on success, on an error that waiting can't cure, such as a missing
            // path, and once the time is up. ENXIO alone leads to another attempt.
            if (fd_ >= 0 || errno != ENXIO || std::chrono::steady_clock::now() > deadline) break;
            std::this_thread::sleep_for(5ms);  // the reader is not there yet
        }
        // Back to blocking writes. Without this a full pipe would give EAGAIN, which write() would
        // report as a reader that has gone, although the reader is merely slow.
        if (fd_ >= 0) ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) & ~O_NONBLOCK);
    }
    // Closing the last writing end is what gives the reader its end of file, so the scope of this
    // object decides when a command reading the FIFO can finish. The former SIGPIPE handling comes
    // back after that.
    ~FifoWriter() {
        close();
        ::signal(SIGPIPE, oldPipe_);
    }
    // A copy would close the same descriptor a second time and restore the signal handling twice.
    FifoWriter(const FifoWriter&) = delete;
    FifoWriter& operator=(const FifoWriter&) = delete;

    bool isOpen() const { return fd_ >= 0; }
    // False once the reader has gone.
    bool write(const QByteArray& bytes) {
        // One call may take just part of the bytes, so the loop goes on from where the last one
        // stopped. An empty array succeeds on an open FIFO, and a FIFO that isn't open gives
        // false.
        qsizetype done = 0;
        while (fd_ >= 0 && done < bytes.size()) {
            const ssize_t n = ::write(fd_, bytes.constData() + done,
                                      static_cast<std::size_t>(bytes.size() - done));
            // A signal that interrupts the call before anything is written is no sign of a lost
            // reader, so the same bytes are tried again.
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            done += n;
        }
        return fd_ >= 0;
    }
    void close() {
        if (fd_ >= 0) ::close(fd_);
        // Makes a second close() do nothing, so the destructor may follow an explicit call. A
        // later write() returns false.
        fd_ = -1;
    }

private:
    int fd_ = -1;
    void (*oldPipe_)(int) = SIG_DFL;
};

// A journal line of the given port and time, with `cells` Rate cells.
QByteArray entryLine(const std::string& port, const std::string& time = "2026-12-14T13:44:09.123Z",
                     int cells = 1) {
    // The fields not set here keep the defaults of JournalEntry. One command per cell is right for
    // Rate, so sent and total equal the number of cells.
    JournalEntry e;
    e.user = "ana";
    e.host = "lab";
    e.program = "qx84rctl";
    e.version = "0.1.0";
    e.port = port;
    e.sent = cells;
    e.total = cells;
    // Channels run from 0 to 15 and start again, so 176 cells give an entry with as many cells as
    // a full write, though all of them are Rate.
    for (int i = 0; i < cells; ++i)
        e.cells.push_back({ParameterField::Rate, i % 16, "0F", "1F", false});
    QByteArray line = QByteArray::fromStdString(journalLine(e));
    // journalLine() stamps the time of now; the tests choose their own.
    const qsizetype at = line.indexOf("\"time\":\"") + 8;
    // The search string is 8 characters long, so the position is that of the first digit of the
    // time. The replacement runs up to the next quotation mark and so works for a time of any
    // length.
    line.replace(at, line.indexOf('"', at) - at, QByteArray::fromStdString(time));
    // Has no line end; the callers add "\n" themselves, which also lets them compare the line with
    // the tool's output.
    return line;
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
        const std::vector<std::string> lines = untimed(fileBytes(trace));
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
        const std::vector<std::string> lines = untimed(fileBytes(trace));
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
        const std::vector<std::string> lines = untimed(fileBytes(trace));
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
    EXPECT_FALSE(fileBytes(file).isEmpty());
}

// The trace holds every line up to the moment a run is killed: each line is
// written as it happens, not when the program ends.
TEST(CliTrace, AKilledRunLeavesEveryLineUpToThen) {
    QTemporaryDir dir;
    const QString trace = dir.filePath(QStringLiteral("trace.txt"));
    // Five replies, then silence: the sixth command waits ten minutes for one.
    SimHarness sim({"--no-pacing", "--silent-after", "5"});
    const std::vector<std::string> head = expectedReadTrace(SpeedUnit::Code);
    std::vector<std::string> expected(head.begin(), head.begin() + 14);
    expected.push_back("> S412");
    const CtlRun r = ctl({"--port", q(sim.port()), "--timeout", "600000", "--trace", trace, "read",
                          "-o", dir.filePath(QStringLiteral("read.txt"))},
                         60s, [&](QProcess& p) {
                             const auto deadline = std::chrono::steady_clock::now() + 20s;
                             while (linesOf(fileBytes(trace)).size() < 15 &&
                                    std::chrono::steady_clock::now() < deadline)
                                 std::this_thread::sleep_for(10ms);
                             p.kill();
                         });
    EXPECT_TRUE(r.crashed);
    EXPECT_EQ(untimed(fileBytes(trace)), expected);
}

TEST(CliTrace, ATraceThatCannotBeWrittenIsToldOnce) {
    QTemporaryDir dir;
    struct Case {
        QString target;
        std::vector<std::string> sent;  // what the controller got
        int exitCode;
        QByteArray message;
    };
    const QString missing = dir.filePath(QStringLiteral("no/such/folder/trace.txt"));
    const QString fifo = dir.filePath(QStringLiteral("trace.fifo"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const Case cases[] = {
        // Found out only when written: the read goes on and succeeds, with a warning.
        {QStringLiteral("/dev/full"), expectedReadLines(SpeedUnit::Code), 0,
         "qx84rctl: warning: could not write the trace to /dev/full: No space left on device; "
         "the trace is incomplete"},
        // Found out at the start: nothing is sent.
        {missing,
         {},
         1,
         "qx84rctl: could not open the trace file " + missing.toUtf8() +
             ": No such file or directory; nothing was sent"},
        {dir.path(),
         {},
         1,
         "qx84rctl: could not open the trace file " + dir.path().toUtf8() + ": "},
        {fifo,
         {},
         1,
         "qx84rctl: could not open the trace file " + fifo.toUtf8() +
             ": no program is reading from the FIFO; nothing was sent"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target.toStdString());
        SimHarness sim;
        const CtlRun r = ctl({"--port", q(sim.port()), "--trace", c.target, "read", "-o",
                              dir.filePath(QStringLiteral("read.txt"))});
        ASSERT_TRUE(r.finished);
        EXPECT_EQ(r.exitCode, c.exitCode);
        ASSERT_EQ(r.errLines().size(), 1) << r.err.toStdString();
        EXPECT_TRUE(r.err.startsWith(c.message)) << r.err.toStdString();
        const auto sent = sim.receivedBeforeMark(10s);
        ASSERT_TRUE(sent);
        EXPECT_EQ(*sent, c.sent);
    }
}

// ---- the journal -------------------------------------------------------------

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
    // Without --verify nothing is read back: every command went out, no more is known.
    EXPECT_EQ(e.value("outcome").toString(), "sent");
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
        EXPECT_EQ(c.value("check").toString(), "sent");
        EXPECT_FALSE(c.contains("holds"));
    }
    EXPECT_EQ(cells[6 * 16 + 3].toObject().value("after").toString(), "1F");
}

TEST_F(CliJournal, AnApplyNamesTheValuesReadBeforeAndOnlyTheCellsSent) {
    const ChannelTable held = sampleTable(SpeedUnit::Code, 7);
    ChannelTable wanted = held;
    wanted.setCell(F::Position, 5, "+0123456");
    // The choice between two values guarantees a change whatever the sample holds; an equal value
    // would not be sent, and the counts below would be wrong.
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
    // The Position takes three commands, Rate and Jog one each: 3 + 1 + 1 = 5.
    EXPECT_EQ(e.value("sent").toInt(), 5);
    EXPECT_EQ(e.value("total").toInt(), 5);
    const QJsonArray cells = e.value("cells").toArray();
    // In the order in which the cells are sent, which differs from the channel order: the entry
    // goes by field first.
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
        // The simulator holds the wanted table by now, so the second apply finds no difference.
        // The dry run does find some, as it is given the old table. The exit statuses are left
        // open, since this loop is about the journal.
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
        const QString trace = file("failed-trace.txt");
        const CtlRun r = ctl({"--port", q(sim.port()), "--trace", trace, "write", path});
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
    EXPECT_FALSE(QFile::exists(journal_));
    r = ctl({"--no-journal", "read", "--port", q(sim.port())});
    EXPECT_EQ(r.exitCode, 2);  // only for write and apply

    qx84r::test::SmallTmpfs fs(64 * 1024);
    if (!fs.mounted()) GTEST_SKIP() << fs.whyNot();
    struct Case {
        const char* name;
        const char* reason;
        std::function<void()> spoil;
    };
    const QString place = QString::fromStdString(fs.path()) + QStringLiteral("/j/journal.jsonl");
    const Case cases[] = {
        {"a full disk", "No space left on device",
         [&] {
             QDir().mkpath(QString::fromStdString(fs.path()) + "/j");
             QFile filler(QString::fromStdString(fs.path()) + "/filler");
             ASSERT_TRUE(filler.open(QIODevice::WriteOnly));
             const QByteArray block(4096, 'x');
             while (filler.write(block) == block.size() && filler.flush()) {
             }
         }},
        {"a read-only folder", "read-only file system",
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
        EXPECT_EQ(r.err, "qx84rctl: could not add to the journal " + place.toUtf8() + ": " +
                             c.reason + "; the write itself is not affected by this\n");
        EXPECT_TRUE(fileBytes(place).isEmpty());  // no half line either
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
    // The file's five lines are a, b, a cut-off entry, an empty line and c. The cut-off one is
    // reported by its number, 3, and the empty one is passed over without a word.
    f.write(a + "\n" + b + "\n{\"time\":\"2026-12-14T1\n\n" + c + "\n");
    f.close();

    CtlRun r = ctl({"journal"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.err,
              "qx84rctl: journal " + journal_.toUtf8() + ": line 3 is damaged and was skipped\n");
    const QList<QByteArray> table = linesOf(r.out);
    // The heading and three entries; the damaged line and the empty one leave no row.
    ASSERT_EQ(table.size(), 4) << r.out.toStdString();
    EXPECT_TRUE(table[0].startsWith("TIME (UTC)"));
    // Columns line up: each starts where its heading does.
    const QList<QByteArray> headings{"USER@HOST", "PROGRAM", "PORT", "KIND",
                                     "OUTCOME",   "SENT",    "CELLS"};
    const QList<QByteArray> rowB{"bo@desk", "qx84rctl", "/dev/ttyUSB1",           "full",
                                 "failed",  "50/272",   "CH0 Position ->+0000001"};
    // Compares the byte positions of a value and its heading. This works because none of these
    // values occurs earlier in the row.
    for (int i = 0; i < headings.size(); ++i)
        EXPECT_EQ(table[2].indexOf(rowB[i]), table[0].indexOf(headings[i])) << rowB[i].data();
    EXPECT_TRUE(table[1].startsWith("2026-12-13 09:00:00.000  ana@lab"));
    EXPECT_TRUE(table[1].endsWith("CH3 Rate 0F->1F"));
    // The entry has five cells; the first three are written out and the other two are counted.
    EXPECT_TRUE(table[2].endsWith(
        "CH0 Position ->+0000001, CH1 Position ->-0000002, CH2 Position ->+0000003, +2 more"));
    // Channel 10 appears as the hexadecimal digit A.
    EXPECT_TRUE(table[3].endsWith("CHA Backlash +0001->-0002"));

    struct Filter {
        QStringList args;
        QByteArray lines;
    };
    // b was written at 13:44:09.123, so a start one millisecond later leaves it out. 15:30+01:00
    // is 14:30 UTC, which lets c of 15:00 through; if the offset were ignored, c would be lost. A
    // date alone starts at midnight UTC.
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
        // With --json the lines have to come out byte for byte as they are in the file, so they
        // can be compared with the input directly.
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

// Lines another program wrote: JSON that is no entry is damaged, and the
// values of an entry are shown by what they are, not by what the writer
// would have put there (a whole number written with a point, cells that are
// no list, a character written as an escaped surrogate pair).
TEST_F(CliJournal, LinesThatAreJsonButNoEntryAreDamagedAndOddValuesShowAsTheyAre) {
    const QByteArray odd =
        R"({"time":"2026-12-13T09:00:00.000Z","user":"\ud83d\ude00","host":"lab","program":"x","port":"p","kind":"full","outcome":"sent","sent":50.0,"total":272,"cells":{}})";
    const QByteArray oneCell =
        R"({"time":"2026-12-13T10:00:00.000Z","user":"a","host":"b","program":"x","port":"p","kind":"changes","outcome":"done","sent":"1","total":1,"cells":[{"channel":3.0,"field":"Rate","after":"1F","partial":1}]})";
    QFile f(journal_);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("[1,2]\n\"an entry\"\n{\"user\":\"x\"}\n{\"time\":5}\n" + odd + "\n" + oneCell + "\n");
    f.close();

    const CtlRun r = ctl({"journal"});
    EXPECT_EQ(r.exitCode, 0);
    QByteArray damaged;
    for (int line = 1; line <= 4; ++line)
        damaged += "qx84rctl: journal " + journal_.toUtf8() + ": line " + QByteArray::number(line) +
                   " is damaged and was skipped\n";
    EXPECT_EQ(r.err, damaged);
    const QList<QByteArray> table = linesOf(r.out);
    ASSERT_EQ(table.size(), 3) << r.out.toStdString();
    EXPECT_TRUE(table[1].contains("\xF0\x9F\x98\x80@lab")) << table[1].toStdString();
    EXPECT_TRUE(table[1].contains("50/272")) << table[1].toStdString();
    EXPECT_TRUE(table[1].endsWith("  -")) << table[1].toStdString();
    EXPECT_TRUE(table[2].contains("1/1")) << table[2].toStdString();
    // "partial" is a flag only when it is true; 3.0 is channel 3.
    EXPECT_TRUE(table[2].endsWith("CH3 Rate ->1F")) << table[2].toStdString();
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
        // Set up before the tool starts, so that the FIFO has its reader when the entry is
        // written.
        qx84r::test::FifoReader reader(fifo);
        setJournal(q(fifo));
        const CtlRun r = ctl({"--port", q(sim.port()), "apply", wantedFile});
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        EXPECT_TRUE(r.err.isEmpty()) << r.err.toStdString();
        const std::optional<std::string> got = reader.all();
        ASSERT_TRUE(got.has_value());
        const QList<QByteArray> lines = linesOf(QByteArray::fromStdString(*got));
        // A single line shows that the entry came whole and that nothing else was written into the
        // FIFO.
        ASSERT_EQ(lines.size(), 1);
        EXPECT_EQ(QJsonDocument::fromJson(lines[0]).object().value("port").toString(),
                  q(sim.port()));
    }
    // A null device of this test's own where it can be made, else the system's.
    QString null = file("null");
    // Making a device node needs rights that a test run may not have.
    if (!qx84r::test::makeNullDevice(null.toStdString())) null = QStringLiteral("/dev/null");
    setJournal(null);
    // The simulator has the changed value since the first apply. Going back to the old one gives
    // the second apply something to write, and so a journal entry.
    wanted.setCell(F::Jog, 4, held.cell(F::Jog, 4));
    const CtlRun r = ctl({"--port", q(sim.port()), "apply", save("back.txt", wanted)});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.err.isEmpty()) << r.err.toStdString();
    // A journal replaced by a new file under the same name would show here as a regular file.
    EXPECT_EQ(qx84r::test::fileType(null.toStdString()), S_IFCHR);
    EXPECT_FALSE(QFile::exists(null + QStringLiteral(".lock")));
}

// The journal command prints each entry as it reads it: the first shows
// while the journal is still being written (here, into a FIFO).
TEST_F(CliJournal, EntriesShowAsTheyAreRead) {
    const QString fifo = file("journal.fifo");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    setJournal(fifo);
    const QByteArray a = entryLine("/dev/ttyUSB0", "2026-12-13T09:00:00.000Z");
    const QByteArray b = entryLine("/dev/ttyUSB1", "2026-12-14T09:00:00.000Z");
    QByteArray first;
    const CtlRun r = ctl({"journal", "--json"}, 60s, [&](QProcess& p) {
        // Returns once the command has opened the journal. It is destroyed at the end of the
        // callback, which gives the command its end of file and lets it finish.
        FifoWriter journal(fifo);
        ASSERT_TRUE(journal.isOpen());
        ASSERT_TRUE(journal.write(a + "\n"));
        // The FIFO stays open for writing during this loop. A command that held its output back
        // until the end of the journal would send nothing, and the wait would run out with the
        // first line missing.
        while (!first.endsWith('\n') && p.waitForReadyRead(20000))
            first += p.readAllStandardOutput();
        ASSERT_TRUE(journal.write("not json\n" + b + "\n"));
    });
    EXPECT_EQ(first, a + "\n");
    // The first entry was taken out of the process's output in the callback, so what is left for
    // the result is the second.
    EXPECT_EQ(r.out, b + "\n");
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.err,
              "qx84rctl: journal " + fifo.toUtf8() + ": line 2 is damaged and was skipped\n");
}

// Standard output that nobody reads any more (`journal | head -3`) ends the
// command soon, with at most one line on standard error: when the next entry
// is written, and also while no entry passes the filter (here, lines of
// another port keep coming into a FIFO). Standard output is a FIFO whose
// reader goes away, as `head` does.
TEST_F(CliJournal, OutputThatNobodyReadsEndsTheCommandWhateverTheFilter) {
    const std::string out = file("out.fifo").toStdString();
    const QByteArray mine = entryLine("/dev/ttyUSB0") + "\n";
    {
        SCOPED_TRACE("journal | head -c 300");
        QFile f(journal_);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Makes far more output than a pipe holds, so the command can't have finished before its
        // reader leaves.
        for (int i = 0; i < 20000; ++i) f.write(mine);
        f.close();
        qx84r::test::FifoReader head(out);
        const CtlRun r = qx84r::test::runCtl(
            {"journal"}, 60s,
            [&](QProcess&) {
                // Waiting for these bytes makes sure that the command is in the middle of its
                // output when the reader goes away.
                EXPECT_GE(head.atLeast(300).size(), 300u);
                head.stop();
            },
            q(out));
        ASSERT_TRUE(r.finished);
        // Whether SIGPIPE ends it or the failed write does.
        EXPECT_TRUE(r.crashed || r.exitCode == 1) << r.exitCode;
        EXPECT_LE(r.errLines().size(), 1) << r.err.toStdString();
    }
    {
        SCOPED_TRACE("journal --port, nothing more matches");
        const QString fifo = file("journal.fifo");
        ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        setJournal(fifo);
        const QByteArray other = entryLine("/dev/ttyS9") + "\n";
        // Becomes true when a write into the journal fails, which means that the command has
        // closed its reading end.
        bool readerLeft = false;
        qx84r::test::FifoReader head(out);
        const CtlRun r = qx84r::test::runCtl(
            {"journal", "--json", "--port", "/dev/ttyUSB0"}, 60s,
            [&](QProcess&) {
                FifoWriter journal(fifo);
                ASSERT_TRUE(journal.isOpen());
                ASSERT_TRUE(journal.write(mine));
                // The matching entry has to come through first, so that the reader leaves after
                // the last output. From then on the command has nothing to print, and no failed
                // write can tell it that the reader is gone.
                EXPECT_EQ(head.atLeast(static_cast<std::size_t>(mine.size())), mine.toStdString());
                head.stop();
                // Up to 64 MB of lines that print nothing: qx84rctl stops
                // reading them long before.
                for (int i = 0; i < 200000 && !readerLeft; ++i) readerLeft = !journal.write(other);
            },
            q(out));
        EXPECT_TRUE(readerLeft) << "qx84rctl read on with nobody reading its output";
        ASSERT_TRUE(r.finished);
        EXPECT_EQ(r.exitCode, 1);
        // The whole text is compared, so this case has to end with the message and not on SIGPIPE.
        EXPECT_EQ(r.err, "qx84rctl: could not write to standard output: Broken pipe\n");
    }
}

// The table shows what a port name or a hand-edited line holds without
// letting it act on the terminal: control characters, the bidirectional and
// other format characters and line separators come out escaped.
TEST_F(CliJournal, TheTableShowsControlAndFormatCharactersEscaped) {
    QFile f(journal_);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(
        R"({"time":"2026-12-14T13:44:09.123Z","user":"a\nb","host":"h\u202eost","program":"qx84rctl","version":"0.1.0","port":"\u001b[2J\u001b]0;x\u0007COM\\1\u0085","unit":"Code","kind":"changes","outcome":"done","sent":1,"total":1,"cells":[{"channel":3,"field":"Ra\u2066te","before":"0F\u2028","after":"1F\u200f"}]})"
        "\n");
    f.close();
    const CtlRun r = ctl({"journal"});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QList<QByteArray> table = linesOf(r.out);
    // The line end within the user's name must not break the row in two.
    ASSERT_EQ(table.size(), 2) << r.out.toStdString();
    const QByteArray& row = table[1];
    EXPECT_TRUE(row.contains("a\\x0Ab@h\\u{202E}ost  qx84rctl")) << row.toStdString();
    EXPECT_TRUE(row.contains("\\x1B[2J\\x1B]0;x\\x07COM\\x5C1\\u{0085}  changes"))
        << row.toStdString();
    EXPECT_TRUE(row.endsWith("CH3 Ra\\u{2066}te 0F\\u{2028}->1F\\u{200F}")) << row.toStdString();
    // The cast matters where char is signed: the bytes of UTF-8 characters would be negative and
    // seem to lie below 0x20.
    for (const char c : r.out)
        EXPECT_TRUE(c == '\n' || static_cast<unsigned char>(c) >= 0x20) << int(c);
    // These two bytes begin the UTF-8 form of U+2000 to U+203F, which covers U+202E, U+2028 and
    // U+200F. U+2066 begins differently and is covered by the check of the row's end.
    EXPECT_FALSE(r.out.contains("\xE2\x80")) << "a raw format character";
    // The columns still line up with the heading.
    EXPECT_EQ(row.indexOf("qx84rctl"), table[0].indexOf("PROGRAM"));
    EXPECT_EQ(row.indexOf("changes"), table[0].indexOf("KIND"));
}

// Memory stays the same whatever the journal holds: a journal of 2000 full
// entries and a 300 MB line without a line end, read under a 128 MB limit
// on the program's data. The long line is skipped as damaged.
TEST_F(CliJournal, MemoryStaysBoundedWhateverTheJournalHolds) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers' own memory does not fit a data limit";
#endif
    QFile f(journal_);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Each entry has 176 cells, as many as a full write, so keeping them all in memory would add
    // up.
    for (int i = 0; i < 2000; ++i)
        f.write(entryLine("/dev/ttyUSB0", "2026-12-14T13:44:09.123Z", 176) + "\n");
    // The size in bytes before the hole. Within this test the name hides the fixture's entries().
    const qint64 entries = f.size();
    // A hole reads as zero bytes without a line end, so for the reader it is one line of 300 MB,
    // the 2001st.
    ASSERT_TRUE(f.resize(entries + 300LL * 1024 * 1024));  // a hole: nothing on the disk
    // resize() leaves the writing position where it was, so the next write would otherwise land at
    // the start of the hole.
    ASSERT_TRUE(f.seek(f.size()));
    // Ends the long line and puts a good entry after it, so the command has to find its way back
    // to the journal after skipping.
    f.write("\n" + entryLine("/dev/ttyUSB1") + "\n");
    f.close();
    const auto limitData = [] {
        // Set in the child before the program starts, so the test process keeps its own limits. On
        // Linux the limit also counts private writable mappings, which large allocations use, so
        // holding the long line in memory would fail.
        const rlimit limit{128L * 1024 * 1024, 128L * 1024 * 1024};
        ::setrlimit(RLIMIT_DATA, &limit);
    };
    for (const QStringList& args : {QStringList{"journal", "--json"}, QStringList{"journal"}}) {
        SCOPED_TRACE(args.join(' ').toStdString());
        const CtlRun r =
            qx84r::test::runCtl(args, 120s, {}, QStringLiteral("/dev/null"), false, limitData);
        ASSERT_TRUE(r.finished);
        EXPECT_FALSE(r.crashed);
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        // One warning in all: the entries before and after the long line were read without
        // complaint.
        EXPECT_EQ(r.err, "qx84rctl: journal " + journal_.toUtf8() +
                             ": line 2001 is damaged and was skipped\n");
    }
}

// ---- what the journal says of the read-back ----------------------------------

namespace {

// The entry's cell of `field` on `channel`; an empty object when it is not listed.
QJsonObject cellOf(const QJsonObject& entry, F field, int channel) {
    for (const auto& value : entry.value("cells").toArray()) {
        const QJsonObject cell = value.toObject();
        if (cell.value("field").toString() == q(std::string(fieldName(field))) &&
            cell.value("channel").toInt() == channel)
            return cell;
    }
    return {};
}

// How many of the entry's cells have each check.
std::map<QString, int> checkCounts(const QJsonObject& entry) {
    std::map<QString, int> counts;
    for (const auto& value : entry.value("cells").toArray())
        ++counts[value.toObject().value("check").toString()];
    return counts;
}

}  // namespace

// apply reads its cells back: each cell of its entry says what that showed,
// and the outcome is "done" only when every cell was confirmed. The
// simulator ignores a write, answers junk or falls silent during the
// read-back, or hangs up during it or during the write.
TEST_F(CliJournal, AnApplyRecordsWhatItsReadBackShowedOfEachCell) {
    const ChannelTable held = sampleTable(SpeedUnit::Code, 7);
    ChannelTable wanted = held;
    wanted.setCell(F::Position, 5, "+0123456");
    wanted.setCell(F::Rate, 3, held.cell(F::Rate, 3) == "1F" ? "2E" : "1F");
    wanted.setCell(F::Jog, 1, held.cell(F::Jog, 1) == "AB" ? "BA" : "AB");
    const QString heldFile = save("held.txt", held);
    const QString wantedFile = save("wanted.txt", wanted);
    // The read before: 304 lines, 272 replies. The write: CH5 Position (3
    // lines), CH3 Rate, CH1 Jog. The read-back: S1R S1R and the Position's
    // 3 replies, then Rate, then Jog.
    struct Case {
        const char* name;
        std::vector<std::string> simArgs;
        int exitCode;
        const char* outcome;
        int sent;                         // -1: 3 or 4
        std::vector<std::string> checks;  // Position, Rate, Jog; "" not listed, "-" either
    };
    const Case cases[] = {
        {"every cell taken", {}, 0, "done", 5, {"confirmed", "confirmed", "confirmed"}},
        {"the Rate's write ignored",
         {"--ignore-writes", "S53C"},
         3,
         "unconfirmed",
         5,
         {"confirmed", "not taken", "confirmed"}},
        {"junk from the Rate's read-back on",
         {"--garble-after", "275"},
         1,
         "unconfirmed",
         5,
         {"confirmed", "not read back", "not read back"}},
        {"silence from the Rate's read-back on",
         {"--silent-after", "275"},
         1,
         "unconfirmed",
         5,
         {"confirmed", "not read back", "not read back"}},
        // The simulator hangs up as the line arrives, unanswered: here CH3 Rate's read.
        {"a hang-up at the Rate's read-back",
         {"--hangup-after", "315"},
         1,
         "unconfirmed",
         5,
         {"confirmed", "not read back", "not read back"}},
        // Here the Position's third byte; whether the Rate's write still
        // goes out before the loss shows depends on the moment.
        {"a hang-up during the Position's write",
         {"--hangup-after", "307"},
         1,
         "failed",
         -1,
         {"not read back", "-", "-"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setJournal(file((std::string(c.name) + ".jsonl").c_str()));
        std::vector<std::string> args{"--no-pacing", "--load", heldFile.toStdString()};
        args.insert(args.end(), c.simArgs.begin(), c.simArgs.end());
        SimHarness sim(args);
        const CtlRun r = ctl({"--port", q(sim.port()), "--timeout", "300", "apply", wantedFile});
        ASSERT_TRUE(r.finished);
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err.toStdString();
        const auto all = entries();
        ASSERT_EQ(all.size(), 1u);
        const QJsonObject& e = all.front();
        EXPECT_EQ(e.value("outcome").toString(), c.outcome);
        if (c.sent >= 0) {
            EXPECT_EQ(e.value("sent").toInt(), c.sent);
        } else {
            EXPECT_GE(e.value("sent").toInt(), 3);
            EXPECT_LE(e.value("sent").toInt(), 4);
        }
        const F fields[] = {F::Position, F::Rate, F::Jog};
        const int channels[] = {5, 3, 1};
        for (int i = 0; i < 3; ++i) {
            const QJsonObject cell = cellOf(e, fields[i], channels[i]);
            SCOPED_TRACE(cellLabel(fields[i], channels[i]));
            const QString check = cell.value("check").toString();
            if (c.checks[static_cast<size_t>(i)] == "-")
                EXPECT_TRUE(check.isEmpty() || check == "not read back") << check.toStdString();
            else
                EXPECT_EQ(check, q(c.checks[static_cast<size_t>(i)]));
            // What the controller holds, where it was read and differs: here
            // the value from before, as the write was ignored.
            if (c.checks[static_cast<size_t>(i)] == "not taken")
                EXPECT_EQ(cell.value("holds").toString(), q(held.cell(fields[i], channels[i])));
            else
                EXPECT_FALSE(cell.contains("holds"));
        }
    }

    // The table says the same: the cell not taken first, with what the
    // controller holds.
    setJournal(file("the Rate's write ignored.jsonl"));
    const CtlRun shown = ctl({"journal"});
    EXPECT_EQ(shown.exitCode, 0) << shown.err.toStdString();
    const QList<QByteArray> table = linesOf(shown.out);
    ASSERT_EQ(table.size(), 2) << shown.out.toStdString();
    const QByteArray rate = QByteArray::fromStdString(held.cell(F::Rate, 3));
    EXPECT_EQ(table[1].mid(table[0].indexOf("OUTCOME"), 11), "unconfirmed");
    EXPECT_TRUE(table[1].endsWith(
        "CH3 Rate " + rate + "->" + QByteArray::fromStdString(wanted.cell(F::Rate, 3)) +
        " (not taken: holds " + rate + "), CH5 Position " +
        QByteArray::fromStdString(held.cell(F::Position, 5)) + "->+0123456 (confirmed), CH1 Jog " +
        QByteArray::fromStdString(held.cell(F::Jog, 1)) + "->" +
        QByteArray::fromStdString(wanted.cell(F::Jog, 1)) + " (confirmed)"))
        << table[1].toStdString();
}

// write reads nothing back: its entry says "sent", never "done" or
// "confirmed", also when the controller took nothing. With --verify it
// records what the read showed.
TEST_F(CliJournal, AWriteSaysSentWithoutVerifyAndWhatItsVerifyShowedWithIt) {
    const ChannelTable held = sampleTable(SpeedUnit::Code, 5);
    ChannelTable table = sampleTable(SpeedUnit::Code, 6);
    table.setCell(F::Rate, 3, held.cell(F::Rate, 3) == "1F" ? "2E" : "1F");
    const QString heldFile = save("held.txt", held);
    const QString path = save("t.txt", table);
    struct Case {
        const char* name;
        bool verify;
        std::vector<std::string> simArgs;
        int exitCode;
        const char* outcome;
        std::map<QString, int> checks;
        const char* rate;  // CH3 Rate's check
    };
    const Case cases[] = {
        {"no verify, every write ignored",
         false,
         {"--ignore-writes", "S"},
         0,
         "sent",
         {{"sent", 176}},
         "sent"},
        {"verify, every cell taken", true, {}, 0, "done", {{"confirmed", 176}}, "confirmed"},
        {"verify, the Rate's write ignored",
         true,
         {"--ignore-writes", "S53C"},
         3,
         "unconfirmed",
         {{"confirmed", 175}, {"not taken", 1}},
         "not taken"},
        // 100 replies: the 16 Positions, the 16 Forward DGLS and CH0's
        // Backward DGLS (99), then junk.
        {"verify, junk after 100 replies",
         true,
         {"--garble-after", "100"},
         1,
         "unconfirmed",
         {{"confirmed", 33}, {"not read back", 143}},
         "not read back"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setJournal(file((std::string(c.name) + ".jsonl").c_str()));
        std::vector<std::string> args{"--no-pacing", "--load", heldFile.toStdString()};
        args.insert(args.end(), c.simArgs.begin(), c.simArgs.end());
        SimHarness sim(args);
        QStringList ctlArgs{"--port", q(sim.port()), "--timeout", "300", "write", path};
        if (c.verify) ctlArgs << "--verify";
        const CtlRun r = ctl(ctlArgs);
        ASSERT_TRUE(r.finished);
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err.toStdString();
        const auto all = entries();
        ASSERT_EQ(all.size(), 1u);
        const QJsonObject& e = all.front();
        EXPECT_EQ(e.value("outcome").toString(), c.outcome);
        EXPECT_EQ(e.value("sent").toInt(), 272);
        EXPECT_EQ(checkCounts(e), c.checks);
        const QJsonObject rate = cellOf(e, F::Rate, 3);
        EXPECT_EQ(rate.value("check").toString(), c.rate);
        EXPECT_EQ(rate.value("holds").toString(),
                  std::string(c.rate) == "not taken" ? q(held.cell(F::Rate, 3)) : QString());
    }
}

// The table tells confirmed from sent, and a line as the journal held it
// before cells had checks shows as it always did, next to new ones. The
// cells not confirmed come first; those beyond the first three are counted.
TEST_F(CliJournal, TheTableTellsSentFromConfirmedAndShowsOlderLinesAsBefore) {
    // As written before checks were kept: "done" once every command went out.
    const QByteArray old =
        R"({"time":"2026-12-13T09:00:00.000Z","user":"ana","host":"lab","program":"qx84r","version":"0.1.0","port":"/dev/ttyUSB0","unit":"Code","kind":"changes","outcome":"done","sent":2,"total":2,"cells":[{"channel":3,"field":"Rate","before":"4D","after":"1F"},{"channel":0,"field":"ForwardDgls","before":null,"after":"+0000005","partial":true}]})";
    const QByteArray unconfirmed =
        R"({"time":"2026-12-14T10:00:00.000Z","user":"ana","host":"lab","program":"qx84r","version":"0.2.0","port":"/dev/ttyUSB0","unit":"Code","kind":"changes","outcome":"unconfirmed","sent":5,"total":5,"cells":[{"channel":5,"field":"Position","before":"+0000001","after":"+0123456","check":"confirmed"},{"channel":3,"field":"Rate","before":"4D","after":"1F","check":"not taken","holds":"4D"},{"channel":1,"field":"Jog","before":"00","after":"AB","check":"not read back"}]})";
    const QByteArray sent =
        R"({"time":"2026-12-14T11:00:00.000Z","user":"ana","host":"lab","program":"qx84rctl","version":"0.2.0","port":"/dev/ttyUSB0","unit":"Code","kind":"full","outcome":"failed","sent":4,"total":272,"cells":[{"channel":0,"field":"Position","before":null,"after":"+0000001","check":"sent"},{"channel":1,"field":"Position","before":null,"after":"+0000002","partial":true,"check":"sent"}]})";
    // Seven cells, five not confirmed: two of them beyond the first three.
    QByteArray many =
        R"({"time":"2026-12-14T12:00:00.000Z","user":"ana","host":"lab","program":"qx84rctl","version":"0.2.0","port":"/dev/ttyUSB0","unit":"Code","kind":"changes","outcome":"unconfirmed","sent":7,"total":7,"cells":[)";
    const char* checks[] = {"confirmed",     "not read back", "confirmed",    "not taken",
                            "not read back", "not read back", "not read back"};
    for (int ch = 0; ch < 7; ++ch) {
        if (ch > 0) many += ',';
        many += R"({"channel":)" + QByteArray::number(ch) +
                R"(,"field":"Jog","before":"00","after":"0)" + QByteArray::number(ch + 1) +
                R"(","check":")" + checks[ch] + '"';
        if (std::string(checks[ch]) == "not taken") many += R"(,"holds":"00")";
        many += '}';
    }
    many += "]}";
    QFile f(journal_);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(old + "\n" + unconfirmed + "\n" + sent + "\n" + many + "\n");
    f.close();

    const CtlRun r = ctl({"journal"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(r.err.isEmpty()) << r.err.toStdString();
    const QList<QByteArray> table = linesOf(r.out);
    ASSERT_EQ(table.size(), 5) << r.out.toStdString();
    const qsizetype outcome = table[0].indexOf("OUTCOME");
    const qsizetype cells = table[0].indexOf("CELLS");
    const struct {
        QByteArray outcome;
        QByteArray cells;
    } rows[] = {
        {"done", "CH3 Rate 4D->1F, CH0 ForwardDgls ->+0000005 (partial)"},
        {"unconfirmed",
         "CH3 Rate 4D->1F (not taken: holds 4D), CH1 Jog 00->AB (not read back), CH5 Position "
         "+0000001->+0123456 (confirmed)"},
        {"failed", "CH0 Position ->+0000001 (sent), CH1 Position ->+0000002 (partial, sent)"},
        {"unconfirmed",
         "CH1 Jog 00->02 (not read back), CH3 Jog 00->04 (not taken: holds 00), CH4 Jog 00->05 "
         "(not read back), +4 more (2 not confirmed)"},
    };
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const QByteArray& row = table[i + 1];
        EXPECT_EQ(row.mid(outcome, rows[i].outcome.size() + 1), rows[i].outcome + ' ');
        EXPECT_EQ(row.mid(cells), rows[i].cells);
    }
    // --json passes every line through as it stands.
    const CtlRun json = ctl({"journal", "--json"});
    EXPECT_EQ(json.out, old + "\n" + unconfirmed + "\n" + sent + "\n" + many + "\n");
}
