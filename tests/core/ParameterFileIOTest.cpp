#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <functional>
#include <optional>

#include "WholeFile.h"
#include "io/ParameterFileIO.h"

#ifndef _WIN32
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <thread>
#endif

using namespace qx84r;

namespace {
void writeAll(const QString& path, const std::string& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes.data(), static_cast<qint64>(bytes.size()));
}
// '1' in every place of every cell; the 24-bit columns as +1111111, a value
// they can hold.
ChannelTable codeTable() {
    ChannelTable t;
    for (ParameterField f : kAllFields) {
        std::string text(static_cast<size_t>(nominalWidth(f, SpeedUnit::Code)), '1');
        if (isSigned24(f)) text[0] = '+';
        for (int ch = 0; ch < kChannelCount; ++ch) t.setCell(f, ch, text);
    }
    return t;
}
}  // namespace

class ParameterFileIOTest : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture for each test, so each one starts with an empty directory,
    // removed again at its end.
    QTemporaryDir dir;
    std::string path(const char* name) { return dir.filePath(name).toStdString(); }
};

TEST_F(ParameterFileIOTest, SavesAndLoadsAndReplacesAnExistingFile) {
    const std::string p = path("a.txt");
    writeAll(QString::fromStdString(p), "old contents");
    ChannelTable t = codeTable();
    ParameterFileIO::save(p, t);
    EXPECT_EQ(qx84r::test::readWholeFile(p).value_or("<unreadable>"), ParameterFile::encode(t));
    EXPECT_EQ(ParameterFileIO::load(p), t);
}

TEST_F(ParameterFileIOTest, ARefusedSaveLeavesTheOldFileByteForByte) {
    const std::string p = path("keep.txt");
    writeAll(QString::fromStdString(p), "previous\r\n");
    ChannelTable cleared;
    cleared.clear();
    EXPECT_THROW(ParameterFileIO::save(p, cleared), ParameterFile::Error);
    EXPECT_EQ(qx84r::test::readWholeFile(p).value_or("<unreadable>"), "previous\r\n");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 1) << "no temporary file left behind";
}

TEST_F(ParameterFileIOTest, FailuresNameThePath) {
    const std::string missingDir = path("no/such/dir/x.txt");
    try {
        ParameterFileIO::save(missingDir, codeTable());
        FAIL();
    } catch (const ParameterFile::Error& e) {
        EXPECT_NE(std::string(e.what()).find(missingDir), std::string::npos) << e.what();
    }
    try {
        ParameterFileIO::load(path("missing.txt"));
        FAIL();
    } catch (const ParameterFile::Error& e) {
        EXPECT_NE(std::string(e.what()).find("could not open"), std::string::npos) << e.what();
    }
    EXPECT_THROW(ParameterFileIO::load(dir.path().toStdString()), ParameterFile::Error);

    const std::string big = path("big.txt");
    writeAll(QString::fromStdString(big), std::string(200 * 1024, 'A'));
    try {
        ParameterFileIO::load(big);
        FAIL();
    } catch (const ParameterFile::Error& e) {
        EXPECT_NE(std::string(e.what()).find("larger than 64 KiB"), std::string::npos) << e.what();
    }
}

// What a caller maps to an exit status is the kind, not the sentence: a save
// that could not be written is NotSaved, a file that could not be opened
// Unreadable, and anything about the content (or a cell that breaks the rule)
// Invalid.
TEST_F(ParameterFileIOTest, EachFailureSaysItsKind) {
    using Kind = ParameterFile::Error::Kind;
    writeAll(dir.filePath("junk.txt"), "COD not a parameter file\r\n");
    writeAll(dir.filePath("big.txt"), std::string(200 * 1024, 'A'));
    ChannelTable cleared;
    cleared.clear();
    struct Case {
        const char* what;
        std::function<void()> act;
        Kind kind;
    };
    const Case cases[] = {
        {"save into a missing folder",
         [&] { ParameterFileIO::save(path("no/such/dir/x.txt"), codeTable()); }, Kind::NotSaved},
        {"save of cells that break the rule",
         [&] { ParameterFileIO::save(path("c.txt"), cleared); }, Kind::Invalid},
        {"load of a missing file", [&] { ParameterFileIO::load(path("missing.txt")); },
         Kind::Unreadable},
        {"load of a folder", [&] { ParameterFileIO::load(dir.path().toStdString()); },
         Kind::Invalid},
        {"load of a file too large", [&] { ParameterFileIO::load(path("big.txt")); },
         Kind::Invalid},
        {"load of a file that is no parameter file",
         [&] { ParameterFileIO::load(path("junk.txt")); }, Kind::Invalid},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            c.act();
            ADD_FAILURE() << "no failure";
        } catch (const ParameterFile::Error& e) {
            EXPECT_EQ(e.kind(), c.kind) << e.what();
        }
    }
}

#ifndef _WIN32
namespace {
// Hands `bytes` to whoever opens the FIFO at `path` for reading, on a thread
// of its own, then closes its end; a reader that stops early ends the writing
// (SIGPIPE is held back on that thread). The thread ends whether or not a
// reader came: release() opens the FIFO itself, which lets a writer still
// waiting go on.
class FifoWriter {
public:
    FifoWriter(std::string path, std::string bytes)
        : path_(std::move(path)), thread_([this, bytes = std::move(bytes)] {
              sigset_t pipe;
              ::sigemptyset(&pipe);
              ::sigaddset(&pipe, SIGPIPE);
              ::pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
              const int fd = ::open(path_.c_str(), O_WRONLY | O_CLOEXEC);
              if (fd < 0) return;
              for (std::size_t at = 0; at < bytes.size();) {
                  const ssize_t n = ::write(fd, bytes.data() + at, bytes.size() - at);
                  if (n <= 0) break;
                  at += static_cast<std::size_t>(n);
              }
              ::close(fd);
          }) {}
    ~FifoWriter() { release(); }
    FifoWriter(const FifoWriter&) = delete;
    FifoWriter& operator=(const FifoWriter&) = delete;

