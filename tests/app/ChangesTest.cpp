// What the window knows the controller holds and the cells it marks as
// different: learnt from reads, forgotten with the link or the unit, and
// Verify; in process against the simulator's ControllerModel for the states
// and the exact lines. Write Changes itself: WriteChangesTest.cpp.
#include <QLabel>

#include "AppFixture.h"
#include "ChangesFixture.h"
#include "ModelRig.h"
#include "app/Layout.h"

using namespace qx84r;
using namespace qx84r::test;

namespace {
// Reads the label the operator sees, not the controller's own marksSummary(), so a comparison also
// fails when the right state was never passed on to the window.
QString summary(const Form1& form) {
    return form.findChild<QLabel*>(QStringLiteral("lblChanges"))->text();
}
// The cell shows its mark (the border); its text is never made bold, which
// would widen it.
bool showsMark(const QLineEdit* cell) {
    // A property that was never set converts to false, so a cell that has not been marked yet
    // counts as unmarked.
    return cell->property(kMarkedProperty).toBool();
}
}  // namespace

// Each test builds its own Rig, so no link, baseline or mark is carried from one to the next and
// they can run singly. A slot ending in _data is not a test: it fills the rows that the slot of
// the same name fetches with QFETCH.
class ChangesTest : public QObject {
    Q_OBJECT
private slots:
    void cellsAreMarkedByValueOnlyWhereSomethingIsKnown();
    void baselineIsForgottenWhenTheLinkChanges_data();
    void baselineIsForgottenWhenTheLinkChanges();
    void mistypedPortKeepsTheLinkAndTheMarks_data();
    void mistypedPortKeepsTheLinkAndTheMarks();
    void unitChangeDropsTheSpeedBaseline();
    void refusedSpeedIsJudgedAgainOnAChangeOfUnit();
    void verifyMarksTheDifferencesAndLeavesTheGrid();
    void verifyAfterAFullWriteFindsTheGrid();
    void panelFitsAboveTheFilePanel();
};

// One rig is taken through the states in turn: nothing known, all matching, same values in other
// forms, two differences, one taken back, the other written. Each step starts from the grid and
// the baseline the one before it left, so the order cannot be changed freely.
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
    // Called directly, because a disabled button would swallow a click: the controller must turn
    // the request down by itself. No link has been opened yet, so not even the two resets of an
    // open are among the lines sent.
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
    // The number drops the sign and the leading zero: "+0500074" becomes "500074", another text
    // with the same value.
    rig.controller.editCell(F::Position, 2, QString::number(std::stol(position)));
    rig.controller.editCell(F::ByteF, 0,  // "B3"
                            QString::fromStdString(far.cell(F::ByteF, 0)).toLower());
    QCOMPARE(rig.controller.markedCount(), 0);
    QVERIFY(!writeChangesButton->isEnabled());
    // Also used at the end of the test, where everything after this count must be the two lines of
    // Write Changes. That proves as well that the edits in between send nothing.
    const auto before = rig.sent().size();
    rig.controller.requestWriteChanges();
    QCOMPARE(rig.controller.status(),
             QStringLiteral("Nothing to write: the grid matches the controller"));
    QCOMPARE(rig.sent().size(), before);

    // A value that differs is marked apart from a refusal, with the
    // controller's value in its tool tip.
    rig.controller.editCell(F::Jog, 9, QStringLiteral("00"));
    // Two cells in different columns: the first is typed back to its old value further down, the
    // second stays different and is the one Write Changes has to send.
    rig.controller.editCell(F::Lmsw, 4, QStringLiteral("AB"));
    QCOMPARE(summary(form), QStringLiteral("2 cells differ from the controller"));
    QVERIFY(writeChangesButton->isEnabled());
    QLineEdit* cell = form.cellEdit(F::Jog, 9);
    QCOMPARE(
        cell->toolTip(),
        QStringLiteral("The controller holds %1").arg(QString::fromStdString(far.cell(F::Jog, 9))));
    QVERIFY(showsMark(cell));
    QVERIFY(!cell->font().bold());
    // Both comparisons are needed: the mark must stand out from an ordinary cell and must not be
    // mistaken for a refused value.
    const QColor mark = cell->palette().color(QPalette::Base);
    QVERIFY(mark != form.palette().color(QPalette::Base));
    QVERIFY(mark != kRefused);
    // The neighbouring channel in the same column shows that the mark belongs to one cell and does
    // not spread.
    QLineEdit* plain = form.cellEdit(F::Jog, 8);
    QVERIFY(!showsMark(plain));
    QCOMPARE(plain->toolTip(), QString());
    QCOMPARE(plain->palette().color(QPalette::Base), form.palette().color(QPalette::Base));

    // Typed back to the controller's value, the mark goes.
    rig.controller.editCell(F::Jog, 9, QString::fromStdString(far.cell(F::Jog, 9)));
    // A mark follows from comparing the cell with the baseline, not from the cell having been
    // edited, so restoring the value is enough to remove it.
    QVERIFY(!showsMark(cell));
    QCOMPARE(cell->toolTip(), QString());
    QCOMPARE(summary(form), QStringLiteral("1 cell differs from the controller"));
    QCOMPARE(marked(rig.controller), QList<CellAt>({{F::Lmsw, 4}}));

    // Alt+C presses Write Changes.
    QSignalSpy ended(&rig.controller, &AppController::transferEnded);
    // A button's Alt shortcut does not fire while the button is hidden, so the form has to be on
    // screen before the key is sent.
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QTest::keyClick(&form, Qt::Key_C, Qt::AltModifier);
    QTRY_COMPARE_WITH_TIMEOUT(ended.size(), 1, kModelBoundMs);
    // The first line carries the typed AB to 4D; the second names 4D again without a value and
    // reads it back. That is why the grid counts as matching at once here, whereas after a full
    // write every cell is unconfirmed. The Jog cell that was typed back is not sent.
    QCOMPARE(rig.sent().mid(before), QStringList({"S54DAB", "S44D"}));
    QCOMPARE(summary(form), QStringLiteral("The grid matches the controller"));
    QVERIFY(!writeChangesButton->isEnabled());
    QVERIFY(verifyButton->isEnabled());
}

