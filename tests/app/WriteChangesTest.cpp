// Write Changes: only the cells that differ from what the controller holds
// go out, each read back; refused cells send nothing, Cancel stops at a
// cell boundary, cells not known are written only when the operator says
// so, and a close waits for the write's end. In process against the
// simulator's ControllerModel, and over a pseudo-terminal to qx84r-sim. (The
// tests keep the class name ChangesTest they were written under.)
#include <QSignalSpy>

#include "AppFixture.h"
#include "ChangesFixture.h"
#include "ModelRig.h"

using namespace qx84r;
using namespace qx84r::test;

class ChangesTest : public QObject {
    Q_OBJECT
private slots:
    void writeChangesSendsOnlyTheChangedCell_data();
    void writeChangesSendsOnlyTheChangedCell();
    void refusedChangedCellSendsNothing();
    void cancelStopsAtACellBoundary_data();
    void cancelStopsAtACellBoundary();
    void unknownCellsAreWrittenNotClaimed_data();
    void unknownCellsAreWrittenNotClaimed();
    void fullWriteThatEndsEarlyKnowsOnlyTheCellsSent();
    void closeWaitsForWriteChanges();
    void overTheTerminal_data();
    void overTheTerminal();
};

void ChangesTest::writeChangesSendsOnlyTheChangedCell_data() {
    QTest::addColumn<SpeedUnit>("unit");
    QTest::addColumn<F>("field");
    QTest::addColumn<int>("channel");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("lines");  // the write, then the read-back
    QTest::addColumn<QString>("logged");
    QTest::newRow("byte") << SpeedUnit::Code << F::Rate << 3 << "1f"
                          << QStringList{"S53C1F", "S43C"}
                          << "Wrote 1 changed cell in 1 command; all confirmed";
    // 1234 = 0x0004D2, most significant byte first; the read-back of a
    // Position cell begins with the two resets, as the full read's does.
    QTest::newRow("Position") << SpeedUnit::Code << F::Position << 5 << "1234"
                              << QStringList{"S55000", "S55104", "S552D2", "S1R",
                                             "S1R",    "S450",   "S451",   "S452"}
                              << "Wrote 1 changed cell in 3 commands; all confirmed";
    QTest::newRow("negative Backward DGLS")
        << SpeedUnit::Code << F::BackwardDgls << 10 << "-2"
        << QStringList{"S5A6FF", "S5A7FF", "S5A8FE", "S4A6", "S4A7", "S4A8"}
        << "Wrote 1 changed cell in 3 commands; all confirmed";
    QTest::newRow("PPS speed") << SpeedUnit::Pps << F::Hspd << 2 << "012345"
                               << QStringList{"SPH2012345", "SPH?2"}
                               << "Wrote 1 changed cell in 1 command; all confirmed";
    QTest::newRow("Code speed") << SpeedUnit::Code << F::Lspd << 15 << "7E"
                                << QStringList{"S5FB7E", "S4FB"}
                                << "Wrote 1 changed cell in 1 command; all confirmed";
    QTest::newRow("Backlash") << SpeedUnit::Code << F::Backlash << 7 << "+0042"
                              << QStringList{"B7+0042", "B7?"}
                              << "Wrote 1 changed cell in 1 command; all confirmed";
}

