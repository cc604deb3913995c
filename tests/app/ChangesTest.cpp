// What the window knows the controller holds, the cells it marks as
// different, Write Changes and Verify: in process against the simulator's
// ControllerModel for the states and the exact lines, and over a
// pseudo-terminal to qx84r-sim for the real link and a read-back that differs.
#include <QLabel>
#include <QSignalSpy>

#include "AppFixture.h"
#include "ModelRig.h"
#include "app/Layout.h"
#include "table/CellOrder.h"

using namespace qx84r;
using namespace qx84r::test;

namespace {
using F = ParameterField;
using LinkState = AppController::LinkState;

// The refusal highlight, as the window draws it.
const QColor kRefused(255, 170, 170);

// Runs Write Changes to its end and returns the lines it sent.
QStringList writeChanges(Rig& rig) {
    const auto before = rig.sent().size();
    QSignalSpy ended(&rig.controller, &AppController::transferEnded);
    rig.controller.requestWriteChanges();
    if (rig.controller.isWritingChanges())
        [&] { QTRY_COMPARE_WITH_TIMEOUT(ended.size(), 1, kModelBoundMs); }();
    return rig.sent().mid(before);
}

QList<CellAt> marked(const AppController& controller) {
    const std::vector<CellAt> cells = controller.markedCells();
    return QList<CellAt>(cells.begin(), cells.end());
}

QPushButton* button(const Form1& form, const char* name) {
    return form.findChild<QPushButton*>(QString::fromLatin1(name));
}
QString summary(const Form1& form) {
    return form.findChild<QLabel*>(QStringLiteral("lblChanges"))->text();
}
// The cell shows its mark (the border); its text is never made bold, which
// would widen it.
bool showsMark(const QLineEdit* cell) {
    return cell->property(kMarkedProperty).toBool();
}
}  // namespace

Q_DECLARE_METATYPE(qx84r::ParameterField)