void ChangesTest::baselineIsForgottenWhenTheLinkChanges_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("Connect") << "connect";
    QTest::newRow("unplugged while idle") << "unplug";
    QTest::newRow("lost during Write Changes") << "apply";
}

// Each row loses or replaces the link in its own way, then all three meet in the same checks: the
// baseline, the marks and the button must go, and the typed values must stay.
void ChangesTest::baselineIsForgottenWhenTheLinkChanges() {
    QFETCH(QString, how);
    Rig rig;
    Form1 form(&rig.controller);
    rig.readFrom(sampleTable(SpeedUnit::Code, 6));
    // Two edits, so that the row that breaks off Write Changes can end with one cell written and
    // one not.
    rig.controller.editCell(F::Rate, 2, QStringLiteral("01"));
    rig.controller.editCell(F::Jog, 2, QStringLiteral("02"));
    QCOMPARE(rig.controller.markedCount(), 2);

    if (how == QLatin1String("connect")) {
        // Another controller may be behind the same port now.
        rig.controller.connectPort(QStringLiteral("model"));
        // connectPort() leaves the Open state at once, so this wait cannot be satisfied by the
        // link that was there before.
        QTRY_COMPARE_WITH_TIMEOUT(rig.controller.linkState(), LinkState::Open, kModelBoundMs);
    } else if (how == QLatin1String("unplug")) {
        // No command is under way here, so the loss has to be noticed without a failed send.
        rig.wire->unplug("the device hung up (unplugged?)");
        QTRY_COMPARE_WITH_TIMEOUT(rig.controller.linkState(), LinkState::Lost, kModelBoundMs);
    } else {
        // The limit counts from the lines already sent, so exactly one more line gets through and
        // the link dies inside Write Changes.
        rig.wire->hangUpAfter(static_cast<int>(rig.sent().size()) + 1, "gone");
        // The helper waits for transferEnded, which comes for a transfer that failed too, so the
        // link state can be checked right away.
        writeChanges(rig);
        QCOMPARE(rig.controller.linkState(), LinkState::Lost);
        QVERIFY2(rig.controller.status().contains(QStringLiteral("1 of 2 changed cells written")),
                 qPrintable(rig.controller.status()));
    }
    QVERIFY(!rig.controller.hasBaseline());
    QCOMPARE(rig.controller.controllerHolds(F::Rate, 2), std::nullopt);
    // The two edited cells still differ from what was read earlier, but without a baseline there
    // is nothing to compare them with, so they lose their marks.
    QCOMPARE(rig.controller.markedCount(), 0);
    QCOMPARE(summary(form), QStringLiteral("No baseline: read or verify first"));
    QVERIFY(!showsMark(form.cellEdit(F::Rate, 2)));
    QVERIFY(!button(form, "cmdWriteChanges")->isEnabled());
    // The grid keeps what the operator typed.
    QCOMPARE(rig.controller.table().cell(F::Rate, 2), std::string("01"));
}

