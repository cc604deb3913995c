// The journal of the window's writes: one entry for a Data Write and for
// Write Changes, with the cells sent, what was known of them before, and
// "done" and "confirmed" only where a read-back showed the value; a
// journal that cannot be written, and none at all. In process against the
// model, and over a pseudo-terminal to qx84r-sim. (The tests keep the class
// name TrafficTest they were written under.)
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>

#include "AppFixture.h"
#include "ModelRig.h"
#include "SpyTexts.h"
#include "TempDir.h"
#include "table/CellRule.h"
#include "transfer/Journal.h"

using namespace qx84r;
using namespace qx84r::test;

namespace {
using F = ParameterField;
using LinkState = AppController::LinkState;

// The journal's entries, one JSON object each.
QList<QJsonObject> entries(const QString& path) {
    QList<QJsonObject> out;
    const QByteArray bytes = fileBytes(path);
    for (const QByteArray& line : bytes.split('\n'))
        if (!line.isEmpty()) out << QJsonDocument::fromJson(line).object();
    return out;
}

// The journal of this test, in a folder of its own.
struct JournalHere {
    TempDir dir{"qx84r-journal"};
    QString path = QString::fromStdString(dir.file("journal.jsonl"));
    QByteArray saved = qgetenv("QX84R_JOURNAL");
    JournalHere() { qputenv("QX84R_JOURNAL", path.toLocal8Bit()); }
    ~JournalHere() { qputenv("QX84R_JOURNAL", saved); }
};
}  // namespace

class TrafficTest : public QObject {
    Q_OBJECT
private slots:
    void fullWriteAddsOneEntry_data();
    void fullWriteAddsOneEntry();
    void writeChangesAddsTheChangedCells();
    void cancelledWriteListsOnlyTheCellsSent();
    void journalTellsSentFromConfirmedOverTheTerminal_data();
    void journalTellsSentFromConfirmedOverTheTerminal();
    void journalThatCannotBeWrittenLeavesTheWrite();
    void noJournalAddsNothing();
};

void TrafficTest::fullWriteAddsOneEntry_data() {
    QTest::addColumn<bool>("readFirst");
    QTest::newRow("after a read: before holds the read") << true;
    QTest::newRow("nothing known: before is null") << false;
}

void TrafficTest::fullWriteAddsOneEntry() {
    QFETCH(bool, readFirst);
    JournalHere journal;
    Rig rig;
    const ChannelTable far = sampleTable(SpeedUnit::Code, 1);
    const ChannelTable mine = sampleTable(SpeedUnit::Code, 2);
    if (readFirst)
        rig.readFrom(far);
    else
        rig.open(QStringLiteral("/dev/ttyTEST"));
    rig.loadIntoGrid(mine);
    const std::vector<CellAt> order = fullWriteCells();
    std::vector<std::optional<std::string>> known;  // what the read brought, in write order
    for (const CellAt at : order)
        known.push_back(rig.controller.controllerHolds(at.field, at.channel));
    runToEnd(rig, [&] { rig.controller.requestWrite(); });
    QTRY_COMPARE_WITH_TIMEOUT(entries(journal.path).size(), 1, kModelBoundMs);

    const QJsonObject entry = entries(journal.path).first();
    QCOMPARE(entry[QLatin1String("program")].toString(), QStringLiteral("qx84r"));
    QVERIFY(!entry[QLatin1String("version")].toString().isEmpty());
    QCOMPARE(entry[QLatin1String("port")].toString(),
             readFirst ? QStringLiteral("model") : QStringLiteral("/dev/ttyTEST"));
    QCOMPARE(entry[QLatin1String("unit")].toString(), QStringLiteral("Code"));
    QCOMPARE(entry[QLatin1String("kind")].toString(), QStringLiteral("full"));
    // A Data Write reads nothing back: every command went out, no more is known.
    QCOMPARE(entry[QLatin1String("outcome")].toString(), QStringLiteral("sent"));
    QCOMPARE(entry[QLatin1String("sent")].toInt(), 272);
    QCOMPARE(entry[QLatin1String("total")].toInt(), 272);
    const QJsonArray cells = entry[QLatin1String("cells")].toArray();
    QCOMPARE(cells.size(), kCellCount);
    // Every cell once, each with what was written and what was known before.
    for (int i = 0; i < kCellCount; ++i) {
        const QJsonObject cell = cells[i].toObject();
        const CellAt at = order[static_cast<size_t>(i)];
        QCOMPARE(cell[QLatin1String("channel")].toInt(), at.channel);
        QCOMPARE(cell[QLatin1String("after")].toString(),
                 QString::fromStdString(
                     canonicalCell(at.field, SpeedUnit::Code, mine.cell(at.field, at.channel))));
        const std::optional<std::string>& held = known[static_cast<size_t>(i)];
        QCOMPARE(held.has_value(), readFirst);
        if (held)
            QCOMPARE(cell[QLatin1String("before")].toString(), QString::fromStdString(*held));
        else
            QVERIFY(cell[QLatin1String("before")].isNull());
        QVERIFY(!cell.contains(QLatin1String("partial")) ||
                !cell[QLatin1String("partial")].toBool());
        QCOMPARE(cell[QLatin1String("check")].toString(), QStringLiteral("sent"));
    }
    // No word of the journal: every sentence of the window names it as "the
    // journal" or "the journal's" (a bare "journal" may be the folder's name).
    QCOMPARE(countContaining(rig.controller.messages(), QStringLiteral("the journal")), 0);
}

