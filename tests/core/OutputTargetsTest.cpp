// Saving to targets that are not regular files: FIFOs, character devices,
// sockets and symbolic links to them, through each writer that takes a path
// (a parameter file's save, the trace, the journal). Each keeps its kind; a
// regular file alone is replaced. POSIX only.
#include <gtest/gtest.h>
#include <signal.h>

#include <QDir>
#include <QFile>
#include <QStringList>

#include "SampleTable.h"
#include "SpecialFiles.h"
#include "TempDir.h"
#include "WholeFile.h"
#include "io/JournalFile.h"
#include "io/ParameterFileIO.h"
#include "io/TraceFile.h"

using namespace qx84r;
using namespace qx84r::test;
using namespace std::chrono_literals;

namespace {

QStringList listing(const std::string& dir) {
    return QDir(QString::fromStdString(dir))
        .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                   QDir::Name);
}

// The reason of a failed save, "" when it went well.
std::string saveFailure(const std::string& path, const ChannelTable& table) {
    try {
        ParameterFileIO::save(path, table);
    } catch (const ParameterFile::Error& e) {
        return e.what();
    }
    return {};
}

TraceLine sent(int ms, const std::string& text) {
    return {std::chrono::milliseconds(ms), TraceLine::Direction::Sent, text};
}

}  // namespace

// A save to a FIFO, a socket or a device writes it in place, whole, also
// through a symbolic link; the link stays a link, the FIFO a FIFO, and no
// temporary file is left beside them.
TEST(OutputTargets, ASaveWritesDevicesFifosAndSocketsInPlace) {
    const ChannelTable table = sampleTable(SpeedUnit::Code, 5);
    const std::string text = ParameterFile::encode(table);
    TempDir dir("qx84r-targets");

    {
        SCOPED_TRACE("a FIFO with a reader");
        FifoReader reader(dir.file("fifo"));
        EXPECT_EQ(saveFailure(dir.file("fifo"), table), "");
        EXPECT_EQ(reader.all(), text);
        EXPECT_EQ(fileType(dir.file("fifo")), S_IFIFO);
    }
    {
        SCOPED_TRACE("a symbolic link to a FIFO");
        ASSERT_EQ(::symlink(dir.file("fifo").c_str(), dir.file("to-fifo").c_str()), 0);
        FifoReader reader(dir.file("fifo"));
        EXPECT_EQ(saveFailure(dir.file("to-fifo"), table), "");
        EXPECT_EQ(reader.all(), text);
        EXPECT_EQ(fileType(dir.file("to-fifo"), false), S_IFLNK);
        EXPECT_EQ(fileType(dir.file("fifo")), S_IFIFO);
    }
    {
        SCOPED_TRACE("a symbolic link to a regular file");
        QFile old(QString::fromStdString(dir.file("plain.txt")));
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old");
        old.close();
        ASSERT_EQ(::symlink(dir.file("plain.txt").c_str(), dir.file("to-plain").c_str()), 0);
        EXPECT_EQ(saveFailure(dir.file("to-plain"), table), "");
        EXPECT_EQ(fileType(dir.file("to-plain"), false), S_IFLNK);
        EXPECT_EQ(qx84r::test::readWholeFile(dir.file("plain.txt")).value_or("<unreadable>"), text);
    }
    {
        SCOPED_TRACE("a stream socket");
        SocketReader reader(dir.file("socket"));
        EXPECT_EQ(saveFailure(dir.file("socket"), table), "");
        EXPECT_EQ(reader.all(), text);
        EXPECT_EQ(fileType(dir.file("socket")), S_IFSOCK);
    }
    {
        SCOPED_TRACE("a null device");
        if (makeNullDevice(dir.file("null"))) {
            EXPECT_EQ(saveFailure(dir.file("null"), table), "");
            EXPECT_EQ(fileType(dir.file("null")), S_IFCHR);
        }
    }
    EXPECT_EQ(listing(dir.path()).join(' ').toStdString(),
              fileType(dir.file("null")) == S_IFCHR ? "fifo null plain.txt socket to-fifo to-plain"
                                                    : "fifo plain.txt socket to-fifo to-plain");
}