// Each name is wrong in its form alone, so it can be refused without trying to open anything. The
// second column is a piece of the typed name that the status must repeat.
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
    // Checked without waiting: had a connect begun, the state would be Opening at this point.
    QCOMPARE(rig.controller.linkState(), LinkState::Open);
    QCOMPARE(rig.controller.portName(), port);
    QVERIFY2(rig.controller.status().contains(reason), qPrintable(rig.controller.status()));
    // The status gives the reason first and ends with the port still in use, so the operator can
    // tell that the old link was kept.
    QVERIFY2(rig.controller.status().endsWith(QStringLiteral("; still on ") + port),
             qPrintable(rig.controller.status()));
    QCOMPARE(marked(rig.controller), QList<CellAt>({{F::Rate, 2}}));
    QVERIFY(button(form, "cmdWriteChanges")->isEnabled());
    QVERIFY(button(form, "cmdVerify")->isEnabled());
}

// One speed and one other cell are edited, to show that a change of unit forgets the three speed
// columns only and keeps the rest of the baseline.
void ChangesTest::unitChangeDropsTheSpeedBaseline() {
    Rig rig;
    const ChannelTable far = sampleTable(SpeedUnit::Code, 8);
    rig.readFrom(far);
    rig.controller.editCell(F::Hspd, 0, QStringLiteral("01"));
    rig.controller.editCell(F::Rate, 0, QStringLiteral("01"));
    QCOMPARE(rig.controller.markedCount(), 2);

    rig.controller.setSpeedUnit(SpeedUnit::Pps);
    QCOMPARE(rig.controller.controllerHolds(F::Hspd, 0), std::nullopt);
    // This cell was never edited: the whole column is forgotten, not just the marked cell.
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
    // Three speed columns of 16 channels make the 48 that the summary counts apart from the one
    // real difference.
    QCOMPARE(rig.controller.unknownCells().size(), size_t(3 * kChannelCount));
    QCOMPARE(rig.controller.marksSummary(), QStringLiteral("1 differs, 48 not known in Code"));

    QSignalSpy ended(&rig.controller, &AppController::transferEnded);
    rig.controller.requestVerify();
    QTRY_COMPARE_WITH_TIMEOUT(ended.size(), 1, kModelBoundMs);
    QCOMPARE(rig.controller.controllerHolds(F::Hspd, 0), far.cell(F::Hspd, 0));
    // The speeds in the grid came through both changes of unit with their values: once they are
    // known again, only the edited one differs. The list goes by column, so HSPD comes before
    // RATE.
    QCOMPARE(marked(rig.controller), QList<CellAt>({{F::Hspd, 0}, {F::Rate, 0}}));
    QVERIFY(rig.controller.unknownCells().empty());
}

// A cell refused for its unit is judged again when the unit changes.
void ChangesTest::refusedSpeedIsJudgedAgainOnAChangeOfUnit() {
    // No link is opened: refusing a value depends only on its text and the unit in force.
    Rig rig;
    rig.controller.editCell(F::Hspd, 4, QStringLiteral("6"));
    rig.controller.leaveCell(F::Hspd, 4, true);
    QVERIFY(rig.controller.isFlagged(F::Hspd, 4));
    const QString inCode = rig.controller.flagReason(F::Hspd, 4);
    rig.controller.setSpeedUnit(SpeedUnit::Pps);
    QVERIFY(rig.controller.isFlagged(F::Hspd, 4));
    // "6" is refused in both units, so the flag stays, but the reason must be the one for the new
    // unit and not the text left over from Code.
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
    // No leaveCell() comes between, so it is setSpeedUnit() itself that judges the cell again and
    // lifts the refusal.
    QVERIFY(!rig.controller.isFlagged(F::Mspd, 4));
    QCOMPARE(rig.controller.flagReason(F::Mspd, 4), QString());

    // Once no refusal is left, the status line no longer shows one.
    Rig fresh;
    // A second rig, so that this refusal is the only one there is and nothing earlier can be what
    // the status line shows.
    fresh.controller.setSpeedUnit(SpeedUnit::Pps);
    fresh.controller.editCell(F::Lspd, 9, QStringLiteral("3C"));
    fresh.controller.leaveCell(F::Lspd, 9, true);
    QVERIFY(fresh.controller.status().startsWith(QStringLiteral("CH9 LSPD")));
    fresh.controller.setSpeedUnit(SpeedUnit::Code);
    QCOMPARE(fresh.controller.status(), QString());
    // Only the status line is cleared; the message list keeps the refusal as a record.
    QVERIFY(fresh.controller.messages().join('\n').contains(QStringLiteral("CH9 LSPD")));
}