class ChangesTest : public QObject {
    Q_OBJECT
private slots:
    void writeChangesSendsOnlyTheChangedCell_data();
    void writeChangesSendsOnlyTheChangedCell();
    void cellsAreMarkedByValueOnlyWhereSomethingIsKnown();
    void refusedChangedCellSendsNothing();
    void cancelStopsAtACellBoundary_data();
    void cancelStopsAtACellBoundary();
    void baselineIsForgottenWhenTheLinkChanges_data();
    void baselineIsForgottenWhenTheLinkChanges();
    void mistypedPortKeepsTheLinkAndTheMarks_data();
    void mistypedPortKeepsTheLinkAndTheMarks();
    void unitChangeDropsTheSpeedBaseline();
    void unknownCellsAreWrittenNotClaimed_data();
    void unknownCellsAreWrittenNotClaimed();
    void refusedSpeedIsJudgedAgainOnAChangeOfUnit();
    void fullWriteThatEndsEarlyKnowsOnlyTheCellsSent();
    void verifyMarksTheDifferencesAndLeavesTheGrid();
    void verifyAfterAFullWriteFindsTheGrid();
    void closeWaitsForWriteChanges();
    void panelFitsAboveTheFilePanel();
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

void ChangesTest::cellsAreMarkedByValueOnlyWhereSomethingIsKnown() {
    Rig rig;
    Form1 form(&rig.controller);
    QPushButton* writeChangesButton = button(form, "cmdWriteChanges");
    QPushButton* verifyButton = button(form, "cmdVerify");
    QCOMPARE(writeChangesButton->text(), QStringLiteral("Write &Changes"));
    QCOMPARE(verifyButton->text(), QStringLiteral("&Verify"));

    // Nothing known yet: a loaded file marks nothing, nothing can be written.
    rig.loadIntoGrid(sampleTable(SpeedUnit::Code, 2));
    QCOMPARE(rig.controller.markedCount(), 0);
    QCOMPARE(summary(form), QStringLiteral("No baseline: read or verify first"));
    QVERIFY(!writeChangesButton->isEnabled());
    QVERIFY(!verifyButton->isEnabled());  // no link
    rig.controller.requestWriteChanges();
    QVERIFY(!rig.controller.isBusy());
    QVERIFY(rig.sent().isEmpty());

    const ChannelTable far = sampleTable(SpeedUnit::Code, 5);
    rig.readFrom(far);
    QCOMPARE(summary(form), QStringLiteral("The grid matches the controller"));
    QVERIFY(!writeChangesButton->isEnabled());
    QVERIFY(verifyButton->isEnabled());

    // The same values in other forms differ by text only: nothing to write.
    const std::string position = far.cell(F::Position, 2);  // "+0500074"
    rig.controller.editCell(F::Position, 2, QString::number(std::stol(position)));
    rig.controller.editCell(F::ByteF, 0,  // "B3"
                            QString::fromStdString(far.cell(F::ByteF, 0)).toLower());
    QCOMPARE(rig.controller.markedCount(), 0);
    QVERIFY(!writeChangesButton->isEnabled());
    const auto before = rig.sent().size();
    rig.controller.requestWriteChanges();
    QCOMPARE(rig.controller.status(),
             QStringLiteral("Nothing to write: the grid matches the controller"));
    QCOMPARE(rig.sent().size(), before);

    // A value that differs is marked apart from a refusal, with the
    // controller's value in its tool tip.
    rig.controller.editCell(F::Jog, 9, QStringLiteral("00"));
    rig.controller.editCell(F::Lmsw, 4, QStringLiteral("AB"));
    QCOMPARE(summary(form), QStringLiteral("2 cells differ from the controller"));
    QVERIFY(writeChangesButton->isEnabled());
    QLineEdit* cell = form.cellEdit(F::Jog, 9);
    QCOMPARE(
        cell->toolTip(),
        QStringLiteral("The controller holds %1").arg(QString::fromStdString(far.cell(F::Jog, 9))));
    QVERIFY(showsMark(cell));
    QVERIFY(!cell->font().bold());
    const QColor mark = cell->palette().color(QPalette::Base);
    QVERIFY(mark != form.palette().color(QPalette::Base));
    QVERIFY(mark != kRefused);
    QLineEdit* plain = form.cellEdit(F::Jog, 8);
    QVERIFY(!showsMark(plain));
    QCOMPARE(plain->toolTip(), QString());
    QCOMPARE(plain->palette().color(QPalette::Base), form.palette().color(QPalette::Base));

    // Typed back to the controller's value, the mark goes.
    rig.controller.editCell(F::Jog, 9, QString::fromStdString(far.cell(F::Jog, 9)));
    QVERIFY(!showsMark(cell));
    QCOMPARE(cell->toolTip(), QString());
    QCOMPARE(summary(form), QStringLiteral("1 cell differs from the controller"));
    QCOMPARE(marked(rig.controller), QList<CellAt>({{F::Lmsw, 4}}));

    // Alt+C presses Write Changes.
    QSignalSpy ended(&rig.controller, &AppController::transferEnded);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QTest::keyClick(&form, Qt::Key_C, Qt::AltModifier);
    QTRY_COMPARE_WITH_TIMEOUT(ended.size(), 1, kModelBoundMs);
    QCOMPARE(rig.sent().mid(before), QStringList({"S54DAB", "S44D"}));
    QCOMPARE(summary(form), QStringLiteral("The grid matches the controller"));
    QVERIFY(!writeChangesButton->isEnabled());
    QVERIFY(verifyButton->isEnabled());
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

void ChangesTest::baselineIsForgottenWhenTheLinkChanges_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("Connect") << "connect";
    QTest::newRow("unplugged while idle") << "unplug";
    QTest::newRow("lost during Write Changes") << "apply";
}

void ChangesTest::baselineIsForgottenWhenTheLinkChanges() {
    QFETCH(QString, how);
    Rig rig;
    Form1 form(&rig.controller);
    rig.readFrom(sampleTable(SpeedUnit::Code, 6));
    rig.controller.editCell(F::Rate, 2, QStringLiteral("01"));
    rig.controller.editCell(F::Jog, 2, QStringLiteral("02"));
    QCOMPARE(rig.controller.markedCount(), 2);

    if (how == QLatin1String("connect")) {
        // Another controller may be behind the same port now.
        rig.controller.connectPort(QStringLiteral("model"));
        QTRY_COMPARE_WITH_TIMEOUT(rig.controller.linkState(), LinkState::Open, kModelBoundMs);
    } else if (how == QLatin1String("unplug")) {
        rig.wire->unplug("the device hung up (unplugged?)");
        QTRY_COMPARE_WITH_TIMEOUT(rig.controller.linkState(), LinkState::Lost, kModelBoundMs);
    } else {
        rig.wire->hangUpAfter(static_cast<int>(rig.sent().size()) + 1, "gone");
        writeChanges(rig);
        QCOMPARE(rig.controller.linkState(), LinkState::Lost);
        QVERIFY2(rig.controller.status().contains(QStringLiteral("1 of 2 changed cells written")),
                 qPrintable(rig.controller.status()));
    }
    QVERIFY(!rig.controller.hasBaseline());
    QCOMPARE(rig.controller.controllerHolds(F::Rate, 2), std::nullopt);
    QCOMPARE(rig.controller.markedCount(), 0);
    QCOMPARE(summary(form), QStringLiteral("No baseline: read or verify first"));
    QVERIFY(!showsMark(form.cellEdit(F::Rate, 2)));
    QVERIFY(!button(form, "cmdWriteChanges")->isEnabled());
    // The grid keeps what the operator typed.
    QCOMPARE(rig.controller.table().cell(F::Rate, 2), std::string("01"));
}

void ChangesTest::mistypedPortKeepsTheLinkAndTheMarks_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("reason");  // part of the status
    QTest::newRow("unclosed bracket") << "socket://[::1:99"
                                      << "socket://[::1:99";
    QTest::newRow("port out of range") << "socket://host:99999"
                                       << "99999";
    QTest::newRow("unknown scheme") << "telnet://host:23"
                                    << "telnet://";
}

