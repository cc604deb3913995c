// Shared pieces of the fault matrix: running the built qx84rctl with a bound,
// the checks every failing row makes, and parameter files to start from.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStringList>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include "CtlRun.h"
#include "WholeFile.h"
#include "files/ParameterFile.h"
#include "table/ChannelTable.h"

// Directory listings and paths read as text in failure messages.
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

namespace qx84r::test {

using namespace std::chrono_literals;

// Long enough for a machine under load, short enough to call a hang a hang.
inline constexpr std::chrono::milliseconds kFailBound = 20s;
// A whole read with faults that slow it down (split replies) but do not stop it.
inline constexpr std::chrono::milliseconds kReadBound = 60s;

// As ctl() (CtlRun.h), with standard output closed (as ">&-" leaves it) instead of a pipe.
inline CtlRun ctlWithStdoutClosed(const QStringList& args,
                                  std::chrono::milliseconds bound = kFailBound) {
    return runCtl(args, bound, {}, {}, false, [] { ::close(STDOUT_FILENO); });
}

// As ctl(), but as an unprivileged user when the tests run as root, so that
// permissions apply. Whatever it must reach has to be open to others.
// Tests that use it skip themselves unless canRunUnprivileged().
inline CtlRun ctlUnprivileged(const QStringList& args) {
    return runCtl(args, kFailBound, {}, {}, true);
}

// Opens a file or folder of the test to every user (for ctlUnprivileged).
inline void openToOthers(const QString& path, bool directory) {
    ASSERT_EQ(::chmod(path.toLocal8Bit().constData(), directory ? 0755 : 0644), 0)
        << path.toStdString();
}

// What every refused or failed run must show: it ended on its own, without a
// signal, with `code` and exactly one line on stderr that starts with the
// program's name and mentions every one of `mentions`.
inline void expectOneLineFailure(const CtlRun& r, int code,
                                 const std::vector<std::string>& mentions) {
    ASSERT_TRUE(r.finished) << "qx84rctl did not finish within the bound (a hang)";
    ASSERT_FALSE(r.crashed) << "qx84rctl ended on a signal";
    EXPECT_EQ(r.exitCode, code) << r.err.toStdString();
    ASSERT_EQ(r.errLines().size(), 1) << "stderr: " << r.err.toStdString();
    EXPECT_TRUE(r.err.startsWith("qx84rctl: ")) << r.err.toStdString();
    for (const std::string& m : mentions)
        EXPECT_TRUE(r.err.contains(QByteArray::fromStdString(m)))
            << "message lacks \"" << m << "\": " << r.err.toStdString();
}

inline void expectSuccess(const CtlRun& r) {
    ASSERT_TRUE(r.finished) << "qx84rctl did not finish within the bound (a hang)";
    ASSERT_FALSE(r.crashed) << "qx84rctl ended on a signal";
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.err.isEmpty()) << r.err.toStdString();
}

inline void writeBytes(const QString& file, const QByteArray& bytes) {
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << file.toStdString();
    ASSERT_EQ(f.write(bytes), bytes.size());
}

// Every entry of a directory, hidden ones included: a leftover temporary file
// shows up here.
inline QStringList listing(const QString& dir) {
    return QDir(dir).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

inline QByteArray encoded(const ChannelTable& t) {
    return QByteArray::fromStdString(ParameterFile::encode(t));
}

// Where a cell starts in a parameter file's bytes (0-based, header included).
inline qsizetype cellOffset(SpeedUnit unit, ParameterField field, int channel) {
    qsizetype at = 3;
    for (ParameterField f : kAllFields) {
        const int width = nominalWidth(f, unit);
        if (f == field) return at + channel * width;
        at += kChannelCount * width;
    }
    return -1;
}

// A valid file of `unit` with the bytes of one cell replaced by `text`
// (same length keeps the other fields where they were).
inline QByteArray withCell(SpeedUnit unit, ParameterField field, int channel,
                           const QByteArray& text) {
    QByteArray bytes = encoded(sampleTable(unit));
    bytes.replace(cellOffset(unit, field, channel), nominalWidth(field, unit), text);
    return bytes;
}

}  // namespace qx84r::test