void ChangesTest::verifyMarksTheDifferencesAndLeavesTheGrid() {
    Rig rig;
    const ChannelTable far = sampleTable(SpeedUnit::Code, 9);
    ChannelTable mine = far;
    // The three changes lie in different columns and include the first and the last channel, so a
    // comparison that stops one short at either end would miss one.
    mine.setCell(F::Position, 15, "+0000001");
    mine.setCell(F::Mspd, 3, "00");
    mine.setCell(F::Backlash, 0, "+9999");
    rig.wire->load(far);
    rig.open();
    rig.loadIntoGrid(mine);
    QCOMPARE(rig.controller.markedCount(), 0);

    Form1 form(&rig.controller);
    // The spies are made after the grid was loaded, so a cellChanged counted here can only come
    // from Verify.
    QSignalSpy cells(&rig.controller, &AppController::cellChanged);
    QSignalSpy ended(&rig.controller, &AppController::transferEnded);
    QSignalSpy statusSpy(&rig.controller, &AppController::statusChanged);
    rig.controller.requestVerify();
    // These checks run before the event loop does, so the state and the buttons must change within
    // requestVerify() itself. Otherwise a second transfer could be started before the first reply
    // arrives.
    QVERIFY(rig.controller.isVerifying());
    QVERIFY(!button(form, "cmdDataRead")->isEnabled());
    QVERIFY(!button(form, "cmdDataWrite")->isEnabled());
    QVERIFY(!button(form, "cmdVerify")->isEnabled());
    QVERIFY(button(form, "cmdCancel")->isEnabled());
    QTRY_COMPARE_WITH_TIMEOUT(ended.size(), 1, kModelBoundMs);

    // After the two resets of the open, Verify sends the same 304 lines as a full read; what
    // differs is that the answers go to the baseline and not to the grid.
    QCOMPARE(rig.sent(), QStringList({"S1R", "S1R"}) + expectedReadList(SpeedUnit::Code));
    QCOMPARE(cells.size(), 0);
    QVERIFY(rig.controller.table() == mine);
    for (ParameterField f : kAllFields)
        for (int ch = 0; ch < kChannelCount; ++ch)
            QCOMPARE(form.cellEdit(f, ch)->text().toStdString(), mine.cell(f, ch));
    // The order is by column first: CH15 leads because Position comes before MSPD and Backlash,
    // whatever the channel.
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
    // The unit is set before the link is opened and the grid filled, because changing it later
    // would drop the speeds from the baseline.
    rig.controller.setSpeedUnit(SpeedUnit::Pps);
    rig.open();
    const ChannelTable mine = sampleTable(SpeedUnit::Pps, 4);
    rig.loadIntoGrid(mine);
    // One spy serves both transfers, so the wait is for a count of 1 after the write and of 2
    // after Verify.
    QSignalSpy ended(&rig.controller, &AppController::transferEnded);
    rig.controller.requestWrite();
    QTRY_COMPARE_WITH_TIMEOUT(ended.size(), 1, kModelBoundMs);
    // Nothing read it: the written table is not what the controller is known to hold.
    QVERIFY(rig.controller.hasBaseline());
    QCOMPARE(rig.controller.controllerHolds(F::Lspd, 9), std::nullopt);
    // Unconfirmed is a state of its own: such a cell is not marked as different, yet it keeps
    // gridMatches() false until something reads it back.
    QCOMPARE(rig.controller.unconfirmedCount(), kCellCount);
    QVERIFY(!rig.controller.gridMatches());
    QCOMPARE(rig.controller.markedCount(), 0);

    rig.controller.requestVerify();
    QTRY_COMPARE_WITH_TIMEOUT(ended.size(), 2, kModelBoundMs);
    QCOMPARE(rig.controller.markedCount(), 0);
    QVERIFY(rig.controller.gridMatches());
    QCOMPARE(rig.controller.status(), QString());
    // 11 columns of 16 channels make the 176 cells. Success is reported in the message list only
    // and leaves the status line empty.
    QCOMPARE(rig.controller.messages().last(),
             QStringLiteral("Verified 176 cells on model: the controller holds the grid"));
    // Skips the 2 resets of the open and the 272 commands of the write; what remains must be
    // exactly one full read.
    QCOMPARE(rig.sent().mid(2 + 272), expectedReadList(SpeedUnit::Pps));
}

