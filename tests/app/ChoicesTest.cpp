// The operator decides what goes out: a marked cell can take back what the
// controller holds, and a file can be held against the grid without loading
// it, cell by cell taken or left. In process against the simulator's model.
#include <QApplication>
#include <QContextMenuEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>

#include "AppFixture.h"
#include "ModelRig.h"
#include "app/FilePanel.h"

using namespace qx84r;
using namespace qx84r::test;

namespace {
using F = ParameterField;

QList<CellAt> listOf(const std::vector<CellAt>& cells) {
    return QList<CellAt>(cells.begin(), cells.end());
}

std::string otherByte(const std::string& byte) {
    return byte == "5A" ? "5B" : "5A";
}

// The entries of the cell's context menu, as it opens at a right click.
QStringList menuOf(QLineEdit* cell) {
    QStringList entries;
    QTimer::singleShot(0, [&entries] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu) return;
        for (QAction* a : menu->actions())
            if (!a->isSeparator())
                entries << a->text().remove(QLatin1Char('&')) +
                               (a->shortcut().isEmpty()
                                    ? QString()
                                    : QLatin1Char('\t') + a->shortcut().toString());
        menu->close();
    });
    QContextMenuEvent event(QContextMenuEvent::Mouse, cell->rect().center(),
                            cell->mapToGlobal(cell->rect().center()));
    QApplication::sendEvent(cell, &event);
    return entries;
}
}  // namespace

class ChoicesTest : public QObject {
    Q_OBJECT
private slots:
    void markedCellsTakeTheControllersValue();
    void compareMarksWithoutLoading_data();
    void compareMarksWithoutLoading();
    void compareEnds_data();
    void compareEnds();
    void theWindowOffersTheChoices();
    void pickedCellsTakeTheControllersValue();
};

void ChoicesTest::markedCellsTakeTheControllersValue() {
    Rig rig;
    const ChannelTable far = sampleTable(SpeedUnit::Code, 41);
    rig.readFrom(far);
    rig.controller.editCell(F::Rate, 2, QString::fromStdString(otherByte(far.cell(F::Rate, 2))));
    rig.controller.leaveCell(F::Rate, 2, true);
    rig.controller.editCell(F::Position, 7, QStringLiteral("+0000777"));
    rig.controller.leaveCell(F::Position, 7, true);
    rig.controller.editCell(F::Jog, 9, QStringLiteral("ZZ"));  // refused by the cell rule
    rig.controller.leaveCell(F::Jog, 9, true);
    QVERIFY(rig.controller.isFlagged(F::Jog, 9));
    QCOMPARE(rig.controller.markedCount(), 3);
    QVERIFY(rig.controller.canTakeControllerValue(F::Rate, 2));
    QVERIFY(!rig.controller.canTakeControllerValue(F::Jog, 9));   // refused: no entry
    QVERIFY(!rig.controller.canTakeControllerValue(F::Lmsw, 0));  // not marked

    // A selection: the refused and the unmarked cells stay as they are.
    QCOMPARE(rig.controller.takeControllerValues(
                 {{F::Rate, 2}, {F::Position, 7}, {F::Jog, 9}, {F::Lmsw, 0}}),
             2);
    QCOMPARE(rig.controller.table().cell(F::Rate, 2), far.cell(F::Rate, 2));
    QCOMPARE(rig.controller.table().cell(F::Position, 7), far.cell(F::Position, 7));
    QCOMPARE(rig.controller.table().cell(F::Jog, 9), std::string("ZZ"));
    QCOMPARE(listOf(rig.controller.markedCells()), QList<CellAt>({{F::Jog, 9}}));
    QCOMPARE(rig.controller.messages().last(),
             QStringLiteral("Took the controller's value of 2 cells"));

    // One step back and forth.
    rig.controller.undo();
    QCOMPARE(rig.controller.markedCount(), 3);
    QCOMPARE(rig.controller.table().cell(F::Position, 7), std::string("+0000777"));
    rig.controller.redo();
    QCOMPARE(rig.controller.markedCount(), 1);

    // Every marked cell at once; Write Changes then leaves them alone.
    rig.controller.editCell(F::Jog, 9, QString::fromStdString(otherByte(far.cell(F::Jog, 9))));
    rig.controller.leaveCell(F::Jog, 9, true);
    rig.controller.editCell(F::Backlash, 3, QStringLiteral("+0123"));
    rig.controller.leaveCell(F::Backlash, 3, true);
    QCOMPARE(rig.controller.takeControllerValues(), 2);
    QVERIFY(rig.controller.gridMatches());
    QVERIFY(!rig.controller.canWriteChanges());
    QCOMPARE(rig.sent().size(), 2 + 304);  // nothing was sent

    // A cell whose value on the controller is not known has nothing to take.
    rig.controller.setSpeedUnit(SpeedUnit::Pps);
    QVERIFY(rig.controller.isUnknown(F::Hspd, 0));
    QCOMPARE(rig.controller.takeControllerValues({{F::Hspd, 0}}), 0);
}