void ChangesTest::writeChangesSendsOnlyTheChangedCell() {
    QFETCH(SpeedUnit, unit);
    QFETCH(F, field);
    QFETCH(int, channel);
    QFETCH(QString, text);
    QFETCH(QStringList, lines);
    QFETCH(QString, logged);
    Rig rig;
    const ChannelTable far = sampleTable(unit, 5);
    rig.readFrom(far);
    QCOMPARE(rig.controller.markedCount(), 0);

    rig.controller.editCell(field, channel, text);
    QVERIFY(rig.controller.isMarked(field, channel));
    QCOMPARE(rig.controller.markedCount(), 1);
    QCOMPARE(rig.controller.marksSummary(), QStringLiteral("1 cell differs from the controller"));
    QCOMPARE(rig.controller.controllerHolds(field, channel), far.cell(field, channel));
    QVERIFY(rig.controller.canWriteChanges());

    QSignalSpy progress(&rig.controller, &AppController::progressChanged);
    QCOMPARE(writeChanges(rig), lines);
    QVERIFY(!rig.controller.isMarked(field, channel));
    QCOMPARE(rig.controller.markedCount(), 0);
    QVERIFY(!rig.controller.canWriteChanges());
    QCOMPARE(rig.controller.status(), QString());
    QCOMPARE(rig.controller.messages().last(), logged);
    QCOMPARE(rig.controller.progressTotal(), lines.size());
    QCOMPARE(rig.controller.progressDone(), lines.size());
    // The grid keeps the text as typed; the controller holds its value.
    QCOMPARE(rig.controller.table().cell(field, channel), text.toStdString());
    QVERIFY(!rig.controller.isBusy());
}

void ChangesTest::refusedChangedCellSendsNothing() {
    Rig rig;
    Form1 form(&rig.controller);
    rig.readFrom(sampleTable(SpeedUnit::Pps, 3));
    rig.controller.editCell(F::Position, 1, QStringLiteral("12"));
    rig.controller.editCell(F::Rate, 3, QStringLiteral("ZZ"));
    rig.controller.editCell(F::Mspd, 6, QStringLiteral("12"));  // PPS wants six characters
    QCOMPARE(rig.controller.markedCount(), 3);
    const auto before = rig.sent().size();

    QVERIFY(writeChanges(rig).isEmpty());
    QVERIFY(!rig.controller.isBusy());
    const QString status = rig.controller.status();
    QVERIFY2(status.startsWith(QStringLiteral("not written: CH6 MSPD: ")) &&
                 status.contains(QStringLiteral("; CH3 Rate: ")) &&
                 status.endsWith(QStringLiteral("; nothing was sent")),
             qPrintable(status));
    QVERIFY(rig.controller.isFlagged(F::Rate, 3));
    QVERIFY(rig.controller.isFlagged(F::Mspd, 6));
    QVERIFY(!rig.controller.isFlagged(F::Position, 1));
    QCOMPARE(form.cellEdit(F::Rate, 3)->palette().color(QPalette::Base), kRefused);
    QVERIFY(form.cellEdit(F::Rate, 3)->toolTip().contains(QStringLiteral("The controller holds")));
    // The refused cells are still marked, the others too: nothing went out.
    QCOMPARE(rig.controller.markedCount(), 3);
    QCOMPARE(rig.sent().size(), before);
}

void ChangesTest::cancelStopsAtACellBoundary_data() {
    QTest::addColumn<int>("holdAt");  // lines of the write sent when Cancel is pressed
    // Cancel inside the Position cell lets its three bytes go out together.
    QTest::newRow("after its first byte") << 1;
    QTest::newRow("after its second byte") << 2;
    QTest::newRow("between two cells") << 3;
}