void ChangesTest::panelFitsAboveTheFilePanel() {
    Rig rig;
    Form1 form(&rig.controller);
    const QRect area = layout::toPixels(layout::kConnectionArea);
    const int rule = layout::toPixels(layout::kRuleWidthTwips);
    // The frame's own line is taken off on all four sides, so a widget that touches it counts as
    // outside.
    const QRect inside = area.adjusted(rule, rule, -rule, -rule);
    // The order matters: the checks below pick widgets by index, 4 to 6 for the new rows, 7 for
    // the progress bar, 9 for the messages and 10 for the traffic button. Add new names at the end
    // or adjust those numbers.
    const char* names[] = {"lblConnection",   "cboPort",     "cmdConnect", "lblLinkState",
                           "cmdWriteChanges", "cmdVerify",   "lblChanges", "prgTransfer",
                           "cmdCancel",       "txtMessages", "cmdTraffic"};
    QList<QWidget*> widgets;
    for (const char* name : names) {
        auto* w = form.findChild<QWidget*>(QString::fromLatin1(name));
        QVERIFY2(w, name);
        // geometry() is relative to the widget's parent, so it can be compared with the area only
        // for direct children of the form.
        QVERIFY2(inside.contains(w->geometry()), name);
        widgets << w;
    }
    // Starting at i + 1 takes each pair once and never compares a widget with itself; the 11
    // widgets give 55 pairs.
    for (qsizetype i = 0; i < widgets.size(); ++i)
        for (qsizetype j = i + 1; j < widgets.size(); ++j)
            QVERIFY2(!widgets[i]->geometry().intersects(widgets[j]->geometry()),
                     qPrintable(widgets[i]->objectName() + " / " + widgets[j]->objectName()));
    // The new rows sit above the progress bar, and their texts fit.
    const QRect progress = widgets[7]->geometry();
    // QRect::bottom() is the last row of pixels inside the rectangle, so a widget ending at 99 may
    // sit directly on a bar starting at 100.
    for (qsizetype i = 4; i <= 6; ++i) QVERIFY(widgets[i]->geometry().bottom() < progress.top());
    QVERIFY(widgets[10]->geometry().bottom() < progress.top());
    for (const char* name : {"cmdWriteChanges", "cmdVerify", "cmdTraffic"}) {
        auto* b = form.findChild<QPushButton*>(QString::fromLatin1(name));
        // The & only marks the shortcut letter and is not drawn, so it must not count towards the
        // width. text() returns a copy, so the button keeps its shortcut.
        const QString text = b->text().remove(QLatin1Char('&'));
        // The 8 pixels leave room for the button's edges on both sides of the text.
        QVERIFY2(b->fontMetrics().horizontalAdvance(text) + 8 <= b->width(), name);
    }
    auto* label = form.findChild<QLabel*>(QStringLiteral("lblChanges"));
    // 176 is the highest count there can be, with every cell different, so smaller counts fit as
    // well.
    for (const QString& text : {QStringLiteral("176 cells differ from the controller"),
                                QStringLiteral("No baseline: read or verify first")})
        QVERIFY2(label->fontMetrics().horizontalAdvance(text) <= label->width(), qPrintable(text));
    // The message list keeps room for a few lines.
    QVERIFY(widgets[9]->height() >= 3 * widgets[9]->fontMetrics().lineSpacing());
}

QTEST_MAIN(ChangesTest)
#include "ChangesTest.moc"
