// File faults through the built qx84rctl: parameter files that are broken,
// huge, unreadable or not files at all, cells that cannot go to the
// controller, output targets that cannot be written or are not regular
// files, a disk that fills up, and a standard output that cannot take the
// text. Nothing invalid may reach the controller.
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFileInfo>
#include <QTemporaryDir>

#include "FaultRun.h"
#include "SimHarness.h"
#include "SmallTmpfs.h"
#include "SpecialFiles.h"
#include "io/ParameterFileIO.h"

using namespace qx84r;
using namespace qx84r::test;
using F = ParameterField;

namespace {

constexpr SpeedUnit kCode = SpeedUnit::Code;
constexpr SpeedUnit kPps = SpeedUnit::Pps;

QByteArray validCod() {
    return encoded(sampleTable(kCode));
}
QByteArray validPpm() {
    return encoded(sampleTable(kPps));
}

// A valid COD file with one byte of a cell (at `index` within it) replaced.
QByteArray codWithByte(F field, int channel, int index, char byte) {
    QByteArray bytes = validCod();
    bytes[cellOffset(kCode, field, channel) + index] = byte;
    return bytes;
}

class FileFaults : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir_.isValid()); }

    QString path(const QString& name) const { return dir_.filePath(name); }

    // `show` and `write` both refuse `file` with exit 2 and one line naming it
    // and mentioning `mentions`; the write sends nothing and the file stays
    // as it was.
    // `unprivileged`: as root, run the tool as "nobody" (see ctlUnprivileged).
    void expectRefusedByShowAndWrite(const QString& file, std::vector<std::string> mentions,
                                     bool unprivileged = false) {
        auto run = [&](const QStringList& args) {
            return unprivileged ? ctlUnprivileged(args) : ctl(args);
        };
        mentions.push_back(file.toStdString());
        // Devices and huge files are not read back here.
        const QFileInfo info(file);
        const bool compare = info.isFile() && info.size() < 65536;
        const QByteArray before = compare ? fileBytes(file) : QByteArray();
        {
            SCOPED_TRACE("show");
            const CtlRun r = run({"show", file});
            expectOneLineFailure(r, 2, mentions);
            EXPECT_TRUE(r.out.isEmpty()) << r.out.toStdString();
        }
        {
            SCOPED_TRACE("write");
            SimHarness sim;
            if (unprivileged) ::chmod(sim.port().c_str(), 0666);
            const CtlRun r = run({"--port", q(sim.port()), "write", file});
            expectOneLineFailure(r, 2, mentions);
            EXPECT_TRUE(r.out.isEmpty()) << r.out.toStdString();
            const auto sent = sim.receivedBeforeMark(10s);
            ASSERT_TRUE(sent);
            EXPECT_EQ(*sent, std::vector<std::string>{});
        }
        if (compare) {
            EXPECT_EQ(fileBytes(file), before);
        }
    }

    QTemporaryDir dir_;
};

}  // namespace

// Files that are not a parameter file: refused whole, naming the file and
// saying what is wrong with it.
TEST_F(FileFaults, BrokenFilesAreRefusedByShowAndWrite) {
    QByteArray binary;
    for (int i = 0; i < 691; ++i) binary += static_cast<char>((i * 37 + 1) % 256);
    QByteArray longer = validCod();
    longer.insert(691, 'X');
    QByteArray shorter = validPpm();
    shorter.remove(500, 1);
    QByteArray loneCr = validCod();
    loneCr[cellOffset(kCode, F::Jog, 2)] = '\r';  // a line end: the rest moves up by one
    QByteArray crLfInside = validPpm();
    crLfInside.insert(cellOffset(SpeedUnit::Pps, F::Hspd, 0), "\r\n");
    QByteArray crBeforeTheEnd = validCod();
    crBeforeTheEnd.insert(691, '\r');
    const QByteArray bom = "\xEF\xBB\xBF";
    QByteArray bomAfterHeader = validCod();
    bomAfterHeader.insert(3, bom);

    struct Row {
        const char* name;
        QByteArray bytes;
        std::vector<std::string> mentions;
    };
    const Row rows[] = {
        {"empty file", "", {"the file is empty"}},
        {"header only", "COD\r\n", {"expected 691 characters", "found 3"}},
        {"PPM header only", "PPM", {"expected 883 characters", "found 3"}},
        {"truncated", validCod().left(600), {"expected 691 characters", "found 600"}},
        {"one character too long", longer, {"expected 691 characters", "found 692"}},
        {"one character too short, PPM", shorter, {"expected 883 characters", "found 882"}},
        {"lower-case header", "cod" + validCod().mid(3), {"unknown header \"cod\""}},
        {"PPS instead of PPM", "PPS" + validPpm().mid(3), {"unknown header \"PPS\""}},
        {"byte-order mark before a lower-case header",
         bom + "cod" + validCod().mid(3),
         {"unknown header \"cod\""}},
        {"two byte-order marks", bom + bom + validCod(), {"unknown header \"???\""}},
        {"byte-order mark after the header",
         bomAfterHeader,
         {"expected 691 characters", "found 694"}},
        {"byte-order mark inside a cell",
         withCell(kCode, F::Backlash, 4, bom + "12"),
         {"CH4 Backlash", "non-ASCII byte (0xEF)"}},
        {"binary bytes", binary, {"unknown header \"?&K\""}},
        {"a NUL inside a cell",
         codWithByte(F::Position, 0, 4, '\0'),
         {"CH0 Position", "control character (0x00)", "at character 8 "}},
        {"a lone LF inside a cell",
         codWithByte(F::Rate, 5, 1, '\n'),
         {"CH5 Rate", "control character (0x0A)"}},
        {"a lone CR inside a cell",
         loneCr,
         {"damaged: a line end (CR) at character " +
          std::to_string(cellOffset(kCode, F::Jog, 2) + 1) + " of the line"}},
        {"a CR LF between two cells",
         crLfInside,
         {"damaged: a line end (CR LF) at character " +
          std::to_string(cellOffset(SpeedUnit::Pps, F::Hspd, 0) + 1) + " of the line"}},
        {"a CR before the CR LF", crBeforeTheEnd, {"damaged: a line end (CR) at character 692"}},
        {"two LFs at the end",
         validCod().chopped(2) + "\n\n",
         {"expected 691 characters", "found 693"}},
        {"an LF after the CR LF",
         validCod() + "\n",
         {"damaged: a line end (CR LF) at character 692 of the line"}},
        {"a non-ASCII byte",
         codWithByte(F::Backlash, 10, 2, '\xE9'),
         {"CHA Backlash", "non-ASCII byte (0xE9)"}},
    };
    int n = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const QString file = path(QStringLiteral("broken%1.txt").arg(n++));
        writeBytes(file, row.bytes);
        expectRefusedByShowAndWrite(file, row.mentions);
    }
}