void ChangesTest::cancelStopsAtACellBoundary() {
    QFETCH(int, holdAt);
    Rig rig;
    const ChannelTable far = sampleTable(SpeedUnit::Code, 4);
    rig.readFrom(far);
    // Given out of order: the write goes column by column all the same.
    rig.controller.editCell(F::Rate, 1, QStringLiteral("11"));
    rig.controller.editCell(F::Position, 0, QStringLiteral("-1"));
    rig.controller.editCell(F::Rate, 0, QStringLiteral("10"));
    const auto before = static_cast<int>(rig.sent().size());
    rig.hold->holdAt(before + holdAt);

    QSignalSpy ended(&rig.controller, &AppController::transferEnded);
    rig.controller.requestWriteChanges();
    QVERIFY(rig.controller.isWritingChanges());
    QTRY_VERIFY_WITH_TIMEOUT(rig.hold->reached(), kModelBoundMs);
    QCOMPARE(rig.controller.progressTotal(), 3 + 2 + 5 + 2);
    rig.controller.cancelTransfer();
    rig.hold->release();
    QTRY_COMPARE_WITH_TIMEOUT(ended.size(), 1, kModelBoundMs);

    QCOMPARE(rig.sent().mid(before), QStringList({"S500FF", "S501FF", "S502FF"}));
    QCOMPARE(rig.controller.status(),
             QStringLiteral("Write Changes cancelled: 1 of 3 changed cells written, none read "
                            "back"));
    // Nothing was read back: the cell that went out is written, not
    // confirmed, and still differs from what the controller was read to hold.
    QCOMPARE(rig.controller.controllerHolds(F::Position, 0), far.cell(F::Position, 0));
    QCOMPARE(marked(rig.controller), QList<CellAt>({{F::Position, 0}, {F::Rate, 0}, {F::Rate, 1}}));
    QCOMPARE(rig.controller.unconfirmedWhy(F::Position, 0),
             QStringLiteral("Write Changes was cancelled before it read the cell back"));
    QCOMPARE(rig.controller.unconfirmedCount(), 1);
    QVERIFY(!rig.controller.gridMatches());
    QVERIFY(!rig.controller.isBusy());
}

// After a change of unit the controller's speeds are not known: Write Changes
// writes them with the changed cells, and the window claims a match only for
// what it read or wrote in the unit it has now.
void ChangesTest::unknownCellsAreWrittenNotClaimed_data() {
    QTest::addColumn<SpeedUnit>("readIn");
    QTest::addColumn<SpeedUnit>("loadIn");
    QTest::addColumn<int>("choice");  // 0 write them too, 1 Verify first, -1 Cancel or Escape
    QTest::newRow("Code read, PPS file, write them too") << SpeedUnit::Code << SpeedUnit::Pps << 0;
    QTest::newRow("PPS read, Code file, write them too") << SpeedUnit::Pps << SpeedUnit::Code << 0;
    QTest::newRow("Code read, PPS file, Verify first") << SpeedUnit::Code << SpeedUnit::Pps << 1;
    QTest::newRow("PPS read, Code file, Cancel") << SpeedUnit::Pps << SpeedUnit::Code << -1;
}

void ChangesTest::unknownCellsAreWrittenNotClaimed() {
    QFETCH(SpeedUnit, readIn);
    QFETCH(SpeedUnit, loadIn);
    QFETCH(int, choice);
    Rig rig;
    QStringList asked;
    QStringList offered;
    rig.controller.setChooser([&](const QString& question, const QStringList& choices) {
        asked << question;
        offered = choices;
        return choice;
    });
    const ChannelTable far = sampleTable(readIn, 8);
    rig.readFrom(far);
    // The file has the controller's cells but its own speeds and one Rate.
    ChannelTable file = far;
    file.setSpeedUnit(loadIn);
    const ChannelTable speeds = sampleTable(loadIn, 9);
    for (F f : {F::Hspd, F::Mspd, F::Lspd})
        for (int ch = 0; ch < kChannelCount; ++ch) file.setCell(f, ch, speeds.cell(f, ch));
    file.setCell(F::Rate, 3, "1F");
    rig.loadIntoGrid(file);
    const QString unit = QString::fromLatin1(loadIn == SpeedUnit::Pps ? "PPS" : "Code");
    QCOMPARE(rig.controller.marksSummary(),
             QStringLiteral("1 differs, 48 not known in %1").arg(unit));
    QVERIFY(rig.controller.canWriteChanges());

    QSignalSpy logged(&rig.controller, &AppController::messageLogged);
    QSignalSpy ended(&rig.controller, &AppController::transferEnded);
    const QStringList lines = writeChanges(rig);
    // Asked once, with the counts, before anything went out.
    QCOMPARE(asked.size(), 1);
    QVERIFY2(asked.first().startsWith(
                 QStringLiteral("Besides 1 cell that differs from the controller, what it holds "
                                "in 48 cells is not known in %1")
                     .arg(unit)),
             qPrintable(asked.first()));
    QCOMPARE(offered, QStringList({"Write them too", "Verify first"}));
    if (choice == -1) {
        QCOMPARE(lines, QStringList());
        QCOMPARE(rig.controller.status(),
                 QStringLiteral("Write Changes cancelled; nothing was sent"));
        QCOMPARE(rig.controller.unknownCells().size(), size_t(48));
        return;
    }
    if (choice == 1) {
        // A Verify in the grid's unit: nothing written, no cell changed, and
        // the marks are real now.
        QVERIFY(rig.controller.isVerifying());
        QTRY_COMPARE_WITH_TIMEOUT(ended.size(), 1, kModelBoundMs);
        QCOMPARE(rig.sent().mid(rig.sent().size() - 304), expectedReadList(loadIn));
        QVERIFY(rig.controller.table() == file);
        QVERIFY(rig.controller.unknownCells().empty());
        QVERIFY(rig.controller.isMarked(F::Rate, 3));
        return;
    }
    QVERIFY(!logged.isEmpty());
    QCOMPARE(logged.first().first().toString(),
             QStringLiteral("Write Changes: 1 cell changed and 48 cells whose value on the "
                            "controller is not known in %1")
                 .arg(unit));
    // 49 writes, then 49 read-backs.
    QCOMPARE(lines.size(), 98);
    QCOMPARE(rig.controller.status(), QString());
    QCOMPARE(rig.controller.messages().last(),
             QStringLiteral("Wrote 49 cells (1 changed, 48 not known before) in 49 commands; "
                            "all confirmed"));
    QCOMPARE(rig.controller.marksSummary(), QStringLiteral("The grid matches the controller"));

    // What the window claims, Verify finds.
    rig.controller.requestVerify();
    QTRY_COMPARE_WITH_TIMEOUT(ended.size(), 2, kModelBoundMs);
    QCOMPARE(rig.controller.markedCount(), 0);
}