void TrafficTest::writeChangesAddsTheChangedCells() {
    JournalHere journal;
    Rig rig;
    const ChannelTable far = sampleTable(SpeedUnit::Code, 4);
    rig.readFrom(far);
    rig.controller.editCell(F::Rate, 1, QStringLiteral("11"));
    rig.controller.editCell(F::Position, 0, QStringLiteral("-1"));
    runToEnd(rig, [&] { rig.controller.requestWriteChanges(); });
    QTRY_COMPARE_WITH_TIMEOUT(entries(journal.path).size(), 1, kModelBoundMs);

    const QJsonObject entry = entries(journal.path).first();
    QCOMPARE(entry[QLatin1String("kind")].toString(), QStringLiteral("changes"));
    // The model takes every write, and the read-back shows it.
    QCOMPARE(entry[QLatin1String("outcome")].toString(), QStringLiteral("done"));
    QCOMPARE(entry[QLatin1String("sent")].toInt(), 4);
    QCOMPARE(entry[QLatin1String("total")].toInt(), 4);
    const QJsonArray cells = entry[QLatin1String("cells")].toArray();
    QCOMPARE(cells.size(), 2);
    // In the order they went out: Position before Rate.
    const struct {
        const char* field;
        int channel;
        std::string before;
        const char* after;
    } expected[] = {{"Position", 0, far.cell(F::Position, 0), "-0000001"},
                    {"Rate", 1, far.cell(F::Rate, 1), "11"}};
    for (int i = 0; i < 2; ++i) {
        const QJsonObject cell = cells[i].toObject();
        QCOMPARE(cell[QLatin1String("field")].toString(), QString::fromLatin1(expected[i].field));
        QCOMPARE(cell[QLatin1String("channel")].toInt(), expected[i].channel);
        QCOMPARE(cell[QLatin1String("before")].toString(),
                 QString::fromStdString(expected[i].before));
        QCOMPARE(cell[QLatin1String("after")].toString(), QString::fromLatin1(expected[i].after));
        QCOMPARE(cell[QLatin1String("check")].toString(), QStringLiteral("confirmed"));
    }
    // A Verify afterwards writes nothing and adds nothing.
    runToEnd(rig, [&] { rig.controller.requestVerify(); });
    // Also once the verify's own end on its thread is over.
    QVERIFY(connectAgainBehindEverything(rig.controller, rig.controller.portName(), kModelBoundMs));
    QCOMPARE(entries(journal.path).size(), 1);
}

