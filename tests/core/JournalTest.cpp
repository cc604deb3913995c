// The journal: an entry's line of JSON (read back with Qt's parser, so that
// every line is proven to be JSON), the cells a write sent, and appending to
// the file from many writers at once.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSet>
#include <QString>
#include <QtGlobal>
#include <chrono>
#include <optional>
#include <thread>

#include "SampleTable.h"
#include "TempDir.h"
#include "io/JournalFile.h"
#include "table/CellRule.h"
#include "transfer/Journal.h"
#include "transfer/WriteSequence.h"

#ifdef _WIN32
#include <windows.h>
#endif

#ifdef __linux__
#include <sys/mount.h>

#include <cerrno>
#include <cstring>

#include "SmallTmpfs.h"
#endif

using namespace qx84r;
using qx84r::test::sampleTable;
using qx84r::test::TempDir;
using F = ParameterField;

namespace {

// A line that isn't a JSON object is reported but doesn't end the test: the EXPECTs go on and an
// empty object comes back, so the caller's lookups then yield empty values and its comparisons
// fail too.
QJsonObject parse(const std::string& line) {
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(line), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError)
        << error.errorString().toStdString() << " in " << line;
    EXPECT_TRUE(doc.isObject()) << line;
    return doc.object();
}

// An unreadable file gives the same empty list as an empty one, so callers must compare against
// the lines they expect. Splitting "x\n" yields "x" and an empty piece; that one piece is dropped,
// while a blank line elsewhere stays and counts as a line. A last line without its line end counts
// too.
QList<QByteArray> fileLines(const std::string& path) {
    QFile f(QString::fromStdString(path));
    if (!f.open(QIODevice::ReadOnly)) return {};
    QList<QByteArray> lines = f.readAll().split('\n');
    if (!lines.isEmpty() && lines.back().isEmpty()) lines.pop_back();
    return lines;
}

// Sets an environment variable for one scope, or unsets it with nullptr.
class ScopedEnv {
public:
    // Reads the old value before changing it. Several of these for the same variable may be nested
    // in one scope: they are destroyed in reverse order, so each puts back what the one before it
    // had set.
    ScopedEnv(const char* name, const char* value) : name_(name) {
        // Asked separately because qgetenv gives an empty array both for an unset variable and for
        // an empty one, and the two must be restored differently.
        if (qEnvironmentVariableIsSet(name)) old_ = qgetenv(name);
        if (value)
            qputenv(name, value);
        else
            qunsetenv(name);
    }
    ~ScopedEnv() {
        if (old_)
            qputenv(name_, *old_);
        else
            qunsetenv(name_);
    }

private:
    // Only the pointer is kept, so the name must outlive the object; the callers here pass
    // literals.
    const char* name_;
    // Without a value, the variable was not set before and is unset again at the end.
    std::optional<QByteArray> old_;
};

// The other writer's program, built beside this test.
QString journalWriter() {
#ifdef _WIN32
    // The build machine's path of it means nothing to Windows.
    wchar_t self[MAX_PATH];
    // The length returned leaves out the terminating zero, so it is the exact count of characters
    // to convert.
    const DWORD length = ::GetModuleFileNameW(nullptr, self, MAX_PATH);
    return QFileInfo(QString::fromWCharArray(self, static_cast<qsizetype>(length))).absolutePath() +
           QStringLiteral("/journal_writer.exe");
#else
    // The macro comes from the build and must be a string literal, as QStringLiteral needs one.
    return QStringLiteral(JOURNAL_WRITER_PATH);
#endif
}

}  // namespace

