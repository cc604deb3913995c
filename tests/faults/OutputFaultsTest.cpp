// Output faults through the built qx84rctl: targets of read -o that cannot
// be written or are not regular files, a disk that fills up, and a standard
// output that cannot take the text.
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFileInfo>
#include <QTemporaryDir>

#include "FaultRun.h"
#include "FileFaultsFixture.h"
#include "SimHarness.h"
#include "SmallTmpfs.h"
#include "SpecialFiles.h"
#include "io/ParameterFileIO.h"

using namespace qx84r;
using namespace qx84r::test;
using F = ParameterField;

// `read -o` to a target that cannot be written is refused before the
// controller is asked anything: the read's work would be lost otherwise.
TEST_F(FileFaults, ReadRefusesAnUnwritableTargetBeforeAskingTheController) {
    const QString aFile = path(QStringLiteral("a-file"));
    writeBytes(aFile, "x");
    struct Row {
        const char* name;
        QString target;
        std::vector<std::string> mentions;
    };
    const Row rows[] = {
        {"missing target directory",
         path(QStringLiteral("missing/deeper/out.txt")),
         {"does not exist"}},
        {"target is a directory", dir_.path(), {"it is a directory"}},
        {"target's directory is a file", aFile + QStringLiteral("/out.txt"), {"not a directory"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const QStringList before = listing(dir_.path());
        SimHarness sim;
        const CtlRun r = ctl({"--port", q(sim.port()), "read", "-o", row.target});
        std::vector<std::string> mentions = row.mentions;
        mentions.push_back(row.target.toStdString());
        expectOneLineFailure(r, 1, mentions);
        const auto sent = sim.receivedBeforeMark(10s);
        ASSERT_TRUE(sent);
        EXPECT_EQ(*sent, std::vector<std::string>{});
        EXPECT_EQ(listing(dir_.path()), before);
        EXPECT_EQ(fileBytes(aFile), "x");
    }
}

TEST_F(FileFaults, ReadRefusesATargetWithoutWritePermission) {
    if (!canRunUnprivileged())
        GTEST_SKIP() << "running as root, and the user nobody cannot run "
                     << ctlPath().toStdString() << " to see permissions apply";
    openToOthers(dir_.path(), true);  // as root the tool runs as "nobody"
    const QString readOnlyDir = path(QStringLiteral("read-only"));
    ASSERT_TRUE(QDir().mkdir(readOnlyDir));
    const QString readOnlyFile = path(QStringLiteral("kept.txt"));
    writeBytes(readOnlyFile, "kept\r\n");
    ASSERT_EQ(::chmod(readOnlyFile.toLocal8Bit().constData(), 0444), 0);
    ASSERT_EQ(::chmod(readOnlyDir.toLocal8Bit().constData(), 0555), 0);

    struct Row {
        const char* name;
        QString target;
    };
    const Row rows[] = {
        {"target in a read-only directory", readOnlyDir + QStringLiteral("/out.txt")},
        {"read-only existing target", readOnlyFile},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const QStringList before = listing(dir_.path());
        SimHarness sim;
        ASSERT_EQ(::chmod(sim.port().c_str(), 0666), 0);
        const CtlRun r = ctlUnprivileged({"--port", q(sim.port()), "read", "-o", row.target});
        expectOneLineFailure(r, 1, {"could not save to", row.target.toStdString(), "writ"});
        const auto sent = sim.receivedBeforeMark(10s);
        ASSERT_TRUE(sent);
        EXPECT_EQ(*sent, std::vector<std::string>{});
        EXPECT_EQ(listing(dir_.path()), before);
        EXPECT_TRUE(listing(readOnlyDir).isEmpty());
    }
    EXPECT_EQ(fileBytes(readOnlyFile), "kept\r\n");
    ::chmod(readOnlyDir.toLocal8Bit().constData(), 0755);
}

// `read -o` onto a disk with no space left: the save fails with one line
// saying so, and the folder is as it was (the old file byte for byte, no new
// file, no temporary file). With room on the same kind of disk the whole file
// is saved.
TEST_F(FileFaults, ReadOntoAFullDiskFailsAndKeepsTheOldFile) {
    const ChannelTable onController = sampleTable(kCode, 3);
    const QString simFile = path(QStringLiteral("controller.txt"));
    writeBytes(simFile, encoded(onController));
    const QByteArray old = validCod();  // what the target held before
    ASSERT_NE(old, encoded(onController));

    struct Row {
        const char* name;
        bool existing;  // the target holds a parameter file before the read
        bool full;
    };
    const Row rows[] = {
        {"full disk, existing file", true, true},
        {"full disk, no file yet", false, true},
        {"room left, existing file", true, false},
        {"room left, no file yet", false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SmallTmpfs disk(64 * 1024);
        if (!disk.mounted()) GTEST_SKIP() << disk.whyNot();
        const QString folder = q(disk.path());
        const QString target = q(disk.file("params.txt"));
        if (row.existing) writeBytes(target, old);
        if (row.full) {
            ASSERT_TRUE(disk.fill()) << disk.freeBytes() << " bytes still free";
        }
        const QStringList before = listing(folder);

        SimHarness sim({"--no-pacing", "--load", simFile.toStdString()});
        const CtlRun r = ctl({"--port", q(sim.port()), "read", "-o", target}, kReadBound);
        if (row.full) {
            expectOneLineFailure(
                r, 1,
                {"could not save to " + target.toStdString() + ": ", "No space left on device"});
            EXPECT_EQ(listing(folder), before);
            if (row.existing) {
                EXPECT_EQ(fileBytes(target), old);
            } else {
                EXPECT_FALSE(QFileInfo::exists(target));
            }
        } else {
            expectSuccess(r);
            EXPECT_EQ(fileBytes(target), encoded(onController));
            QStringList after = before;
            if (!row.existing) after << QStringLiteral("params.txt");
            after.sort();
            EXPECT_EQ(listing(folder), after);
        }
    }
}

// `read -o` onto something that is not a regular file writes it in place,
// whole, and never replaces it: a FIFO (also through a symbolic link),
// standard output by name, a device.
TEST_F(FileFaults, ReadWritesFifosAndDevicesInPlace) {
    const ChannelTable onController = sampleTable(kCode, 4);
    const QString simFile = path(QStringLiteral("controller.txt"));
    writeBytes(simFile, encoded(onController));
    const std::string fifo = path(QStringLiteral("out.fifo")).toStdString();
    const std::string link = path(QStringLiteral("to-fifo")).toStdString();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    ASSERT_EQ(::symlink(fifo.c_str(), link.c_str()), 0);
    SimHarness sim({"--no-pacing", "--load", simFile.toStdString()});
    auto read = [&](const std::string& target) {
        return ctl({"--port", q(sim.port()), "read", "-o", q(target)}, kReadBound);
    };

    for (const std::string& target : {fifo, link}) {
        SCOPED_TRACE(target);
        FifoReader reader(fifo);
        expectSuccess(read(target));
        EXPECT_EQ(reader.all(), encoded(onController).toStdString());
        EXPECT_EQ(fileType(fifo), S_IFIFO);
        EXPECT_EQ(fileType(link, false), S_IFLNK);
    }
    {
        SCOPED_TRACE("/dev/stdout");
        const CtlRun r = read("/dev/stdout");
        expectSuccess(r);
        EXPECT_EQ(r.out, encoded(onController));
    }
    {
        // Read back as still the device: as root, a rename over it would
        // have made it a regular file.
        SCOPED_TRACE("/dev/null");
        ASSERT_EQ(fileType("/dev/null"), S_IFCHR);
        expectSuccess(read("/dev/null"));
        EXPECT_EQ(fileType("/dev/null"), S_IFCHR);
    }
    EXPECT_EQ(listing(dir_.path()), QStringList({"controller.txt", "out.fifo", "to-fifo"}));
}

// A FIFO that no program reads and a device that takes nothing fail the
// save at once, with one line saying so; neither is replaced.
TEST_F(FileFaults, ReadToAFifoNobodyReadsOrAFullDeviceFailsAtOnce) {
    const std::string fifo = path(QStringLiteral("out.fifo")).toStdString();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    struct Row {
        std::string target;
        std::string reason;
    };
    const Row rows[] = {
        {fifo, "no program is reading from the FIFO"},
        {"/dev/full", "No space left on device"},
    };
    SimHarness sim({"--no-pacing"});
    for (const Row& row : rows) {
        SCOPED_TRACE(row.target);
        const mode_t type = fileType(row.target);
        if (type == 0) continue;  // no /dev/full here
        const CtlRun r = ctl({"--port", q(sim.port()), "read", "-o", q(row.target)}, kReadBound);
        expectOneLineFailure(r, 1, {"could not save to " + row.target + ": " + row.reason});
        EXPECT_EQ(fileType(row.target), type);
    }
    EXPECT_EQ(listing(dir_.path()), QStringList({"out.fifo"}));
}

// A FIFO needs no writable directory: nothing is made beside it. A file in
// the same read-only directory is still refused before the controller is
// asked anything.
TEST_F(FileFaults, AFifoInADirectoryThatCannotBeWrittenIsWritten) {
    SmallTmpfs disk(64 * 1024);
    if (!disk.mounted()) GTEST_SKIP() << disk.whyNot();
    const std::string fifo = disk.file("out.fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    ASSERT_EQ(::mount("tmpfs", disk.path().c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0)
        << std::strerror(errno);
    const ChannelTable onController = sampleTable(kPps, 8);
    const QString simFile = path(QStringLiteral("controller.txt"));
    writeBytes(simFile, encoded(onController));
    SimHarness sim({"--no-pacing", "--load", simFile.toStdString()});
    {
        FifoReader reader(fifo);
        expectSuccess(
            ctl({"--port", q(sim.port()), "read", "--unit", "pps", "-o", q(fifo)}, kReadBound));
        EXPECT_EQ(reader.all(), encoded(onController).toStdString());
    }
    const QString file = q(disk.file("out.txt"));
    const CtlRun r = ctl({"--port", q(sim.port()), "read", "-o", file});
    expectOneLineFailure(r, 1, {"could not save to " + file.toStdString(), "is not writable"});
    EXPECT_EQ(listing(q(disk.path())), QStringList({"out.fifo"}));
}

// Output that cannot be written to standard output is a failure, never a
// silent success, whatever the command.
class LostOutput : public FileFaults {
protected:
    struct Row {
        std::string name;
        QStringList args;
        std::chrono::milliseconds bound;
    };

    // Every command that prints on standard output, each with something to print.
    std::vector<Row> rows() {
        const QString a = path(QStringLiteral("a.txt"));
        const QString b = path(QStringLiteral("b.txt"));
        writeBytes(a, validCod());
        writeBytes(b, withCell(kCode, F::Rate, 3, "7F"));
        std::vector<Row> out = {
            {"show", {"show", a}, kFailBound},
            {"diff of two different files", {"diff", a, b}, kFailBound},
            {"read to standard output", {"--port", q(sim_.port()), "read", "-o", "-"}, kReadBound},
            {"help", {"--help"}, kFailBound},
            {"version", {"--version"}, kFailBound},
        };
        // Without a serial port `ports` prints nothing, and so loses nothing.
        if (!ctl({"ports"}).out.isEmpty()) out.push_back({"ports", {"ports"}, kFailBound});
        return out;
    }

    SimHarness sim_{{"--no-pacing"}};
};

TEST_F(LostOutput, AFullStandardOutputIsAFailure) {
    if (!QFile::exists(QStringLiteral("/dev/full"))) GTEST_SKIP() << "no /dev/full here";
    for (const Row& row : rows()) {
        SCOPED_TRACE(row.name);
        const CtlRun r = runCtl(row.args, row.bound, {}, QStringLiteral("/dev/full"));
        expectOneLineFailure(r, 1,
                             {"could not write to standard output", "No space left on device"});
    }
}

// ">&-": the output goes nowhere, and nothing opened later takes its place.
TEST_F(LostOutput, AClosedStandardOutputIsAFailure) {
    for (const Row& row : rows()) {
        SCOPED_TRACE(row.name);
        const CtlRun r = ctlWithStdoutClosed(row.args, row.bound);
        expectOneLineFailure(r, 1, {"could not write to standard output"});
    }
}
