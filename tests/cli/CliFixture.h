// The folder of a test that runs qx84rctl as a user runs it, with the
// parameter files it saves there: for the CLI tests of read, write, show,
// diff, apply and verify.
#pragma once

#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <string>

#include "files/ParameterFile.h"
#include "io/ParameterFileIO.h"
#include "table/ChannelTable.h"

namespace qx84r::test {

class Cli : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir_.isValid()); }

    std::string path(const char* name) const {
        return dir_.filePath(QString::fromLatin1(name)).toStdString();
    }
    QString qpath(const char* name) const { return dir_.filePath(QString::fromLatin1(name)); }

    std::string save(const char* name, const ChannelTable& t) const {
        ParameterFileIO::save(path(name), t);
        return path(name);
    }
    std::string saveRaw(const char* name, const QByteArray& bytes) const {
        QFile f(qpath(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path(name);
    }
    // The file a table would make, cell texts as they stand, also those that
    // no save would write.
    std::string saveUnchecked(const char* name, const ChannelTable& t) const {
        QByteArray bytes = t.speedUnit() == SpeedUnit::Code ? "COD" : "PPM";
        for (ParameterField f : kAllFields)
            for (int ch = 0; ch < kChannelCount; ++ch)
                bytes += QByteArray::fromStdString(t.cell(f, ch));
        return saveRaw(name, bytes + "\r\n");
    }
    static QByteArray encoded(const ChannelTable& t) {
        return QByteArray::fromStdString(ParameterFile::encode(t));
    }

    QTemporaryDir dir_;
};

}  // namespace qx84r::test
