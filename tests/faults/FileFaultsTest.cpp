// File faults through the built qx84rctl: parameter files that are broken,
// huge, unreadable or not files at all, and cells that cannot go to the
// controller. Nothing invalid may reach the controller.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFileInfo>
#include <QTemporaryDir>

#include "FaultRun.h"
#include "FileFaultsFixture.h"
#include "SimHarness.h"
#include "SpecialFiles.h"
#include "io/ParameterFileIO.h"

using namespace qx84r;
using namespace qx84r::test;
using F = ParameterField;

namespace {

// A valid COD file with one byte of a cell (at `index` within it) replaced.
QByteArray codWithByte(F field, int channel, int index, char byte) {
    QByteArray bytes = validCod();
    bytes[cellOffset(kCode, field, channel) + index] = byte;
    return bytes;
}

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
