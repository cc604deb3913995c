// The folder of a file fault test and the valid parameter files its faults
// start from, for the fault matrix's file tests.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QByteArray>
#include <QFileInfo>
#include <QString>
#include <QTemporaryDir>
#include <string>
#include <vector>

#include "FaultRun.h"
#include "SimHarness.h"

namespace qx84r::test {

inline constexpr SpeedUnit kCode = SpeedUnit::Code;
inline constexpr SpeedUnit kPps = SpeedUnit::Pps;

inline QByteArray validCod() {
    return encoded(sampleTable(kCode));
}
inline QByteArray validPpm() {
    return encoded(sampleTable(kPps));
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

}  // namespace qx84r::test
