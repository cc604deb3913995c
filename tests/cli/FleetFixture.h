// The folder of a fleet test: the inventory, the golden files, a folder for
// backups and a simulator per controller, for the CLI tests of check,
// backup --inventory and their metrics.
#pragma once

#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "CtlRun.h"
#include "SimHarness.h"
#include "WholeFile.h"
#include "io/ParameterFileIO.h"
#include "table/ChannelTable.h"

namespace qx84r::test {

// The lines by the controller's name (the first word).
inline std::map<std::string, std::string> byName(const QByteArray& out) {
    std::map<std::string, std::string> lines;
    for (const std::string& line : outLines(out)) lines[line.substr(0, line.find(' '))] = line;
    return lines;
}

class Fleet : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(work_.isValid());
        ASSERT_TRUE(QDir(work_.path()).mkpath(QStringLiteral("golden")));
        ASSERT_TRUE(QDir(work_.path()).mkpath(QStringLiteral("out")));
    }

    std::string path(const std::string& name) const {
        return work_.filePath(q(name)).toStdString();
    }
    QString inventory() const { return work_.filePath(QStringLiteral("controllers.toml")); }
    QString outDir() const { return work_.filePath(QStringLiteral("out")); }

    void write(const std::string& name, const std::string& text) const {
        QFile f(q(path(name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text.data(), static_cast<qint64>(text.size()));
    }
    void writeInventory(const std::string& text) const { write("controllers.toml", text); }
    std::string read(const std::string& name) const {
        return qx84r::test::readWholeFile(path(name)).value_or(std::string());
    }

    // A simulator holding `t`.
    std::unique_ptr<SimHarness> simulator(const std::string& name, const ChannelTable& t,
                                          std::vector<std::string> extra = {"--no-pacing"}) {
        const std::string file = path(name + "-held.txt");
        ParameterFileIO::save(file, t);
        extra.insert(extra.end(), {"--load", file});
        return std::make_unique<SimHarness>(extra);
    }

    QTemporaryDir work_;
};

}  // namespace qx84r::test