void ChangesTest::fullWriteThatEndsEarlyKnowsOnlyTheCellsSent() {
    Rig rig;
    const ChannelTable far = sampleTable(SpeedUnit::Code, 1);
    const ChannelTable mine = sampleTable(SpeedUnit::Code, 2);
    rig.readFrom(far);
    rig.loadIntoGrid(mine);
    QCOMPARE(rig.controller.markedCount(), kCellCount);  // every cell differs

    // Cancelled inside CH3's Position: its three bytes go out, then the write stops.
    const auto before = static_cast<int>(rig.sent().size());
    rig.hold->holdAt(before + 10);
    QSignalSpy ended(&rig.controller, &AppController::transferEnded);
    rig.controller.requestWrite();
    QTRY_VERIFY_WITH_TIMEOUT(rig.hold->reached(), kModelBoundMs);
    rig.controller.cancelTransfer();
    rig.hold->release();
    QTRY_COMPARE_WITH_TIMEOUT(ended.size(), 1, kModelBoundMs);
    QCOMPARE(rig.sent().size(), before + 12);

    // Nothing read them back: the four cells sent are written, not
    // confirmed, and what the controller was read to hold stays.
    for (int ch = 0; ch < kChannelCount; ++ch) {
        QCOMPARE(rig.controller.controllerHolds(F::Position, ch), far.cell(F::Position, ch));
        QVERIFY(rig.controller.isMarked(F::Position, ch));
        QCOMPARE(rig.controller.unconfirmedWhy(F::Position, ch),
                 ch < 4 ? std::optional<QString>(QStringLiteral("Data Write reads nothing back"))
                        : std::nullopt);
    }
    QCOMPARE(rig.controller.markedCount(), kCellCount);
    QCOMPARE(rig.controller.marksSummary(),
             QStringLiteral("176 cells differ from the controller\n4 cells not read back"));

    // Write Changes sends every cell that differs, those four too, and its
    // read-back confirms them all.
    const QStringList rest = writeChanges(rig);
    QCOMPARE(rest.mid(0, 272), expectedWriteList(mine));
    QCOMPARE(rig.controller.markedCount(), 0);
    QCOMPARE(rig.controller.unconfirmedCount(), 0);
    QVERIFY(rig.controller.gridMatches());
    QVERIFY2(rig.controller.messages().last().startsWith(
                 QStringLiteral("Wrote 176 changed cells in 272 commands; all confirmed")),
             qPrintable(rig.controller.messages().last()));
}