void ChoicesTest::compareMarksWithoutLoading_data() {
    QTest::addColumn<SpeedUnit>("fileUnit");
    QTest::newRow("a file in the grid's unit") << SpeedUnit::Code;
    QTest::newRow("a file in the other unit") << SpeedUnit::Pps;
}

void ChoicesTest::compareMarksWithoutLoading() {
    QFETCH(SpeedUnit, fileUnit);
    Rig rig;
    const ChannelTable far = sampleTable(SpeedUnit::Code, 42);
    rig.readFrom(far);
    ChannelTable file = far;
    const bool sameUnit = fileUnit == SpeedUnit::Code;
    if (!sameUnit) {  // speeds of its own, in its unit
        file = sampleTable(fileUnit, 42);
        for (F f : kAllFields)
            if (!isSpeed(f))
                for (int ch = 0; ch < kChannelCount; ++ch) file.setCell(f, ch, far.cell(f, ch));
    }
    file.setCell(F::Lmsw, 4, otherByte(far.cell(F::Lmsw, 4)));
    file.setCell(F::Position, 0, "+0004321");
    file.setCell(F::Mspd, 5, sameUnit ? (far.cell(F::Mspd, 5) == "10" ? "11" : "10") : "000123");
    writeParameterFile(rig.dir.path(), QStringLiteral("other.txt"), file);

    QSignalSpy cells(&rig.controller, &AppController::cellChanged);
    rig.controller.compare(rig.dir.path(), QStringLiteral("other.txt"));
    QCOMPARE(cells.size(), 0);  // the grid is not changed
    QVERIFY(rig.controller.table() == far);
    QVERIFY(rig.controller.isComparing());
    // In the other unit every speed is left out, the one that differs too.
    const QList<CellAt> differ = sameUnit
                                     ? QList<CellAt>({{F::Position, 0}, {F::Mspd, 5}, {F::Lmsw, 4}})
                                     : QList<CellAt>({{F::Position, 0}, {F::Lmsw, 4}});
    QCOMPARE(listOf(rig.controller.comparedCells()), differ);
    QCOMPARE(rig.controller.comparedHolds(F::Lmsw, 4), file.cell(F::Lmsw, 4));
    QCOMPARE(rig.controller.comparedHolds(F::Mspd, 5),
             sameUnit ? std::optional<std::string>(file.cell(F::Mspd, 5)) : std::nullopt);
    QCOMPARE(rig.controller.compareSummary(),
             sameUnit ? QStringLiteral("3 cells differ from other.txt")
                      : QStringLiteral("2 cells differ from other.txt (speeds left out)"));
    QCOMPARE(rig.controller.messages().last(),
             sameUnit ? QStringLiteral("3 cells differ from other.txt")
                      : QStringLiteral("2 cells differ from other.txt (speeds left out); the "
                                       "speeds are left out: other.txt holds them in PPS, the "
                                       "grid in Code"));
    QCOMPARE(rig.controller.markedCount(), 0);  // the controller's marks are apart

    // One cell, then the rest: each one step.
    QCOMPARE(rig.controller.takeComparedValues({{F::Lmsw, 4}, {F::Rate, 1}}), 1);
    QCOMPARE(rig.controller.table().cell(F::Lmsw, 4), file.cell(F::Lmsw, 4));
    QVERIFY(rig.controller.isMarked(F::Lmsw, 4));  // now it differs from the controller
    QCOMPARE(rig.controller.takeComparedValues(), int(differ.size()) - 1);
    QVERIFY(rig.controller.comparedCells().empty());
    QCOMPARE(rig.controller.compareSummary(),
             sameUnit ? QStringLiteral("other.txt holds the grid")
                      : QStringLiteral("other.txt holds the grid (speeds left out)"));
    rig.controller.undo();
    QCOMPARE(rig.controller.comparedCells().size(), differ.size() - 1);
    rig.controller.undo();
    QVERIFY(rig.controller.table() == far);
    QCOMPARE(rig.sent().size(), 2 + 304);  // nothing was sent

    // A file that cannot be read changes nothing.
    rig.controller.compare(rig.dir.path(), QStringLiteral("missing.txt"));
    QVERIFY(!rig.controller.status().isEmpty());
    QCOMPARE(rig.controller.comparedName(), QStringLiteral("other.txt"));
}