void TrafficTest::cancelledWriteListsOnlyTheCellsSent() {
    JournalHere journal;
    Rig rig;
    rig.open();
    rig.loadIntoGrid(sampleTable(SpeedUnit::Code, 2));
    // Cancelled inside CH3's Position: its three bytes go out, then the write stops.
    const auto before = static_cast<int>(rig.sent().size());
    rig.hold->holdAt(before + 10);
    QSignalSpy ended(&rig.controller, &AppController::transferEnded);
    rig.controller.requestWrite();
    QTRY_VERIFY_WITH_TIMEOUT(rig.hold->reached(), kModelBoundMs);
    rig.controller.cancelTransfer();
    rig.hold->release();
    QTRY_COMPARE_WITH_TIMEOUT(ended.size(), 1, kModelBoundMs);
    QTRY_COMPARE_WITH_TIMEOUT(entries(journal.path).size(), 1, kModelBoundMs);

    const QJsonObject entry = entries(journal.path).first();
    QCOMPARE(entry[QLatin1String("outcome")].toString(), QStringLiteral("cancelled"));
    QCOMPARE(entry[QLatin1String("sent")].toInt(), 12);
    QCOMPARE(entry[QLatin1String("total")].toInt(), 272);
    const QJsonArray cells = entry[QLatin1String("cells")].toArray();
    QCOMPARE(cells.size(), 4);
    for (int ch = 0; ch < 4; ++ch) {
        QCOMPARE(cells[ch].toObject()[QLatin1String("field")].toString(),
                 QStringLiteral("Position"));
        QCOMPARE(cells[ch].toObject()[QLatin1String("channel")].toInt(), ch);
    }
}

void TrafficTest::journalTellsSentFromConfirmedOverTheTerminal_data() {
    QTest::addColumn<QStringList>("simArgs");
    QTest::addColumn<bool>("full");  // Data Write, else Write Changes of CH3 Rate
    QTest::addColumn<QString>("outcome");
    QTest::addColumn<QString>("check");     // CH3 Rate's
    QTest::addColumn<bool>("holdsBefore");  // "holds" gives the value from before
    // The read before takes 272 replies; the read-back's is the 273rd.
    QTest::newRow("Write Changes, taken") << QStringList{"--no-pacing"} << false << "done"
                                          << "confirmed" << false;
    QTest::newRow("Write Changes, the controller ignores the write")
        << QStringList{"--no-pacing", "--ignore-writes", "S53C"} << false << "unconfirmed"
        << "not taken" << true;
    QTest::newRow("Write Changes, junk for the read-back")
        << QStringList{"--no-pacing", "--garble-after", "272"} << false << "unconfirmed"
        << "not read back" << false;
    QTest::newRow("Write Changes, the write ignored and junk for the read-back")
        << QStringList{"--no-pacing", "--ignore-writes", "S53C", "--garble-after", "272"} << false
        << "unconfirmed"
        << "not read back" << false;
    QTest::newRow("Write Changes, silence for the read-back")
        << QStringList{"--no-pacing", "--silent-after", "272"} << false << "unconfirmed"
        << "not read back" << false;
    QTest::newRow("Data Write, the controller ignores every byte written")
        << QStringList{"--no-pacing", "--ignore-writes", "S5"} << true << "sent"
        << "sent" << false;
}