// Puts the same text into every free-text place of an entry and reads it back through Qt, so
// escaping is judged by an independent parser and not by comparing escape sequences.
TEST(Journal, HostileTextsStayOneValidLineOfJsonAndReadBackTheSame) {
    struct Case {
        const char* name;
        std::string text;
        QString readBack;
    };
    // The control bytes need an explicit length, as a plain literal would stop at the zero byte.
    // In the text that is not UTF-8, the literal is split after \xFF because the following b would
    // be read as another hex digit. Expected are one U+FFFD for FF, one for the stray C3 and one
    // for the unfinished pair E2 82; in the next case each of the five bytes gives its own.
    const Case cases[] = {
        {"quotes", "say \"hi\"", QStringLiteral("say \"hi\"")},
        {"backslashes", "C:\\ports\\\\COM3\\", QStringLiteral("C:\\ports\\\\COM3\\")},
        {"line breaks and tabs", "a\r\nb\tc\n", QStringLiteral("a\r\nb\tc\n")},
        {"other control bytes", std::string("\0\x01\x1B\x1F\x7F", 5),
         QString::fromUtf16(u"\u0000\u0001\u001B\u001F\u007F", 5)},
        {"UTF-8", "Müller 東京 \xF0\x9F\x94\x8C",
         QString::fromUtf8("Müller 東京 \xF0\x9F\x94\x8C")},
        {"bytes that are not UTF-8",
         "a\xFF"
         "b\xC3(\xE2\x82",
         QString::fromUtf16(u"a\uFFFDb\uFFFD(\uFFFD")},
        {"an overlong slash and a surrogate", "\xC0\xAF\xED\xA0\x80",
         QString::fromUtf16(u"\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD")},
        {"a closing brace and comma", "\"},{\"user\":\"x", QStringLiteral("\"},{\"user\":\"x")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        JournalEntry e;
        e.user = c.text;
        e.host = c.text;
        e.port = c.text;
        e.cells.push_back({F::Rate, 3, c.text, c.text, false});
        const std::string line = journalLine(e);
        // The journal is read line by line, so a raw line break inside an entry would cut it in
        // two. Breaks in the texts must appear only as escapes.
        EXPECT_EQ(line.find('\n'), std::string::npos);
        EXPECT_EQ(line.find('\r'), std::string::npos);
        const QJsonObject o = parse(line);
        EXPECT_EQ(o.value(QStringLiteral("user")).toString(), c.readBack);
        EXPECT_EQ(o.value(QStringLiteral("port")).toString(), c.readBack);
        const QJsonObject cell = o.value(QStringLiteral("cells")).toArray().at(0).toObject();
        EXPECT_EQ(cell.value(QStringLiteral("before")).toString(), c.readBack);
        EXPECT_EQ(cell.value(QStringLiteral("after")).toString(), c.readBack);
    }
}

// Compares the whole line as text, which pins what a parser would not show: the order of the keys,
// the absence of spaces and which keys are left out.
TEST(Journal, AnEntryHoldsEveryFieldInItsForm) {
    JournalEntry e;
    // 2026-12-14 13:44:09.123 UTC
    e.time = std::chrono::system_clock::time_point(std::chrono::milliseconds(1797255849123LL));
    e.user = "ana";
    e.host = "bench-3";
    e.program = "qx84r";
    e.version = "0.1.0";
    e.port = "/dev/ttyUSB0";
    e.unit = SpeedUnit::Pps;
    e.kind = JournalEntry::Kind::Changes;
    e.outcome = JournalEntry::Outcome::Cancelled;
    e.sent = 4;
    e.total = 7;
    using Check = JournalCell::Check;
    // The values are field, channel, before, after, partial, check and holds. A missing before
    // becomes null, partial is written only when true, and holds appears only beside "not taken".
    e.cells = {{F::Position, 0, "+0000001", "-0000016", false, Check::Confirmed},
               {F::Rate, 15, std::nullopt, "1F", false, Check::NotTaken, "0F"},
               {F::Lmsw, 4, "00", "01", false, Check::NotReadBack},
               {F::Jog, 9, "00", "02", false, Check::Sent},
               // A holds of any other check is not the controller's answer: left out.
               {F::ByteF, 1, "00", "03", false, Check::Confirmed, "03"},
               {F::BackwardDgls, 2, std::nullopt, "+0000100", true, Check::NotReadBack}};
    EXPECT_EQ(
        journalLine(e),
        "{\"time\":\"2026-12-14T13:44:09.123Z\",\"user\":\"ana\",\"host\":\"bench-3\","
        "\"program\":\"qx84r\",\"version\":\"0.1.0\",\"port\":\"/dev/ttyUSB0\","
        "\"unit\":\"PPS\",\"kind\":\"changes\",\"outcome\":\"cancelled\",\"sent\":4,"
        "\"total\":7,\"cells\":["
        "{\"channel\":0,\"field\":\"Position\",\"before\":\"+0000001\",\"after\":\"-0000016\","
        "\"check\":\"confirmed\"},"
        "{\"channel\":15,\"field\":\"Rate\",\"before\":null,\"after\":\"1F\","
        "\"check\":\"not taken\",\"holds\":\"0F\"},"
        "{\"channel\":4,\"field\":\"Lmsw\",\"before\":\"00\",\"after\":\"01\","
        "\"check\":\"not read back\"},"
        "{\"channel\":9,\"field\":\"Jog\",\"before\":\"00\",\"after\":\"02\","
        "\"check\":\"sent\"},"
        "{\"channel\":1,\"field\":\"ByteF\",\"before\":\"00\",\"after\":\"03\","
        "\"check\":\"confirmed\"},"
        "{\"channel\":2,\"field\":\"BackwardDgls\",\"before\":null,\"after\":\"+0000100\","
        "\"partial\":true,\"check\":\"not read back\"}]}");

    // Every outcome by its word.
    const std::pair<JournalEntry::Outcome, const char*> outcomes[] = {
        {JournalEntry::Outcome::Done, "done"},
        {JournalEntry::Outcome::Unconfirmed, "unconfirmed"},
        {JournalEntry::Outcome::Sent, "sent"},
        {JournalEntry::Outcome::Cancelled, "cancelled"},
        {JournalEntry::Outcome::Failed, "failed"},
    };
    // Only the outcome changes from round to round; the rest of the entry stays as set above.
    for (const auto& [outcome, word] : outcomes) {
        e.outcome = outcome;
        EXPECT_EQ(parse(journalLine(e)).value(QStringLiteral("outcome")).toString(),
                  QString::fromLatin1(word));
    }

    // The second and third values lie one day and one millisecond apart, with 29 February 2000
    // between them: 951782400000 is its midnight, and 86400000 ms more gives 1 March. A calendar
    // without that leap day would print 2 March.
    const std::pair<std::int64_t, const char*> times[] = {
        {0, "1970-01-01T00:00:00.000Z"},
        {951782399999, "2000-02-28T23:59:59.999Z"},
        {951782400000 + 86400000, "2000-03-01T00:00:00.000Z"},  // over a leap day
        {4102444800000, "2100-01-01T00:00:00.000Z"},
    };
    for (const auto& [ms, text] : times)
        EXPECT_EQ(
            utcTimestamp(std::chrono::system_clock::time_point(std::chrono::milliseconds(ms))),
            text);
}

// Turns a count of commands sent into the cells they cover. This works only if the list of cells
// is in the same order as the commands, so that is checked first.
TEST(Journal, CellsSentAreTheWholeOnesAndATornOneIsMarkedPartial) {
    ChannelTable table = sampleTable(SpeedUnit::Code, 3);
    table.setCell(F::Rate, 0, "1f");  // written in upper case
    const std::vector<CellAt> all = fullWriteCells();
    // 11 columns of 16 channels.
    ASSERT_EQ(all.size(), 176u);
    // The full write's own order and command count.
    std::vector<std::string> commands;
    // Joins the commands of the single cells; the result must equal the full write's list, in
    // order as well as in number.
    for (const CellAt& c : all) {
        const auto cell = WriteSequence::cellCommands(c.field, c.channel, SpeedUnit::Code,
                                                      table.cell(c.field, c.channel));
        commands.insert(commands.end(), cell.begin(), cell.end());
    }
    EXPECT_EQ(commands, WriteSequence::commands(table));

    struct Case {
        int sent;
        std::size_t cells;
        bool lastPartial;
    };
    // The first 48 cells take three commands each, the other 128 take one: 144 + 128 = 272. So 50
    // commands are 16 whole cells (48) and two of the three for the 17th, which is partial; 145
    // are the 48 long cells and one short one, whole again.
    const Case cases[] = {{0, 0, false},    {1, 1, true},     {3, 1, false},    {50, 17, true},
                          {144, 48, false}, {145, 49, false}, {272, 176, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE("sent " + std::to_string(c.sent));
        const auto cells = journalCells(table, all, c.sent);
        // Must stop the test on a wrong count, as the checks below rely on the size.
        ASSERT_EQ(cells.size(), c.cells);
        if (cells.empty()) continue;
        EXPECT_EQ(cells.back().partial, c.lastPartial);
        // Only the last cell can be torn, since a cell's commands go out together before the next
        // cell's. Writing i + 1 < size keeps the last one out.
        for (std::size_t i = 0; i + 1 < cells.size(); ++i) EXPECT_FALSE(cells[i].partial);
        for (const JournalCell& cell : cells) {
            EXPECT_FALSE(cell.before.has_value());
            EXPECT_EQ(cell.check, JournalCell::Check::Sent);  // nothing more is known here
            // The journal holds the cell in its canonical form, as it was sent, and not as it was
            // typed.
            EXPECT_EQ(cell.after, canonicalCell(cell.field, SpeedUnit::Code,
                                                table.cell(cell.field, cell.channel)));
        }
    }
    const auto every = journalCells(table, all, 272);
    // The cells run column by column: Rate is the seventh column, so its channel 0 sits at 6 * 16
    // = 96. That is the cell set to "1f" above.
    EXPECT_EQ(every[96].field, F::Rate);
    EXPECT_EQ(every[96].after, "1F");

    // A change write's cells take their "before" from the read.
    const ChannelTable held = sampleTable(SpeedUnit::Code, 8);
    const std::vector<CellAt> chosen{{F::Position, 5}, {F::Jog, 1}};
    // Four commands cover both cells whole: three for the Position, one for the Jog.
    const auto changed = journalCells(table, chosen, 4, &held);
    ASSERT_EQ(changed.size(), 2u);
    EXPECT_EQ(changed[0].before, held.cell(F::Position, 5));
    EXPECT_EQ(changed[1].before, held.cell(F::Jog, 1));
    EXPECT_EQ(changed[1].after, table.cell(F::Jog, 1));
}

TEST(JournalFile, ThePathIsTheEnvironmentsOrTheSharedDataFolder) {
    TempDir dir("qx84r-journal");
    {
#ifdef _WIN32
        // The user's local (not roaming) application data.
        const std::string shared = JournalFile::defaultPath();
        const std::string tail = "/AppData/Local/qx84r/journal.jsonl";
        // The subtraction below is unsigned and would wrap round if the path were shorter than the
        // tail.
        ASSERT_GT(shared.size(), tail.size());
        EXPECT_EQ(shared.substr(shared.size() - tail.size()), tail) << shared;
#else
        // Points the data folder into the temporary one, so the expected path doesn't depend on
        // the user's own settings.
        ScopedEnv data("XDG_DATA_HOME", dir.path().c_str());
        const std::string shared = dir.path() + "/qx84r/journal.jsonl";
#endif
        // The variable may be set where the tests run; it has to be gone for the default to show.
        ScopedEnv unset("QX84R_JOURNAL", nullptr);
        EXPECT_EQ(JournalFile::path(), shared);
        // An empty value counts as not set, and does not name an empty path.
        ScopedEnv empty("QX84R_JOURNAL", "");
        EXPECT_EQ(JournalFile::path(), shared);
        ScopedEnv named("QX84R_JOURNAL", "/somewhere/else.jsonl");
        EXPECT_EQ(JournalFile::path(), "/somewhere/else.jsonl");
    }
    // The folder is made on the first entry.
    const std::string path = dir.path() + "/qx84r/journal.jsonl";
    // An empty string means the entry was added. The first call must make the qx84r folder, the
    // second finds folder and file there and adds below the first line.
    EXPECT_EQ(JournalFile::append(path, "{\"a\":1}"), "");
    EXPECT_EQ(JournalFile::append(path, "{\"a\":2}"), "");
    EXPECT_EQ(fileLines(path), (QList<QByteArray>{"{\"a\":1}", "{\"a\":2}"}));
}

TEST(JournalFile, AJournalThatCannotBeWrittenSaysWhereAndWhy) {
    TempDir dir("qx84r-journal");
    // An empty regular file, used below as if it were a folder, so that making the journal's
    // folder has to fail.
    QFile plain(QString::fromStdString(dir.file("plain")));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    const struct {
        std::string path;
        const char* reason;
    } cases[] = {
        {dir.file("plain") + "/journal.jsonl", "could not make the folder"},
        {dir.path(), "it is a folder"},
    };
    for (const auto& c : cases) {
        const std::string error = JournalFile::append(c.path, "{}");
        // The path as the system writes it (backslashes on Windows).
        const std::string shown =
            QDir::toNativeSeparators(QString::fromStdString(c.path)).toStdString();
        // Finding the text at position 0 means the message begins with it. The reason is looked
        // for separately, as other words may stand around it.
        EXPECT_EQ(error.rfind("could not add to the journal " + shown + ": ", 0), 0u) << error;
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    }
}

#ifdef __linux__
// A disk that fills up and a read-only file system are told as such (not
// "Unknown error", not "permission denied"), and the journal stays as it
// was: a line cut short is taken back, no lock file is left.
TEST(JournalFile, AFullDiskAndAReadOnlyFileSystemAreToldAsSuch) {
    // Longer than a page: with two pages left the lock file takes one and
    // the line gets only part of the other.
    const std::string longLine = "{\"cells\":\"" + std::string(20000, 'x') + "\"}";
    struct Row {
        const char* name;
        int pagesLeft;  // -1: the file system is made read-only instead
        const char* reason;
    };
    const Row rows[] = {
        {"no room even for the lock file", 0, "No space left on device"},
        {"room for part of the line", 2, "No space left on device"},
        {"a read-only file system", -1, "read-only file system"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A new file system of 64 pages for each row, so one row's full or read-only state doesn't
        // reach the next.
        qx84r::test::SmallTmpfs fs(256 * 1024);
        // Skipping returns from the whole test, not just from this row.
        if (!fs.mounted()) GTEST_SKIP() << fs.whyNot();
        const std::string path = fs.file("journal.jsonl");
        // Written while there is still room: this is the content that has to survive the failed
        // append.
        ASSERT_EQ(JournalFile::append(path, "{\"a\":1}"), "");
        if (row.pagesLeft < 0) {
            ASSERT_EQ(::mount("tmpfs", fs.path().c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr),
                      0)
                << std::strerror(errno);
        } else {
            ASSERT_TRUE(fs.fill());
            QFile filler(QString::fromStdString(fs.file("filler")));
            // Shrinking the filler frees exactly the pages wanted: 2 * 4096 = 8192 bytes, too few
            // for a line of some 20000. With 0 the size stays and the disk remains full.
            ASSERT_TRUE(filler.resize(filler.size() - row.pagesLeft * 4096));
        }
        EXPECT_EQ(JournalFile::append(path, longLine),
                  "could not add to the journal " + path + ": " + row.reason);
        // Had part of the long line stayed behind, it would show here as a second line.
        EXPECT_EQ(fileLines(path), QList<QByteArray>{"{\"a\":1}"});
        EXPECT_FALSE(QFile::exists(QString::fromStdString(path + ".lock")));
    }
}
#endif

// Many writers at once, in threads of this process and in other processes,
// each entry with all 176 cells (lines of some 15 KB): every line parses,
// none is lost or doubled.
TEST(JournalFile, WritersAtTheSameTimeNeverMixTheirLines) {
    TempDir dir("qx84r-journal");
    const std::string path = dir.file("journal.jsonl");
    constexpr int kPerWriter = 60;
    const QStringList processTags{QStringLiteral("p1"), QStringLiteral("p2")};
    std::vector<std::unique_ptr<QProcess>> processes;
    for (const QString& tag : processTags) {
        auto p = std::make_unique<QProcess>();
        // The order of the arguments is the one journal_writer reads: path, number of entries,
        // tag.
        p->start(journalWriter(), {QString::fromStdString(path), QString::number(kPerWriter), tag});
        // Must come before the threads are started: a failed ASSERT returns at once, and
        // destroying a thread that was not joined ends the program.
        ASSERT_TRUE(p->waitForStarted(10000));
        processes.push_back(std::move(p));
    }
    std::vector<std::thread> threads;
    // Shared by both threads, hence atomic; it is read once they are joined.
    std::atomic<int> failures{0};
    for (const char* tag : {"t1", "t2"}) {
        // The tag is captured by value because the loop's variable is gone before the thread is
        // done. The rest is taken by reference and lives until the join.
        threads.emplace_back([&, tag] {
            const ChannelTable table = sampleTable(SpeedUnit::Code, 1);
            for (int i = 0; i < kPerWriter; ++i) {
                JournalEntry e;
                // Tag and number together make each entry's port unique, as in "t1:0", which lets
                // the end of the test tell entries apart.
                e.port = std::string(tag) + ":" + std::to_string(i);
                e.sent = 272;
                e.total = 272;
                e.cells = journalCells(table, fullWriteCells(), 272);
                if (!JournalFile::append(path, journalLine(e)).empty()) ++failures;
            }
        });
    }
    // Joined before the ASSERTs on the processes, which may return early.
    for (auto& t : threads) t.join();
    for (auto& p : processes) {
        ASSERT_TRUE(p->waitForFinished(60000));
        // The writer ends with 1 at its first failed append and says why on its error output,
        // which is shown here.
        EXPECT_EQ(p->exitCode(), 0) << p->readAllStandardError().toStdString();
    }
    EXPECT_EQ(failures.load(), 0);

    QSet<QString> ports;
    const QList<QByteArray> lines = fileLines(path);
    // Four writers of 60 entries each make 240 lines.
    EXPECT_EQ(lines.size(), 4 * kPerWriter);
    for (const QByteArray& line : lines) {
        const QJsonObject o = parse(line.toStdString());
        EXPECT_EQ(o.value(QStringLiteral("cells")).toArray().size(), 176);
        ports.insert(o.value(QStringLiteral("port")).toString());
    }
    // The number of lines alone would miss one entry lost and another doubled: that leaves 240
    // lines but only 239 different ports.
    EXPECT_EQ(ports.size(), 4 * kPerWriter);
}