void ChoicesTest::compareEnds_data() {
    QTest::addColumn<QString>("by");
    QTest::newRow("the operator") << "end";
    QTest::newRow("Load") << "load";
    QTest::newRow("Data Read") << "read";
    QTest::newRow("Connect") << "connect";
}

void ChoicesTest::compareEnds() {
    QFETCH(QString, by);
    Rig rig;
    const ChannelTable far = sampleTable(SpeedUnit::Code, 43);
    rig.readFrom(far);
    ChannelTable file = far;
    file.setCell(F::Rate, 9, otherByte(far.cell(F::Rate, 9)));
    writeParameterFile(rig.dir.path(), QStringLiteral("other.txt"), file);
    rig.controller.compare(rig.dir.path(), QStringLiteral("other.txt"));
    QCOMPARE(rig.controller.comparedCells().size(), size_t(1));

    QSignalSpy changed(&rig.controller, &AppController::comparisonChanged);
    QSignalSpy ended(&rig.controller, &AppController::transferEnded);
    if (by == QLatin1String("end")) rig.controller.endCompare();
    if (by == QLatin1String("load")) rig.controller.load(rig.dir.path(), "other.txt");
    if (by == QLatin1String("read")) rig.controller.requestRead();
    if (by == QLatin1String("connect")) rig.controller.connectPort(QStringLiteral("model"));
    QVERIFY(!rig.controller.isComparing());
    QCOMPARE(changed.size(), 1);
    QVERIFY(!rig.controller.differsFromCompared(F::Rate, 9));
    QCOMPARE(rig.controller.compareSummary(), QString());
    if (by == QLatin1String("read")) QTRY_COMPARE_WITH_TIMEOUT(ended.size(), 1, kModelBoundMs);
}