// The window's writes against the simulator, which may ignore a write or
// answer the read-back with junk or not at all: the entry says "done" and
// "confirmed" only where the read-back showed the value written.
void TrafficTest::journalTellsSentFromConfirmedOverTheTerminal() {
    QFETCH(QStringList, simArgs);
    QFETCH(bool, full);
    QFETCH(QString, outcome);
    QFETCH(QString, check);
    QFETCH(bool, holdsBefore);
    JournalHere journal;
    std::vector<std::string> args;
    for (const QString& a : simArgs) args.push_back(a.toStdString());
    App app(args);
    QTRY_COMPARE_WITH_TIMEOUT(app.controller.linkState(), LinkState::Open, kReadBoundMs);
    QTest::mouseClick(app.button("cmdDataRead"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!app.controller.isBusy(), kReadBoundMs);
    QCOMPARE(app.received().size(), 2 + 304);

    QLineEdit* cell = app.cell(F::Rate, 3);
    const QString held = cell->text();
    const QString typed = held == QLatin1String("1F") ? QStringLiteral("2E") : QStringLiteral("1F");
    cell->setFocus();
    cell->selectAll();
    QTest::keyClicks(cell, typed);
    QTest::mouseClick(app.button(full ? "cmdDataWrite" : "cmdWriteChanges"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!app.controller.isBusy(), kWriteBoundMs);
    QTRY_COMPARE_WITH_TIMEOUT(entries(journal.path).size(), 1, kWriteBoundMs);

    const QJsonObject entry = entries(journal.path).first();
    QCOMPARE(entry[QLatin1String("outcome")].toString(), outcome);
    const QJsonArray cells = entry[QLatin1String("cells")].toArray();
    QCOMPARE(cells.size(), full ? kCellCount : 1);
    int rates = 0;
    for (const auto& value : cells) {
        const QJsonObject c = value.toObject();
        const bool rate = c[QLatin1String("field")].toString() == QLatin1String("Rate") &&
                          c[QLatin1String("channel")].toInt() == 3;
        rates += rate ? 1 : 0;
        // Every other cell of a Data Write is only sent, as is this one.
        if (!rate) {
            QCOMPARE(c[QLatin1String("check")].toString(), QStringLiteral("sent"));
            continue;
        }
        QCOMPARE(c[QLatin1String("after")].toString(), typed);
        QCOMPARE(c[QLatin1String("check")].toString(), check);
        QCOMPARE(c.contains(QLatin1String("holds")), holdsBefore);
        if (holdsBefore) QCOMPARE(c[QLatin1String("holds")].toString(), held);
    }
    QCOMPARE(rates, 1);
}

void TrafficTest::journalThatCannotBeWrittenLeavesTheWrite() {
    JournalHere journal;
    // A folder that cannot be made, whoever runs the test: a file stands in its way.
    const QString blocker = QString::fromStdString(journal.dir.file("blocker"));
    QVERIFY(QFile(blocker).open(QIODevice::WriteOnly));
    qputenv("QX84R_JOURNAL", (blocker + QStringLiteral("/journal.jsonl")).toLocal8Bit());
    Rig rig;
    rig.open();
    rig.loadIntoGrid(sampleTable(SpeedUnit::Code, 2));
    runToEnd(rig, [&] { rig.controller.requestWrite(); });
    QCOMPARE(rig.sent().size(), 2 + 272);
    QCOMPARE(rig.controller.status(), QString());
    QVERIFY(rig.controller.messages().contains(
        QStringLiteral("Wrote 272 commands to model, not read back: Verify confirms them")));
    QTRY_COMPARE_WITH_TIMEOUT(
        countContaining(rig.controller.messages(), QStringLiteral("could not add to the journal")),
        1, kModelBoundMs);
    const QString told = rig.controller.messages().last();
    QVERIFY2(told.startsWith(
                 QStringLiteral("could not add to the journal %1/journal.jsonl: ").arg(blocker)),
             qPrintable(told));
    QVERIFY2(told.endsWith(QStringLiteral("; the write itself is not affected by this")),
             qPrintable(told));
    // Once: also when the write's end on its thread is over.
    QVERIFY(connectAgainBehindEverything(rig.controller, rig.controller.portName(), kModelBoundMs));
    QCOMPARE(
        countContaining(rig.controller.messages(), QStringLiteral("could not add to the journal")),
        1);
}

void TrafficTest::noJournalAddsNothing() {
    JournalHere journal;
    Rig rig;
    rig.controller.setJournal(false);
    const ChannelTable far = sampleTable(SpeedUnit::Code, 4);
    rig.readFrom(far);
    rig.controller.editCell(F::Rate, 1, QStringLiteral("11"));
    runToEnd(rig, [&] { rig.controller.requestWriteChanges(); });
    runToEnd(rig, [&] { rig.controller.requestWrite(); });
    QCOMPARE(rig.sent().size(), 2 + 304 + 2 + 272);
    // Both writes have ended and the worker has moved on: a Verify has run since.
    runToEnd(rig, [&] { rig.controller.requestVerify(); });
    QVERIFY(!QFile::exists(journal.path));
}

QTEST_MAIN(TrafficTest)
#include "WindowJournalTest.moc"