// A parameter file that went through another system: its line ended by LF
// or CR alone (an editor on Linux, a tool that converts line ends), or a
// UTF-8 byte-order mark before the header. It is the same file: `show`
// prints the same table and `diff` finds nothing against the original.
TEST_F(FileFaults, OtherLineEndsAndAByteOrderMarkLoadAsTheSameFile) {
    const QByteArray bom = "\xEF\xBB\xBF";
    struct Source {
        const char* unit;
        QByteArray bytes;
    };
    const Source sources[] = {{"COD", validCod()}, {"PPM", validPpm()}};
    for (const Source& source : sources) {
        const QString original = path(QStringLiteral("original-%1.txt").arg(source.unit));
        writeBytes(original, source.bytes);
        const CtlRun shown = ctl({"show", original});
        expectSuccess(shown);
        ASSERT_FALSE(shown.out.isEmpty());

        const QByteArray line = source.bytes.chopped(2);
        struct Row {
            const char* name;
            QByteArray bytes;
        };
        const Row rows[] = {
            {"LF-only line end", line + "\n"},
            {"CR-only line end", line + "\r"},
            {"no line end", line},
            {"byte-order mark, CR LF", bom + source.bytes},
            {"byte-order mark, LF", bom + line + "\n"},
        };
        int n = 0;
        for (const Row& row : rows) {
            SCOPED_TRACE(std::string(source.unit) + ", " + row.name);
            const QString file = path(QStringLiteral("other-%1-%2.txt").arg(source.unit).arg(n++));
            writeBytes(file, row.bytes);
            const CtlRun r = ctl({"show", file});
            expectSuccess(r);
            EXPECT_EQ(r.out, shown.out);
            const CtlRun d = ctl({"diff", original, file});
            expectSuccess(d);
            EXPECT_TRUE(d.out.isEmpty()) << d.out.toStdString();
            EXPECT_EQ(fileBytes(file), row.bytes) << "loading changed the file";
        }
    }
}