// Through the window: the cell's menu and its keys, Compare and its buttons,
// the corner that marks a cell differing from the file.
void ChoicesTest::theWindowOffersTheChoices() {
    Rig rig;
    const ChannelTable far = sampleTable(SpeedUnit::Code, 44);
    rig.readFrom(far);
    Form1 form(&rig.controller);
    form.show();
    form.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    const std::string rate = otherByte(far.cell(F::Rate, 6));
    rig.controller.editCell(F::Rate, 6, QString::fromStdString(rate));
    rig.controller.leaveCell(F::Rate, 6, true);

    QLineEdit* cell = form.cellEdit(F::Rate, 6);
    const QStringList entries = menuOf(cell);
    QVERIFY2(entries.contains(QStringLiteral("Take the controller's value (%1)\tCtrl+R")
                                  .arg(QString::fromStdString(far.cell(F::Rate, 6)))),
             qPrintable(entries.join('|')));
    QVERIFY2(entries.contains(QStringLiteral(
                 "Take the controller's value of every marked cell (1)\tCtrl+Shift+R")),
             qPrintable(entries.join('|')));
    // An unmarked cell has no entry of its own.
    QVERIFY(
        !menuOf(form.cellEdit(F::Jog, 0))
             .join('|')
             .contains(QStringLiteral("(%1)").arg(QString::fromStdString(far.cell(F::Jog, 0)))));

    form.activateWindow();  // the menus took it
    QVERIFY(QTest::qWaitForWindowActive(&form));
    cell->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(cell));
    QTest::keyClick(cell, Qt::Key_R, Qt::ControlModifier);
    QCOMPARE(rig.controller.table().cell(F::Rate, 6), far.cell(F::Rate, 6));
    QCOMPARE(cell->text().toStdString(), far.cell(F::Rate, 6));
    QVERIFY(!cell->property(kMarkedProperty).toBool());

    // Compare: the file chosen in the list, held against the grid.
    ChannelTable file = far;
    file.setCell(F::Backlash, 2, "+0077");
    writeParameterFile(rig.dir.path(), QStringLiteral("other.txt"), file);
    form.filePanel()->setDirectory(rig.dir.path());
    QTRY_VERIFY_WITH_TIMEOUT(form.filePanel()->selectFile(QStringLiteral("other.txt")), 5000);
    auto* take = form.findChild<QPushButton*>(QStringLiteral("cmdTakeFileValues"));
    auto* end = form.findChild<QPushButton*>(QStringLiteral("cmdEndCompare"));
    QVERIFY(!take->isEnabled() && !end->isEnabled());
    QTest::mouseClick(form.findChild<QPushButton*>(QStringLiteral("cmdCompare")), Qt::LeftButton);
    auto* said = form.findChild<QLabel*>(QStringLiteral("lblCompare"));
    QCOMPARE(said->text(), QStringLiteral("1 cell differs from other.txt"));
    QCOMPARE(said->accessibleDescription(), said->text());
    QLineEdit* backlash = form.cellEdit(F::Backlash, 2);
    QVERIFY(backlash->property(kComparedProperty).toBool());
    QVERIFY(!form.cellEdit(F::Backlash, 3)->property(kComparedProperty).toBool());
    QVERIFY2(backlash->toolTip().contains(QStringLiteral("other.txt holds +0077")),
             qPrintable(backlash->toolTip()));
    QVERIFY2(backlash->accessibleDescription().contains(QStringLiteral("other.txt holds +0077")),
             qPrintable(backlash->accessibleDescription()));
    QVERIFY(
        menuOf(backlash).contains(QStringLiteral("Take the file's value (other.txt holds +0077)")));
    QVERIFY(take->isEnabled() && end->isEnabled());

    QTest::mouseClick(take, Qt::LeftButton);
    QCOMPARE(rig.controller.table().cell(F::Backlash, 2), std::string("+0077"));
    QVERIFY(!backlash->property(kComparedProperty).toBool());
    QVERIFY(backlash->property(kMarkedProperty).toBool());  // it differs from the controller now
    QCOMPARE(said->text(), QStringLiteral("other.txt holds the grid"));
    QVERIFY(!take->isEnabled());
    QTest::mouseClick(end, Qt::LeftButton);
    QCOMPARE(said->text(), QString());
    QVERIFY(!end->isEnabled());

    // Every marked cell at once, by its key.
    form.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    QTest::keyClick(&form, Qt::Key_R, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(rig.controller.table().cell(F::Backlash, 2), far.cell(F::Backlash, 2));
    QCOMPARE(rig.controller.markedCount(), 0);
    QCOMPARE(rig.sent().size(), 2 + 304);  // nothing was sent
}

