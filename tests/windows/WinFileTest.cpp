// Saving on Windows where the names and the other programs of Windows get
// in the way: NUL and CON written in place, the other names Windows keeps
// for devices refused before anything is made, and a file that another
// program holds open told as in use (the window's Save and every save).
// Run under Wine by tools/windows/run-tests.sh; plain files in a folder of
// their own.
#include <gtest/gtest.h>
#include <windows.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QTemporaryDir>
#include <string>

#include "SampleTable.h"
#include "WholeFile.h"
#include "app/FileActions.h"
#include "io/FileInUse.h"
#include "io/OutputPath.h"
#include "io/ParameterFileIO.h"

using namespace qx84r;

namespace {

// Holds `path` open as an editor that shares nothing does, while it lives.
class HeldOpen {
public:
    HeldOpen(const QString& path, DWORD share)
        : handle_(
              CreateFileW(reinterpret_cast<const wchar_t*>(QDir::toNativeSeparators(path).utf16()),
                          GENERIC_READ | GENERIC_WRITE, share, nullptr, OPEN_EXISTING,
                          FILE_ATTRIBUTE_NORMAL, nullptr)) {}
    ~HeldOpen() {
        if (ok()) CloseHandle(handle_);
    }
    HeldOpen(const HeldOpen&) = delete;
    HeldOpen& operator=(const HeldOpen&) = delete;
    bool ok() const { return handle_ != INVALID_HANDLE_VALUE; }

private:
    HANDLE handle_;
};

// NUL in any case and folder is the device, written in place: the save
// succeeds and leaves no file; the other device names are refused before
// anything is made.
TEST(WinDeviceNames, NulIsWrittenInPlaceAndTheOtherDeviceNamesAreRefused) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const char* name : {"NUL", "nul", "Nul.", "NUL:"}) {
        SCOPED_TRACE(name);
        const std::string path = QDir::toNativeSeparators(dir.filePath(name)).toStdString();
        EXPECT_EQ(OutputPath::kindOf(path), OutputPath::Kind::Direct);
        EXPECT_EQ(OutputPath::kindOf(name), OutputPath::Kind::Direct);
        EXPECT_EQ(OutputPath::save(path, "COD+0000001"), "");
        EXPECT_EQ(OutputPath::save(name, "COD+0000001"), "");
    }
    for (const char* name :
         {"nul.txt", "CON.txt", "aux", "PRN", "com1", "COM9.txt", "lpt1", "Lpt3.tar.gz", "com1:"}) {
        SCOPED_TRACE(name);
        const std::string path = QDir::toNativeSeparators(dir.filePath(name)).toStdString();
        EXPECT_EQ(OutputPath::kindOf(path), OutputPath::Kind::Reserved);
        const std::string why = OutputPath::save(path, "COD+0000001");
        EXPECT_NE(why.find("Windows keeps this name for a device"), std::string::npos) << why;
    }
    for (const char* name : {"console.txt", "com10", "a.nul", "nul-1.txt"}) {
        SCOPED_TRACE(name);
        const std::string path = QDir::toNativeSeparators(dir.filePath(name)).toStdString();
        EXPECT_NE(OutputPath::kindOf(path), OutputPath::Kind::Reserved);
        EXPECT_EQ(OutputPath::save(path, "COD"), "");
        EXPECT_TRUE(QFileInfo(dir.filePath(name)).isFile());
    }
    // Nothing but the files of the last loop was made in the folder.
    QStringList made = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System);
    made.sort(Qt::CaseInsensitive);
    EXPECT_EQ(made, (QStringList{"a.nul", "com10", "console.txt", "nul-1.txt"}));
}

// A file held open by another program without letting it be deleted cannot
// be replaced: every save says it is in use, before it tries, and the file
// stays as it was. One shared for deletion too is replaced as usual.
TEST(WinFileInUse, AFileHeldOpenIsToldAsInUse) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("held.txt"));
    const ChannelTable old = test::sampleTable(SpeedUnit::Code, 1);
    const ChannelTable now = test::sampleTable(SpeedUnit::Code, 2);
    ParameterFileIO::save(path.toStdString(), old);
    const QByteArray before = QByteArray::fromStdString(
        qx84r::test::readWholeFile(path.toStdString()).value_or("(unreadable)"));
    struct Case {
        const char* name;
        DWORD share;
        bool inUse;
    };
    const Case cases[] = {
        {"shares nothing", 0, true},
        {"shares reading", FILE_SHARE_READ, true},
        {"shares reading and writing", FILE_SHARE_READ | FILE_SHARE_WRITE, true},
        {"shares everything", FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string native = QDir::toNativeSeparators(path).toStdString();
        {
            HeldOpen held(path, c.share);
            ASSERT_TRUE(held.ok());
            const std::string why = inUseBy(native);
            EXPECT_EQ(!why.empty(), c.inUse) << why;
            if (c.inUse) {
                EXPECT_EQ(why.rfind("it is in use by ", 0), 0u) << why;
                EXPECT_EQ(OutputPath::save(native, "COD"), why);
                // The window's Save: no question, the file as it was.
                bool asked = false;
                const FileActions::Result r = FileActions::save(
                    dir.path(), QStringLiteral("held.txt"), now, [&](const QString&) {
                        asked = true;
                        return true;
                    });
                EXPECT_FALSE(asked);
                EXPECT_TRUE(r.status.startsWith(QStringLiteral("Not saved; ")))
                    << r.status.toStdString();
                EXPECT_TRUE(r.status.contains(QString::fromStdString(why)))
                    << r.status.toStdString();
                EXPECT_TRUE(
                    r.status.endsWith(QStringLiteral("Close it there and press Save again")))
                    << r.status.toStdString();
                EXPECT_FALSE(r.status.contains(QStringLiteral("not a parameter file")));
                EXPECT_TRUE(r.logged.isEmpty());
            }
        }
        if (c.inUse) {
            EXPECT_EQ(QByteArray::fromStdString(
                          qx84r::test::readWholeFile(path.toStdString()).value_or("(unreadable)")),
                      before);
        }
    }
    // Once it is let go, Save replaces it.
    const FileActions::Result r =
        FileActions::save(dir.path(), QStringLiteral("held.txt"), now, {});
    EXPECT_TRUE(r.status.isEmpty()) << r.status.toStdString();
    EXPECT_NE(QByteArray::fromStdString(
                  qx84r::test::readWholeFile(path.toStdString()).value_or("(unreadable)")),
              before);
    EXPECT_EQ(inUseBy(QDir::toNativeSeparators(path).toStdString()), "");
}

// The window's Save of a name Windows keeps for a device makes nothing.
TEST(WinFileInUse, TheWindowsSaveRefusesADeviceName) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const char* name : {"con.txt", "AUX", "com2.old"}) {
        SCOPED_TRACE(name);
        const FileActions::Result r = FileActions::save(dir.path(), QString::fromLatin1(name),
                                                        test::sampleTable(SpeedUnit::Code, 3), {});
        EXPECT_TRUE(r.status.contains(QStringLiteral("Windows keeps this name for a device")))
            << r.status.toStdString();
        EXPECT_TRUE(r.logged.isEmpty());
    }
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System).isEmpty());
}

}  // namespace