    void release() {
        if (!thread_.joinable()) return;
        const int fd = ::open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        thread_.join();
        if (fd >= 0) ::close(fd);
    }

private:
    std::string path_;
    std::thread thread_;
};
}  // namespace

// What a load says about the path it was given, each sentence whole: a
// path that leads nowhere or cannot be opened is Unreadable; a directory, a
// device with nothing in it, and what a pipe carries that is no parameter
// file are Invalid, named by the path. A pipe that carries a whole
// parameter file loads as the file would.
TEST_F(ParameterFileIOTest, ALoadTellsWhatItFoundAtThePath) {
    using Kind = ParameterFile::Error::Kind;
    const std::string text = ParameterFile::encode(codeTable());
    const std::string plain = path("plain.txt");
    writeAll(QString::fromStdString(plain), text);
    const std::string folder = path("folder");
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("folder")));
    const std::string folderLink = path("to-folder");
    ASSERT_EQ(::symlink(folder.c_str(), folderLink.c_str()), 0);
    const std::string fifo = path("params.fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);

    EXPECT_EQ(ParameterFileIO::load(plain), codeTable());
    {
        FifoWriter writer(fifo, text);
        EXPECT_EQ(ParameterFileIO::load(fifo), codeTable());
    }
    struct Case {
        const char* what;
        std::string path;
        std::string fed;  // what a program writes into the FIFO, if it is one
        std::string says;
        Kind kind;
    };
    const Case cases[] = {
        {"a missing file", path("missing.txt"), "",
         "could not open " + path("missing.txt") + ": No such file or directory", Kind::Unreadable},
        {"a file where a folder should be", plain + "/x.txt", "",
         "could not open " + plain + "/x.txt: Not a directory", Kind::Unreadable},
        {"a directory", folder, "", folder + " is a directory, not a parameter file",
         Kind::Invalid},
        {"a link to a directory", folderLink, "",
         folderLink + " is a directory, not a parameter file", Kind::Invalid},
        {"an empty device", "/dev/null", "", "/dev/null: ", Kind::Invalid},
        {"a pipe that ends half-way", fifo, text.substr(0, text.size() / 2), fifo + ": ",
         Kind::Invalid},
        {"a pipe that carries too much", fifo, std::string(70 * 1024, 'A'),
         fifo + " is larger than 64 KiB; a parameter file is under 1 KiB", Kind::Invalid},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::optional<FifoWriter> writer;
        if (!c.fed.empty()) writer.emplace(c.path, c.fed);
        try {
            ParameterFileIO::load(c.path);
            ADD_FAILURE() << "loaded";
        } catch (const ParameterFile::Error& e) {
            const std::string said = e.what();
            if (c.says.ends_with(": "))
                EXPECT_EQ(said.rfind(c.says, 0), 0u) << said;
            else
                EXPECT_EQ(said, c.says);
            EXPECT_EQ(e.kind(), c.kind) << said;
        }
    }
}

namespace {
// Limits the size of files this process writes (RLIMIT_FSIZE) while it lives:
// a write that crosses the limit is cut short, the next one fails with
// EFBIG. SIGXFSZ is ignored meanwhile, as it would end the process.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &saved_);
        oldHandler_ = ::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = saved_;
        limit.rlim_cur = bytes;
        set_ = ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &saved_);
        ::signal(SIGXFSZ, oldHandler_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;
    bool set() const { return set_; }

private:
    rlimit saved_{};
    void (*oldHandler_)(int) = SIG_DFL;
    bool set_ = false;
};
}  // namespace

// A save whose data only partly reaches the disk is a failure: the write is
// cut short at 100 bytes, and the old file must survive whole, with no
// temporary file beside it.
TEST_F(ParameterFileIOTest, ASaveCutShortFailsAndKeepsTheOldFile) {
    struct Row {
        const char* name;
        bool existing;
    };
    const Row rows[] = {{"over an existing file", true}, {"no file yet", false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        QTemporaryDir folder;
        const QString target = folder.filePath(QStringLiteral("limited.txt"));
        if (row.existing) writeAll(target, "previous\r\n");
        std::string message;
        {
            FileSizeLimit limit(100);
            ASSERT_TRUE(limit.set());
            try {
                ParameterFileIO::save(target.toStdString(), codeTable());
            } catch (const ParameterFile::Error& e) {
                message = e.what();
            }
        }
        EXPECT_EQ(message.rfind("could not save to " + target.toStdString() + ": ", 0), 0u)
            << "message: " << message;
        EXPECT_NE(message.find("File too large"), std::string::npos) << message;
        EXPECT_EQ(message.find('\n'), std::string::npos) << message;
        const QStringList left =
            QDir(folder.path()).entryList(QDir::Files | QDir::Hidden | QDir::System);
        EXPECT_EQ(left.join(QLatin1Char(' ')).toStdString(), row.existing ? "limited.txt" : "");
        if (row.existing) {
            EXPECT_EQ(qx84r::test::readWholeFile(target.toStdString()).value_or("<unreadable>"),
                      "previous\r\n");
        }
    }
}
#endif
