// The folder of a test of check --fix, restore, approve and history
// --show/--diff: the journal (as CliJournal), the inventory, the golden
// files, the history and a simulator per controller. In a namespace of its
// own: its ctl() waits longer for each reply than CtlRun.h's.
#pragma once

#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "CtlRun.h"
#include "JournalFixture.h"
#include "SimHarness.h"
#include "io/ParameterFileIO.h"
#include "table/ChannelTable.h"

namespace qx84r::test::fleetfix {

using namespace std::chrono_literals;

// The commands that read wait longer for each reply than by default: a
// machine under load must not turn a slow reply into a failure here.
inline CtlRun ctl(QStringList args, const std::function<void(QProcess&)>& whileRunning = {}) {
    if (!args.isEmpty() && (args[0] == "check" || args[0] == "restore" || args[0] == "backup"))
        args << "--timeout"
             << "5000";
    return qx84r::test::runCtl(args, 90s, whileRunning);
}

// The write lines of the simulator's log, of tables in code (a read sends
// none): all of them, once the program that sent them has ended
// (SimHarness::receivedBeforeMark; its marks are no write lines).
inline std::vector<std::string> writeLines(const SimHarness& sim) {
    std::vector<std::string> out;
    const auto lines = sim.receivedBeforeMark(10s);
    EXPECT_TRUE(lines) << "the mark did not reach the simulator";
    for (const std::string& line : lines.value_or(std::vector<std::string>{}))
        if (line.rfind("S5", 0) == 0) out.push_back(line);
    return out;
}

class FleetFix : public qx84r::test::CliJournal {
protected:
    void SetUp() override {
        CliJournal::SetUp();
        ASSERT_TRUE(QDir(dir_.path()).mkpath(QStringLiteral("golden")));
    }

    QString path(const std::string& name) const { return dir_.filePath(q(name)); }
    QString inventory() const { return path("controllers.toml"); }
    QString history() const { return path("history"); }

    void write(const std::string& name, const std::string& text) const {
        QFile f(path(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text.data(), static_cast<qint64>(text.size()));
    }
    std::string read(const std::string& name) const {
        QFile f(path(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll().toStdString() : std::string();
    }

    // A simulator holding `t`.
    std::unique_ptr<SimHarness> simulator(const std::string& name, const ChannelTable& t,
                                          std::vector<std::string> extra = {}) {
        const std::string file = path(name + "-held.txt").toStdString();
        ParameterFileIO::save(file, t);
        extra.insert(extra.end(), {"--no-pacing", "--load", file});
        return std::make_unique<SimHarness>(extra);
    }

    // The journal's entries as nlohmann documents.
    std::vector<nlohmann::json> journal() const {
        std::vector<nlohmann::json> out;
        QFile f(journal_);
        if (!f.open(QIODevice::ReadOnly)) return out;
        for (const QByteArray& line : f.readAll().split('\n'))
            if (!line.isEmpty()) out.push_back(nlohmann::json::parse(line.toStdString()));
        return out;
    }
};

// The table with one cell changed.
inline ChannelTable with(ChannelTable t, ParameterField field, int channel,
                         const std::string& text) {
    t.setCell(field, channel, text);
    return t;
}

// A hex byte other than `text`.
inline std::string other(const std::string& text) {
    return text == "1F" ? "2E" : "1F";
}

}  // namespace qx84r::test::fleetfix
