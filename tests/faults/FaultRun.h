// Shared pieces of the fault matrix: running the built qx84rctl with a bound,
// the checks every failing row makes, and parameter files to start from.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStringList>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "files/ParameterFile.h"
#include "table/ChannelTable.h"

namespace qx84r::test {

using namespace std::chrono_literals;

// Long enough for a machine under load, short enough to call a hang a hang.
inline constexpr std::chrono::milliseconds kFailBound = 20s;
// A whole read with faults that slow it down (split replies) but do not stop it.
inline constexpr std::chrono::milliseconds kReadBound = 60s;

inline QString ctlPath() {
    if (const char* dir = std::getenv("QX84R_BIN_DIR"); dir != nullptr && *dir != '\0')
        return QString::fromLocal8Bit(dir) + QStringLiteral("/qx84rctl");
    return QStringLiteral(QX84RCTL_PATH);
}

inline QString q(const std::string& s) {
    return QString::fromStdString(s);
}

inline bool runningAsRoot() {
    return ::geteuid() == 0;
}

struct CtlRun {
    bool finished = false;
    bool crashed = false;
    int exitCode = -1;
    QByteArray out;
    QByteArray err;

    QList<QByteArray> errLines() const {
        QList<QByteArray> lines = err.split('\n');
        if (!lines.isEmpty() && lines.back().isEmpty()) lines.pop_back();
        return lines;
    }
};

// Runs qx84rctl to its end; a run still going after `bound` is killed and
// shows as finished == false. Standard output goes to `stdoutFile` when set.
inline CtlRun ctl(const QStringList& args, std::chrono::milliseconds bound = kFailBound,
                  const QString& stdoutFile = {}) {
    QProcess p;
    p.setProgram(ctlPath());
    p.setArguments(args);
    if (!stdoutFile.isEmpty()) p.setStandardOutputFile(stdoutFile);
    p.start();
    CtlRun r;
    if (!p.waitForStarted(10000)) {
        ADD_FAILURE() << "qx84rctl did not start: " << p.errorString().toStdString();
        return r;
    }
    r.finished = p.waitForFinished(static_cast<int>(bound.count()));
    if (!r.finished) {
        p.kill();
        p.waitForFinished(5000);
    }
    r.crashed = p.exitStatus() != QProcess::NormalExit;
    r.exitCode = r.crashed ? -1 : p.exitCode();
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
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

inline QByteArray contents(const QString& file) {
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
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

inline std::string signedText(long v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, v < 0 ? "-%07ld" : "+%07ld", v < 0 ? -v : v);
    return buf;
}

// A table as a complete read leaves it, every cell distinct.
inline ChannelTable sampleTable(SpeedUnit unit) {
    ChannelTable t;
    t.setSpeedUnit(unit);
    for (int ch = 0; ch < kChannelCount; ++ch) {
        t.setCell(ParameterField::Position, ch, signedText((ch % 2 ? -1 : 1) * (4321L + ch * 97)));
        t.setCell(ParameterField::ForwardDgls, ch, signedText(8388607L - ch * 1001));
        t.setCell(ParameterField::BackwardDgls, ch, signedText(-8388608L + ch * 999));
        for (int s = 0; s < 3; ++s) {
            char buf[8];
            if (unit == SpeedUnit::Code)
                std::snprintf(buf, sizeof buf, "%02X", (0x21 + ch + 0x40 * s) & 0xFF);
            else
                std::snprintf(buf, sizeof buf, "%06d", 1500 + ch * 10 + s);
            t.setCell(kAllFields[static_cast<size_t>(3 + s)], ch, buf);
        }
        for (int k = 0; k < 4; ++k) {
            char buf[4];
            std::snprintf(buf, sizeof buf, "%02X", (0x13 + ch * 5 + k * 0x30) & 0xFF);
            t.setCell(kAllFields[static_cast<size_t>(6 + k)], ch, buf);
        }
        char backlash[8];
        std::snprintf(backlash, sizeof backlash, "+%04d", 70 + ch);
        t.setCell(ParameterField::Backlash, ch, backlash);
    }
    return t;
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