// A target that cannot take the file says why, at once, and stays what it
// was: nothing waits for a FIFO's reader, a full device is told as such, a
// socket nobody listens on is not replaced by a file.
TEST(OutputTargets, ATargetThatCannotTakeTheFileSaysWhy) {
    const ChannelTable table = sampleTable(SpeedUnit::Pps, 2);
    TempDir dir("qx84r-targets");
    ASSERT_EQ(::mkfifo(dir.file("fifo").c_str(), 0600), 0);
    ASSERT_EQ(::symlink(dir.file("fifo").c_str(), dir.file("to-fifo").c_str()), 0);
    {
        // A socket whose program has gone: the file is still there.
        SocketReader gone(dir.file("socket"));
    }
    ASSERT_EQ(fileType(dir.file("socket")), S_IFSOCK);
    struct Row {
        std::string target;
        std::string reason;
        mode_t type;
    };
    const Row rows[] = {
        {dir.file("fifo"), "no program is reading from the FIFO", S_IFIFO},
        {dir.file("to-fifo"), "no program is reading from the FIFO", S_IFIFO},
        {dir.file("socket"), "no program is listening on the socket", S_IFSOCK},
        {"/dev/full", "No space left on device", S_IFCHR},
        {dir.path(), "it is a directory", S_IFDIR},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.target);
        if (row.target == "/dev/full" && fileType("/dev/full") != S_IFCHR) continue;
        EXPECT_EQ(saveFailure(row.target, table),
                  "could not save to " + row.target + ": " + row.reason);
        EXPECT_EQ(fileType(row.target), row.type);
    }
    EXPECT_EQ(listing(dir.path()).join(' ').toStdString(), "fifo socket to-fifo");
}

// The trace reaches its file line by line, as recorded, not when it is
// closed: a program killed half-way leaves every line up to then. On a FIFO
// whose reader went away the trace fails, told once, and the program goes on.
TEST(OutputTargets, TheTraceIsWrittenLineByLine) {
    TempDir dir("qx84r-targets");
    {
        SCOPED_TRACE("a file");
        const std::string path = dir.file("trace.txt");
        const auto trace = TraceFile::open(path);
        trace->record(sent(1, "S400"));
        EXPECT_EQ(qx84r::test::readWholeFile(path).value_or("<unreadable>"), "0.001 > S400\n");
        trace->record(sent(2, "S401"));
        EXPECT_EQ(qx84r::test::readWholeFile(path).value_or("<unreadable>"),
                  "0.001 > S400\n0.002 > S401\n");
        EXPECT_EQ(trace->flush(), "");
    }
    {
        SCOPED_TRACE("a FIFO");
        const std::string path = dir.file("fifo");
        FifoReader reader(path);
        const auto trace = TraceFile::open(path);
        trace->record(sent(1, "S400"));
        EXPECT_EQ(reader.atLeast(13), "0.001 > S400\n");
        trace->record(sent(2, "S401"));
        EXPECT_EQ(reader.atLeast(26), "0.001 > S400\n0.002 > S401\n");
        EXPECT_EQ(trace->flush(), "");

        reader.stop();
        trace->record(sent(3, "S402"));  // SIGPIPE would end this test program
        trace->record(sent(4, "S403"));
        EXPECT_EQ(trace->flush(), "could not write the trace to " + path +
                                      ": the program reading from it stopped before the end");
        sigset_t pending;
        sigemptyset(&pending);
        ASSERT_EQ(sigpending(&pending), 0);
        EXPECT_FALSE(sigismember(&pending, SIGPIPE)) << "a SIGPIPE was left waiting";
        EXPECT_EQ(fileType(path), S_IFIFO);
    }
    {
        SCOPED_TRACE("a FIFO nobody reads");
        try {
            TraceFile::open(dir.file("fifo"));
            ADD_FAILURE() << "opened";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()), "could not open the trace file " + dir.file("fifo") +
                                                 ": no program is reading from the FIFO");
        }
    }
    if (fileType("/dev/full") == S_IFCHR) {
        const auto trace = TraceFile::open("/dev/full");
        trace->record(sent(1, "S400"));
        EXPECT_EQ(trace->flush(),
                  "could not write the trace to /dev/full: No space left on device");
    }
}

// The journal appends to a device or a FIFO directly: no lock file beside
// it (as in /dev), no warning, the line whole.
TEST(OutputTargets, TheJournalAppendsToDevicesAndFifosInPlace) {
    TempDir dir("qx84r-targets");
    const std::string line = R"({"time":"2026-12-14T13:44:09.123Z","cells":[]})";
    {
        SCOPED_TRACE("a FIFO");
        FifoReader reader(dir.file("fifo"));
        EXPECT_EQ(JournalFile::append(dir.file("fifo"), line), "");
        EXPECT_EQ(reader.all(), line + "\n");
    }
    EXPECT_EQ(JournalFile::append(dir.file("fifo"), line),
              "could not add to the journal " + dir.file("fifo") +
                  ": no program is reading from the FIFO");
    if (makeNullDevice(dir.file("null"))) {
        EXPECT_EQ(JournalFile::append(dir.file("null"), line), "");
        EXPECT_EQ(fileType(dir.file("null")), S_IFCHR);
    }
    EXPECT_FALSE(listing(dir.path()).join(' ').contains(QStringLiteral(".lock")));
    EXPECT_EQ(fileType(dir.file("fifo")), S_IFIFO);
}