// Several cells picked with Shift or Ctrl and a click, or Shift and the
// arrow keys: the menu's entry and Ctrl+R take the controller's value into
// each picked cell that has one, as one step; the refused, the unmarked and
// the cells not picked stay as they are.
void ChoicesTest::pickedCellsTakeTheControllersValue() {
    Rig rig;
    const ChannelTable far = sampleTable(SpeedUnit::Code, 45);
    rig.readFrom(far);
    Form1 form(&rig.controller);
    form.show();
    form.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    auto edit = [&rig](F f, int ch, const QString& text) {
        rig.controller.editCell(f, ch, text);
        rig.controller.leaveCell(f, ch, true);
    };
    const auto other = [&far](F f, int ch) {
        return QString::fromStdString(otherByte(far.cell(f, ch)));
    };
    edit(F::Rate, 2, other(F::Rate, 2));
    edit(F::Jog, 4, other(F::Jog, 4));
    edit(F::Lmsw, 3, QStringLiteral("ZZ"));  // refused: nothing to take
    edit(F::Rate, 9, other(F::Rate, 9));     // marked, but never picked
    QCOMPARE(rig.controller.markedCount(), 4);

    // Rate of CH2 to Jog of CH4: three columns of three channels.
    QTest::mouseClick(form.cellEdit(F::Rate, 2), Qt::LeftButton);
    QTest::mouseClick(form.cellEdit(F::Jog, 4), Qt::LeftButton, Qt::ShiftModifier);
    QCOMPARE(form.pickedCells().count(), 9);
    for (F f : {F::Rate, F::Lmsw, F::Jog})
        for (int ch = 2; ch <= 4; ++ch)
            QVERIFY2(form.cellEdit(f, ch)->property(kPickedProperty).toBool(),
                     cellLabel(f, ch).c_str());
    QVERIFY(!form.cellEdit(F::Rate, 9)->property(kPickedProperty).toBool());
    QVERIFY(!form.cellEdit(F::Rate, 5)->property(kPickedProperty).toBool());
    QVERIFY(form.cellEdit(F::Lmsw, 2)->accessibleDescription().contains(QStringLiteral("picked")));

    // The menu of any picked cell, marked or not, takes the two that can.
    QStringList entries = menuOf(form.cellEdit(F::Lmsw, 2));
    QVERIFY2(entries.contains(
                 QStringLiteral("Take the controller's value (2 of the picked cells)\tCtrl+R")),
             qPrintable(entries.join('|')));
    QVERIFY(form.pickedCells().isMany());  // the right click kept them
    form.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    form.cellEdit(F::Jog, 4)->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(form.cellEdit(F::Jog, 4)));
    QCOMPARE(form.pickedCells().count(), 9);
    QTest::keyClick(form.cellEdit(F::Jog, 4), Qt::Key_R, Qt::ControlModifier);
    QCOMPARE(rig.controller.table().cell(F::Rate, 2), far.cell(F::Rate, 2));
    QCOMPARE(rig.controller.table().cell(F::Jog, 4), far.cell(F::Jog, 4));
    QCOMPARE(rig.controller.table().cell(F::Lmsw, 3), std::string("ZZ"));
    QCOMPARE(listOf(rig.controller.markedCells()), QList<CellAt>({{F::Rate, 9}, {F::Lmsw, 3}}));
    rig.controller.undo();  // one step
    QCOMPARE(rig.controller.markedCount(), 4);
    rig.controller.redo();

    // Nothing left to take in the picked cells: no entry for them.
    entries = menuOf(form.cellEdit(F::Rate, 3));
    QVERIFY2(!entries.join('|').contains(QStringLiteral("picked cells")),
             qPrintable(entries.join('|')));

    // Ctrl and a click takes a cell out; Shift and Down grows the block from
    // its anchor; a plain click picks one cell alone.
    form.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    QTest::mouseClick(form.cellEdit(F::Rate, 9), Qt::LeftButton, Qt::ControlModifier);
    QCOMPARE(form.pickedCells().count(), 10);
    QTest::mouseClick(form.cellEdit(F::Rate, 9), Qt::LeftButton, Qt::ControlModifier);
    QCOMPARE(form.pickedCells().count(), 9);
    QTest::mouseClick(form.cellEdit(F::Rate, 8), Qt::LeftButton);
    QCOMPARE(form.pickedCells().count(), 1);
    QVERIFY(!form.cellEdit(F::Rate, 2)->property(kPickedProperty).toBool());
    QTest::keyClick(form.cellEdit(F::Rate, 8), Qt::Key_Down, Qt::ShiftModifier);
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(form.cellEdit(F::Rate, 9)));
    QCOMPARE(listOf(form.pickedCells().cells()), QList<CellAt>({{F::Rate, 8}, {F::Rate, 9}}));
    QTest::keyClick(form.cellEdit(F::Rate, 9), Qt::Key_R, Qt::ControlModifier);
    QCOMPARE(rig.controller.table().cell(F::Rate, 9), far.cell(F::Rate, 9));

    // Speeds not known in the other unit have nothing to take, edited or not.
    rig.controller.setSpeedUnit(SpeedUnit::Pps);
    edit(F::Hspd, 1, QStringLiteral("000777"));
    QVERIFY(rig.controller.isUnknown(F::Hspd, 1));
    QTest::mouseClick(form.cellEdit(F::Hspd, 0), Qt::LeftButton);
    QTest::mouseClick(form.cellEdit(F::Mspd, 1), Qt::LeftButton, Qt::ShiftModifier);
    QCOMPARE(form.pickedCells().count(), 4);
    entries = menuOf(form.cellEdit(F::Hspd, 1));
    QVERIFY2(!entries.join('|').contains(QStringLiteral("picked cells")),
             qPrintable(entries.join('|')));
    QCOMPARE(rig.controller.table().cell(F::Hspd, 1), std::string("000777"));
    QCOMPARE(rig.sent().size(), 2 + 304);  // nothing was sent
}

QTEST_MAIN(ChoicesTest)
#include "ChoicesTest.moc"
