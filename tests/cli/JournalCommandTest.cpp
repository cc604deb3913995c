// qx84rctl journal, end to end: the built tool reading the journal of
// writes in a temporary folder named by QX84R_JOURNAL, from a file or a FIFO,
// its output to a pipe or a FIFO whose reader goes away.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QStringList>
#include <cerrno>
#include <chrono>
#include <string>
#include <thread>

#include "CtlRun.h"
#include "JournalFixture.h"
#include "SpecialFiles.h"
#include "TraceLines.h"
#include "transfer/Journal.h"

using namespace qx84r;
using namespace std::chrono_literals;
using qx84r::test::CliJournal;
using qx84r::test::ctl;
using qx84r::test::CtlRun;
using qx84r::test::linesOf;
using qx84r::test::q;

namespace {

// The writing end of a FIFO, opened once a reader has opened the other end
// (within `bound`). SIGPIPE is ignored meanwhile: a reader that goes away
// is a failed write here.
class FifoWriter {
public:
    explicit FifoWriter(const QString& path, std::chrono::milliseconds bound = 20s) {
        oldPipe_ = ::signal(SIGPIPE, SIG_IGN);
        const QByteArray native = QFile::encodeName(path);
        const auto deadline = std::chrono::steady_clock::now() + bound;
        for (;;) {
            fd_ = ::open(native.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd_ >= 0 || errno != ENXIO || std::chrono::steady_clock::now() > deadline) break;
            std::this_thread::sleep_for(5ms);  // the reader is not there yet
        }
        if (fd_ >= 0) ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) & ~O_NONBLOCK);
    }
    ~FifoWriter() {
        close();
        ::signal(SIGPIPE, oldPipe_);
    }
    FifoWriter(const FifoWriter&) = delete;
    FifoWriter& operator=(const FifoWriter&) = delete;

    bool isOpen() const { return fd_ >= 0; }
    // False once the reader has gone.
    bool write(const QByteArray& bytes) {
        qsizetype done = 0;
        while (fd_ >= 0 && done < bytes.size()) {
            const ssize_t n = ::write(fd_, bytes.constData() + done,
                                      static_cast<std::size_t>(bytes.size() - done));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            done += n;
        }
        return fd_ >= 0;
    }
    void close() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_ = -1;
    void (*oldPipe_)(int) = SIG_DFL;
};

// A journal line of the given port and time, with `cells` Rate cells.
QByteArray entryLine(const std::string& port, const std::string& time = "2026-12-14T13:44:09.123Z",
                     int cells = 1) {
    JournalEntry e;
    e.user = "ana";
    e.host = "lab";
    e.program = "qx84rctl";
    e.version = "0.1.0";
    e.port = port;
    e.sent = cells;
    e.total = cells;
    for (int i = 0; i < cells; ++i)
        e.cells.push_back({ParameterField::Rate, i % 16, "0F", "1F", false});
    QByteArray line = QByteArray::fromStdString(journalLine(e));
    // journalLine() stamps the time of now; the tests choose their own.
    const qsizetype at = line.indexOf("\"time\":\"") + 8;
    line.replace(at, line.indexOf('"', at) - at, QByteArray::fromStdString(time));
    return line;
}

}  // namespace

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
        FifoWriter journal(fifo);
        ASSERT_TRUE(journal.isOpen());
        ASSERT_TRUE(journal.write(a + "\n"));
        while (!first.endsWith('\n') && p.waitForReadyRead(20000))
            first += p.readAllStandardOutput();
        ASSERT_TRUE(journal.write("not json\n" + b + "\n"));
    });
    EXPECT_EQ(first, a + "\n");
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
        for (int i = 0; i < 20000; ++i) f.write(mine);
        f.close();
        qx84r::test::FifoReader head(out);
        const CtlRun r = qx84r::test::runCtl(
            {"journal"}, 60s,
            [&](QProcess&) {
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
        bool readerLeft = false;
        qx84r::test::FifoReader head(out);
        const CtlRun r = qx84r::test::runCtl(
            {"journal", "--json", "--port", "/dev/ttyUSB0"}, 60s,
            [&](QProcess&) {
                FifoWriter journal(fifo);
                ASSERT_TRUE(journal.isOpen());
                ASSERT_TRUE(journal.write(mine));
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
    ASSERT_EQ(table.size(), 2) << r.out.toStdString();
    const QByteArray& row = table[1];
    EXPECT_TRUE(row.contains("a\\x0Ab@h\\u{202E}ost  qx84rctl")) << row.toStdString();
    EXPECT_TRUE(row.contains("\\x1B[2J\\x1B]0;x\\x07COM\\x5C1\\u{0085}  changes"))
        << row.toStdString();
    EXPECT_TRUE(row.endsWith("CH3 Ra\\u{2066}te 0F\\u{2028}->1F\\u{200F}")) << row.toStdString();
    for (const char c : r.out)
        EXPECT_TRUE(c == '\n' || static_cast<unsigned char>(c) >= 0x20) << int(c);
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
    for (int i = 0; i < 2000; ++i)
        f.write(entryLine("/dev/ttyUSB0", "2026-12-14T13:44:09.123Z", 176) + "\n");
    const qint64 entries = f.size();
    ASSERT_TRUE(f.resize(entries + 300LL * 1024 * 1024));  // a hole: nothing on the disk
    ASSERT_TRUE(f.seek(f.size()));
    f.write("\n" + entryLine("/dev/ttyUSB1") + "\n");
    f.close();
    const auto limitData = [] {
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
        EXPECT_EQ(r.err, "qx84rctl: journal " + journal_.toUtf8() +
                             ": line 2001 is damaged and was skipped\n");
    }
}