void ChangesTest::closeWaitsForWriteChanges() {
    Rig rig;
    Form1 form(&rig.controller);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    rig.readFrom(sampleTable(SpeedUnit::Code, 12));
    rig.controller.editCell(F::ForwardDgls, 4, QStringLiteral("16"));
    rig.controller.editCell(F::ByteF, 4, QStringLiteral("7F"));
    const auto before = static_cast<int>(rig.sent().size());
    rig.hold->holdAt(before + 2);

    QTest::mouseClick(button(form, "cmdWriteChanges"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(rig.hold->reached(), kModelBoundMs);
    EndOfProgramConfirmer confirmer(&rig.controller);
    QVERIFY2(!form.close(), "the close was not held back");
    QVERIFY(form.isVisible());
    QCOMPARE(rig.controller.status(),
             QStringLiteral("--- Writing --- the window closes when the write has ended"));
    rig.hold->release();

    QTRY_COMPARE_WITH_TIMEOUT(confirmer.text, QStringLiteral("End of Program"), kModelBoundMs);
    QVERIFY(!form.isVisible());
    const QStringList all = {"S54300", "S54400", "S54510", "S54F7F",
                             "S443",   "S444",   "S445",   "S44F"};
    QCOMPARE(confirmer.sentWhenConfirmed, before + all.size());
    // The close shut the gate to the controller and ended the transfer
    // thread: what the wire has is final.
    QCOMPARE(rig.controller.linesSent(), before + all.size());
    QCOMPARE(rig.sent().mid(before), all);
    // After the close nothing more goes out: the Verify is not started.
    rig.controller.requestVerify();
    QVERIFY(!rig.controller.isBusy());
    QCOMPARE(rig.sent().size(), before + all.size());
}

void ChangesTest::overTheTerminal_data() {
    QTest::addColumn<QStringList>("simArgs");
    QTest::addColumn<bool>("taken");
    QTest::newRow("confirmed") << QStringList{"--no-pacing"} << true;
    QTest::newRow("the controller ignores the write")
        << QStringList{"--no-pacing", "--ignore-writes", "S53C"} << false;
}

void ChangesTest::overTheTerminal() {
    QFETCH(QStringList, simArgs);
    QFETCH(bool, taken);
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
    QCOMPARE(app.child<QLabel>(QStringLiteral("lblChanges"))->text(),
             QStringLiteral("1 cell differs from the controller"));
    QTest::mouseClick(app.button("cmdWriteChanges"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!app.controller.isBusy(), kWriteBoundMs);

    QCOMPARE(app.controller.linesSent(), 2 + 304 + 2);
    QCOMPARE(cell->text(), typed);
    if (taken) {
        QCOMPARE(app.controller.markedCount(), 0);
        QCOMPARE(app.controller.messages().last(),
                 QStringLiteral("Wrote 1 changed cell in 1 command; all confirmed"));
    } else {
        QVERIFY(app.controller.isMarked(F::Rate, 3));
        QCOMPARE(cell->toolTip(), QStringLiteral("The controller holds ") + held);
        QCOMPARE(app.controller.status(),
                 QStringLiteral("Wrote 1 changed cell in 1 command; 1 cell not confirmed: CH3 "
                                "Rate: wrote %1, the controller holds %2")
                     .arg(typed, held));
        QVERIFY(app.button("cmdWriteChanges")->isEnabled());
    }
    // Exactly the write and its read-back went out, nothing after them: a
    // Connect behind the write's last work sends its resets right after.
    const std::optional<QStringList> all = receivedToTheEnd(app);
    QVERIFY(all);
    QCOMPARE(all->mid(2 + 304), QStringList({"S53C" + typed, "S43C"}));
}

QTEST_MAIN(ChangesTest)
#include "WriteChangesTest.moc"