// A port name that cannot be a port is refused before anything is closed:
// the link, what is known of its controller and the marks stay.
void ChangesTest::mistypedPortKeepsTheLinkAndTheMarks() {
    QFETCH(QString, typed);
    QFETCH(QString, reason);
    Rig rig;
    Form1 form(&rig.controller);
    rig.readFrom(sampleTable(SpeedUnit::Code, 6));
    rig.controller.editCell(F::Rate, 2, QStringLiteral("01"));
    const QString port = rig.controller.portName();

    rig.controller.connectPort(typed);
    QCOMPARE(rig.controller.linkState(), LinkState::Open);
    QCOMPARE(rig.controller.portName(), port);
    QVERIFY2(rig.controller.status().contains(reason), qPrintable(rig.controller.status()));
    QVERIFY2(rig.controller.status().endsWith(QStringLiteral("; still on ") + port),
             qPrintable(rig.controller.status()));
    QCOMPARE(marked(rig.controller), QList<CellAt>({{F::Rate, 2}}));
    QVERIFY(button(form, "cmdWriteChanges")->isEnabled());
    QVERIFY(button(form, "cmdVerify")->isEnabled());
}

void ChangesTest::unitChangeDropsTheSpeedBaseline() {
    Rig rig;
    const ChannelTable far = sampleTable(SpeedUnit::Code, 8);
    rig.readFrom(far);
    rig.controller.editCell(F::Hspd, 0, QStringLiteral("01"));
    rig.controller.editCell(F::Rate, 0, QStringLiteral("01"));
    QCOMPARE(rig.controller.markedCount(), 2);

    rig.controller.setSpeedUnit(SpeedUnit::Pps);
    QCOMPARE(rig.controller.controllerHolds(F::Hspd, 0), std::nullopt);
    QCOMPARE(rig.controller.controllerHolds(F::Lspd, 15), std::nullopt);
    QCOMPARE(rig.controller.controllerHolds(F::Rate, 0), far.cell(F::Rate, 0));
    QCOMPARE(marked(rig.controller), QList<CellAt>({{F::Rate, 0}}));
    // Back in Code the speeds are still unknown until they are read again,
    // and never taken for matching.
    rig.controller.setSpeedUnit(SpeedUnit::Code);
    QCOMPARE(rig.controller.controllerHolds(F::Hspd, 0), std::nullopt);
    QCOMPARE(marked(rig.controller), QList<CellAt>({{F::Rate, 0}}));
    QVERIFY(rig.controller.isUnknown(F::Hspd, 0));
    QVERIFY(!rig.controller.isUnknown(F::Rate, 0));
    QCOMPARE(rig.controller.unknownCells().size(), size_t(3 * kChannelCount));
    QCOMPARE(rig.controller.marksSummary(), QStringLiteral("1 differs, 48 not known in Code"));

    QSignalSpy ended(&rig.controller, &AppController::transferEnded);
    rig.controller.requestVerify();
    QTRY_COMPARE_WITH_TIMEOUT(ended.size(), 1, kModelBoundMs);
    QCOMPARE(rig.controller.controllerHolds(F::Hspd, 0), far.cell(F::Hspd, 0));
    QCOMPARE(marked(rig.controller), QList<CellAt>({{F::Hspd, 0}, {F::Rate, 0}}));
    QVERIFY(rig.controller.unknownCells().empty());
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

// A cell refused for its unit is judged again when the unit changes.
void ChangesTest::refusedSpeedIsJudgedAgainOnAChangeOfUnit() {
    Rig rig;
    rig.controller.editCell(F::Hspd, 4, QStringLiteral("6"));
    rig.controller.leaveCell(F::Hspd, 4, true);
    QVERIFY(rig.controller.isFlagged(F::Hspd, 4));
    const QString inCode = rig.controller.flagReason(F::Hspd, 4);
    rig.controller.setSpeedUnit(SpeedUnit::Pps);
    QVERIFY(rig.controller.isFlagged(F::Hspd, 4));
    QVERIFY2(rig.controller.flagReason(F::Hspd, 4) != inCode,
             qPrintable(rig.controller.flagReason(F::Hspd, 4)));
    rig.controller.editCell(F::Hspd, 4, QStringLiteral("000600"));
    rig.controller.leaveCell(F::Hspd, 4, true);
    QVERIFY(!rig.controller.isFlagged(F::Hspd, 4));
    // A Code speed refused in PPS is fine again back in Code.
    rig.controller.editCell(F::Mspd, 4, QStringLiteral("3C"));
    rig.controller.leaveCell(F::Mspd, 4, true);
    QVERIFY(rig.controller.isFlagged(F::Mspd, 4));
    rig.controller.setSpeedUnit(SpeedUnit::Code);
    QVERIFY(!rig.controller.isFlagged(F::Mspd, 4));
    QCOMPARE(rig.controller.flagReason(F::Mspd, 4), QString());

    // Once no refusal is left, the status line no longer shows one.
    Rig fresh;
    fresh.controller.setSpeedUnit(SpeedUnit::Pps);
    fresh.controller.editCell(F::Lspd, 9, QStringLiteral("3C"));
    fresh.controller.leaveCell(F::Lspd, 9, true);
    QVERIFY(fresh.controller.status().startsWith(QStringLiteral("CH9 LSPD")));
    fresh.controller.setSpeedUnit(SpeedUnit::Code);
    QCOMPARE(fresh.controller.status(), QString());
    QVERIFY(fresh.controller.messages().join('\n').contains(QStringLiteral("CH9 LSPD")));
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

void ChangesTest::verifyMarksTheDifferencesAndLeavesTheGrid() {
    Rig rig;
    const ChannelTable far = sampleTable(SpeedUnit::Code, 9);
    ChannelTable mine = far;
    mine.setCell(F::Position, 15, "+0000001");
    mine.setCell(F::Mspd, 3, "00");
    mine.setCell(F::Backlash, 0, "+9999");
    rig.wire->load(far);
    rig.open();
    rig.loadIntoGrid(mine);
    QCOMPARE(rig.controller.markedCount(), 0);

    Form1 form(&rig.controller);
    QSignalSpy cells(&rig.controller, &AppController::cellChanged);
    QSignalSpy ended(&rig.controller, &AppController::transferEnded);
    QSignalSpy statusSpy(&rig.controller, &AppController::statusChanged);
    rig.controller.requestVerify();
    QVERIFY(rig.controller.isVerifying());
    QVERIFY(!button(form, "cmdDataRead")->isEnabled());
    QVERIFY(!button(form, "cmdDataWrite")->isEnabled());
    QVERIFY(!button(form, "cmdVerify")->isEnabled());
    QVERIFY(button(form, "cmdCancel")->isEnabled());
    QTRY_COMPARE_WITH_TIMEOUT(ended.size(), 1, kModelBoundMs);

    QCOMPARE(rig.sent(), QStringList({"S1R", "S1R"}) + expectedReadList(SpeedUnit::Code));
    QCOMPARE(cells.size(), 0);
    QVERIFY(rig.controller.table() == mine);
    for (ParameterField f : kAllFields)
        for (int ch = 0; ch < kChannelCount; ++ch)
            QCOMPARE(form.cellEdit(f, ch)->text().toStdString(), mine.cell(f, ch));
    QCOMPARE(marked(rig.controller),
             QList<CellAt>({{F::Position, 15}, {F::Mspd, 3}, {F::Backlash, 0}}));
    QCOMPARE(rig.controller.controllerHolds(F::Backlash, 0), far.cell(F::Backlash, 0));
    QCOMPARE(summary(form), QStringLiteral("3 cells differ from the controller"));
    QCOMPARE(statusSpy.last().at(0).toString(),
             QStringLiteral("Verify: 3 cells differ from the controller and are marked"));
    QVERIFY(!rig.controller.isBusy());
    QVERIFY(button(form, "cmdWriteChanges")->isEnabled());
}

void ChangesTest::verifyAfterAFullWriteFindsTheGrid() {
    Rig rig;
    rig.wire->load(sampleTable(SpeedUnit::Pps, 3));
    rig.controller.setSpeedUnit(SpeedUnit::Pps);
    rig.open();
    const ChannelTable mine = sampleTable(SpeedUnit::Pps, 4);
    rig.loadIntoGrid(mine);
    QSignalSpy ended(&rig.controller, &AppController::transferEnded);
    rig.controller.requestWrite();
    QTRY_COMPARE_WITH_TIMEOUT(ended.size(), 1, kModelBoundMs);
    // Nothing read it: the written table is not what the controller is known to hold.
    QVERIFY(rig.controller.hasBaseline());
    QCOMPARE(rig.controller.controllerHolds(F::Lspd, 9), std::nullopt);
    QCOMPARE(rig.controller.unconfirmedCount(), kCellCount);
    QVERIFY(!rig.controller.gridMatches());
    QCOMPARE(rig.controller.markedCount(), 0);

    rig.controller.requestVerify();
    QTRY_COMPARE_WITH_TIMEOUT(ended.size(), 2, kModelBoundMs);
    QCOMPARE(rig.controller.markedCount(), 0);
    QVERIFY(rig.controller.gridMatches());
    QCOMPARE(rig.controller.status(), QString());
    QCOMPARE(rig.controller.messages().last(),
             QStringLiteral("Verified 176 cells on model: the controller holds the grid"));
    QCOMPARE(rig.sent().mid(2 + 272), expectedReadList(SpeedUnit::Pps));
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

void ChangesTest::panelFitsAboveTheFilePanel() {
    Rig rig;
    Form1 form(&rig.controller);
    const QRect area = layout::toPixels(layout::kConnectionArea);
    const int rule = layout::toPixels(layout::kRuleWidthTwips);
    const QRect inside = area.adjusted(rule, rule, -rule, -rule);
    const char* names[] = {"lblConnection",   "cboPort",     "cmdConnect", "lblLinkState",
                           "cmdWriteChanges", "cmdVerify",   "lblChanges", "prgTransfer",
                           "cmdCancel",       "txtMessages", "cmdTraffic"};
    QList<QWidget*> widgets;
    for (const char* name : names) {
        auto* w = form.findChild<QWidget*>(QString::fromLatin1(name));
        QVERIFY2(w, name);
        QVERIFY2(inside.contains(w->geometry()), name);
        widgets << w;
    }
    for (qsizetype i = 0; i < widgets.size(); ++i)
        for (qsizetype j = i + 1; j < widgets.size(); ++j)
            QVERIFY2(!widgets[i]->geometry().intersects(widgets[j]->geometry()),
                     qPrintable(widgets[i]->objectName() + " / " + widgets[j]->objectName()));
    // The new rows sit above the progress bar, and their texts fit.
    const QRect progress = widgets[7]->geometry();
    for (qsizetype i = 4; i <= 6; ++i) QVERIFY(widgets[i]->geometry().bottom() < progress.top());
    QVERIFY(widgets[10]->geometry().bottom() < progress.top());
    for (const char* name : {"cmdWriteChanges", "cmdVerify", "cmdTraffic"}) {
        auto* b = form.findChild<QPushButton*>(QString::fromLatin1(name));
        const QString text = b->text().remove(QLatin1Char('&'));
        QVERIFY2(b->fontMetrics().horizontalAdvance(text) + 8 <= b->width(), name);
    }
    auto* label = form.findChild<QLabel*>(QStringLiteral("lblChanges"));
    for (const QString& text : {QStringLiteral("176 cells differ from the controller"),
                                QStringLiteral("No baseline: read or verify first")})
        QVERIFY2(label->fontMetrics().horizontalAdvance(text) <= label->width(), qPrintable(text));
    // The message list keeps room for a few lines.
    QVERIFY(widgets[9]->height() >= 3 * widgets[9]->fontMetrics().lineSpacing());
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
#include "ChangesTest.moc"
