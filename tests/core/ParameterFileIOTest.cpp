#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "files/ParameterFileIO.h"

using namespace qx84r;

namespace {
std::string readAll(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return "<unreadable>";
    return f.readAll().toStdString();
}
void writeAll(const QString& path, const std::string& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes.data(), static_cast<qint64>(bytes.size()));
}
ChannelTable codeTable() {
    ChannelTable t;
    for (ParameterField f : kAllFields)
        for (int ch = 0; ch < kChannelCount; ++ch)
            t.setCell(f, ch, std::string(static_cast<size_t>(nominalWidth(f, SpeedUnit::Code)), '1'));
    return t;
}
}  // namespace

class ParameterFileIOTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    std::string path(const char* name) { return dir.filePath(name).toStdString(); }
};

TEST_F(ParameterFileIOTest, SavesAndLoadsAndReplacesAnExistingFile) {
    const std::string p = path("a.txt");
    writeAll(QString::fromStdString(p), "old contents");
    ChannelTable t = codeTable();
    ParameterFileIO::save(p, t);
    EXPECT_EQ(readAll(QString::fromStdString(p)), ParameterFile::encode(t));
    EXPECT_EQ(ParameterFileIO::load(p), t);
}

TEST_F(ParameterFileIOTest, ARefusedSaveLeavesTheOldFileByteForByte) {
    const std::string p = path("keep.txt");
    writeAll(QString::fromStdString(p), "previous\r\n");
    ChannelTable cleared;
    cleared.clear();
    EXPECT_THROW(ParameterFileIO::save(p, cleared), ParameterFile::Error);
    EXPECT_EQ(readAll(QString::fromStdString(p)), "previous\r\n");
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
