// The journal of writes in a temporary folder named by QX84R_JOURNAL, for
// the tests that run qx84rctl: parameter files beside it, its entries as
// JSON objects.
#pragma once

#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <QTemporaryDir>
#include <vector>

#include "io/ParameterFileIO.h"
#include "table/ChannelTable.h"

namespace qx84r::test {

// Points QX84R_JOURNAL at a file in a temporary folder for the length of one test and puts the old
// value back afterwards. Programs the test starts inherit the variable and write there, and
// entries() reads the same file back as JSON objects. Parameter files for those runs are saved in
// the same folder.
class CliJournal : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        saved_ = qgetenv("QX84R_JOURNAL");
        setJournal(dir_.filePath(QStringLiteral("journal.jsonl")));
    }
    void TearDown() override { qputenv("QX84R_JOURNAL", saved_); }

    // The path and the variable change together, so entries() reads where the next program writes.
    // A test may call this again to switch journals.
    void setJournal(const QString& path) {
        journal_ = path;
        qputenv("QX84R_JOURNAL", path.toLocal8Bit());
    }
    QString file(const char* name) const { return dir_.filePath(QString::fromLatin1(name)); }
    QString save(const char* name, const ChannelTable& t) const {
        ParameterFileIO::save(file(name).toStdString(), t);
        return file(name);
    }
    // The journal's entries; each line must be a JSON object.
    std::vector<QJsonObject> entries() const {
        std::vector<QJsonObject> out;
        QFile f(journal_);
        // A journal that was not made yet counts as one without entries.
        if (!f.open(QIODevice::ReadOnly)) return out;
        for (const QByteArray& line : f.readAll().split('\n')) {
            if (line.isEmpty()) continue;
            QJsonParseError error{};
            const QJsonDocument doc = QJsonDocument::fromJson(line, &error);
            EXPECT_EQ(error.error, QJsonParseError::NoError) << line.toStdString();
            // A line that does not parse fails the test but still adds an empty object, so the
            // number of entries matches the number of lines.
            out.push_back(doc.object());
        }
        return out;
    }
    static int commandsOf(const QJsonArray& cells) {
        int n = 0;
        for (const auto& c : cells) {
            const QString field = c.toObject().value(QStringLiteral("field")).toString();
            // Position and the two DGLS fields count as three commands a cell, the others as one:
            // a Position cell and a Rate cell make 4.
            n += field == QLatin1String("Position") || field == QLatin1String("ForwardDgls") ||
                         field == QLatin1String("BackwardDgls")
                     ? 3
                     : 1;
        }
        return n;
    }

    QTemporaryDir dir_;
    QByteArray saved_;
    QString journal_;
};

}  // namespace qx84r::test