// Files that are not what they claim to be in size or kind, or cannot be
// opened. A huge or endless file is refused without being read whole (an
// endless one would otherwise never end).
TEST_F(FileFaults, FilesThatCannotBeReadAsAParameterFileAreRefused) {
    const QString huge = path(QStringLiteral("huge.txt"));
    {
        QFile f(huge);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(validCod());
        ASSERT_TRUE(f.resize(100LL * 1024 * 1024));  // sparse: quick to make
    }
    // A serial line never ends: read as a file it would be waited on for ever.
    SimHarness sim;
    const QString port = QString::fromStdString(sim.port());
    const QString link = path(QStringLiteral("port-link.txt"));
    ASSERT_TRUE(QFile::link(port, link));
    struct Row {
        const char* name;
        QString file;
        std::vector<std::string> mentions;
    };
    const Row rows[] = {
        {"100 MB file", huge, {"larger than 64 KiB"}},
        {"an endless device", QStringLiteral("/dev/zero"), {"larger than 64 KiB"}},
        {"a pseudo-terminal", port, {"is a terminal or serial port, not a parameter file"}},
        {"a link to a pseudo-terminal",
         link,
         {"port-link.txt is a terminal or serial port, not a parameter file"}},
        {"missing directory",
         path(QStringLiteral("no-such-dir/params.txt")),
         {"could not open", "No such file or directory"}},
        {"a directory instead of a file", dir_.path(), {"is a directory"}},
        {"the file's directory is a file",
         huge + QStringLiteral("/params.txt"),
         {"could not open"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        expectRefusedByShowAndWrite(row.file, row.mentions);
    }
}

TEST_F(FileFaults, AnUnreadableFileIsRefused) {
    if (!canRunUnprivileged())
        GTEST_SKIP() << "running as root, and the user nobody cannot run "
                     << ctlPath().toStdString() << " to see permissions apply";
    openToOthers(dir_.path(), true);  // as root the tool runs as "nobody"
    const QString file = path(QStringLiteral("locked.txt"));
    writeBytes(file, validCod());
    ASSERT_EQ(::chmod(file.toLocal8Bit().constData(), 0), 0);
    expectRefusedByShowAndWrite(file, {"could not open", "Permission denied"}, true);
}

// Cells that cannot go to the controller: `write` refuses the whole file with
// exit 2 and one line that names the cell, and sends nothing.
TEST_F(FileFaults, WriteRefusesCellsItCannotSendAndNamesThem) {
    struct Row {
        const char* name;
        QByteArray bytes;
        std::vector<std::string> mentions;
    };
    const Row rows[] = {
        {"letters in a position",
         withCell(kCode, F::Position, 3, "+00ab123"),
         {"CH3 Position: \"+00ab123\" is not a whole number", "nothing was sent"}},
        {"fractional position",
         withCell(kPps, F::ForwardDgls, 7, "+1234.50"),
         {"CH7 Forward DGLS: \"+1234.50\" is not a whole number", "nothing was sent"}},
        {"one beyond 24 bits upwards",
         withCell(kCode, F::BackwardDgls, 15, "+8388608"),
         {"CHF Backward DGSL: +8388608 is outside -8388608..+8388607", "nothing was sent"}},
        {"one beyond 24 bits downwards",
         withCell(kPps, F::Position, 0, "-8388609"),
         {"CH0 Position: -8388609 is outside -8388608..+8388607", "nothing was sent"}},
        {"far beyond 24 bits",
         withCell(kCode, F::ForwardDgls, 9, "99999999"),
         {"CH9 Forward DGLS: 99999999 is outside", "nothing was sent"}},
        {"an empty cell shifted in (spaces)",
         withCell(kCode, F::Position, 2, "        "),
         {"CH2 Position: \"        \" is not a whole number", "nothing was sent"}},
        {"a cell shifted by one (sign last)",
         withCell(kCode, F::ForwardDgls, 1, "0001234+"),
         {"CH1 Forward DGLS: \"0001234+\" is not a whole number", "nothing was sent"}},
        {"a space inside the number",
         withCell(kPps, F::BackwardDgls, 12, "+000 123"),
         {"CHC Backward DGSL: \"+000 123\" is not a whole number", "nothing was sent"}},
        // One-byte cells hold two hex digits and nothing else.
        {"letters in a one-byte cell",
         withCell(kCode, F::Rate, 2, "ZZ"),
         {"CH2 Rate: \"ZZ\" is not two hex digits", "nothing was sent"}},
        {"not quite hex",
         withCell(kPps, F::Jog, 11, "G1"),
         {"CHB Jog: \"G1\" is not two hex digits", "nothing was sent"}},
        {"a space in a Code speed",
         withCell(kCode, F::Lspd, 0, " 1"),
         {"CH0 LSPD: \" 1\" is not two hex digits", "nothing was sent"}},
        {"a control character",
         withCell(kCode, F::Position, 4, "+000\t123"),
         {"CH4 Position", "control character (0x09)"}},
        {"a control character in a one-byte cell",
         withCell(kCode, F::Lmsw, 6,
                  "\x1B"
                  "A"),
         {"CH6 LMSW", "control character (0x1B)"}},
        {"a non-ASCII character",
         withCell(kPps, F::Hspd, 9,
                  "00\xB5"
                  "000"),
         {"CH9 HSPD", "non-ASCII byte (0xB5)"}},
        // Channel 0's HSPD cell can only have the other unit's width together
        // with every speed cell: the line length gives it away first.
        {"PPM header on Code-width speeds",
         "PPM" + validCod().mid(3),
         {"expected 883 characters for a PPM file, found 691"}},
        {"COD header on PPS-width speeds",
         "COD" + validPpm().mid(3),
         {"expected 691 characters for a COD file, found 883"}},
    };
    int n = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const QString file = path(QStringLiteral("cells%1.txt").arg(n++));
        writeBytes(file, row.bytes);
        SimHarness sim;
        const CtlRun r = ctl({"--port", q(sim.port()), "write", file});
        std::vector<std::string> mentions = row.mentions;
        mentions.push_back(file.toStdString());
        expectOneLineFailure(r, 2, mentions);
        EXPECT_TRUE(r.out.isEmpty());
        const auto sent = sim.receivedBeforeMark(10s);
        ASSERT_TRUE(sent);
        EXPECT_EQ(*sent, std::vector<std::string>{});
    }
}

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
