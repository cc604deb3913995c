// What the window says the controller holds rests on reads alone: a write
// that nothing read back is "written, not confirmed", a read-back that
// failed keeps its mark, a cell whose value is not known looks so and is
// asked for before it goes out, and a close does not lose edits unasked.
// In process against the simulator's model, which here may ignore every
// write, answer junk or fall silent: what the model holds is the truth.
#include <QCheckBox>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>
#include <functional>

#include "AppFixture.h"
#include "ModelRig.h"

using namespace qx84r;
using namespace qx84r::test;

namespace {
using F = ParameterField;

// `far` with three cells changed.
ChannelTable threeChanged(const ChannelTable& far) {
    ChannelTable t = far;
    t.setCell(F::Position, 2, "+0001234");
    t.setCell(F::Rate, 3, far.cell(F::Rate, 3) == "1F" ? "2F" : "1F");
    t.setCell(F::Backlash, 9, "+0042");
    return t;
}

QList<CellAt> marked(const AppController& controller) {
    const std::vector<CellAt> cells = controller.markedCells();
    return QList<CellAt>(cells.begin(), cells.end());
}

// Waits for `count` ends of transfers in all, counted by `ended`.
void waitEnded(QSignalSpy& ended, int count) {
    QTRY_COMPARE_WITH_TIMEOUT(int(ended.size()), count, kModelBoundMs);
}

// Acts on the first modal box named `name` as soon as it shows: `act` gets
// it and answers it. Remembers its text.
struct BoxHandler {
    QString text;
    int shown = 0;
    QTimer timer;
    BoxHandler(const QString& name, std::function<void(QMessageBox*)> act) {
        timer.setInterval(10);
        QObject::connect(&timer, &QTimer::timeout, [this, name, act] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || box->objectName() != name) return;
            text = box->text();
            ++shown;
            act(box);
        });
        timer.start();
    }
};

QPushButton* buttonWithText(QMessageBox* box, const QString& text) {
    for (QAbstractButton* b : box->buttons())
        if (b->text().remove(QLatin1Char('&')) == text) return qobject_cast<QPushButton*>(b);
    return nullptr;
}
}  // namespace

Q_DECLARE_METATYPE(qx84r::ParameterField)

class ClaimsTest : public QObject {
    Q_OBJECT
private slots:
    void dataWriteIsNotAMatch_data();
    void dataWriteIsNotAMatch();
    void failedReadBackKeepsItsMark_data();
    void failedReadBackKeepsItsMark();
    void notTakenCellStaysMarkedThroughADataWrite();
    void stoppedVerifyLeavesNoClaimStanding_data();
    void stoppedVerifyLeavesNoClaimStanding();
    void unknownCellsLookSoAndAreAskedFor_data();
    void unknownCellsLookSoAndAreAskedFor();
    void closeAsksBeforeEditsAreLost_data();
    void closeAsksBeforeEditsAreLost();
    void aSignalWhileAQuestionIsOpenEndsWithoutIt_data();
    void aSignalWhileAQuestionIsOpenEndsWithoutIt();
};

void ClaimsTest::dataWriteIsNotAMatch_data() {
    QTest::addColumn<QString>("controller");  // takes, ignores, silent
    QTest::addColumn<bool>("readBack");       // "Read back after Data Write"
    QTest::newRow("takes the writes, nothing read back") << "takes" << false;
    QTest::newRow("ignores the writes, nothing read back") << "ignores" << false;
    QTest::newRow("takes the writes, read back") << "takes" << true;
    QTest::newRow("ignores the writes, read back") << "ignores" << true;
    QTest::newRow("nothing on the line, read back") << "silent" << true;
}

// Data Read, a Load with three changed cells, Data Write: whatever the
// controller made of it, only a read says what it holds.
void ClaimsTest::dataWriteIsNotAMatch() {
    QFETCH(QString, controller);
    QFETCH(bool, readBack);
    Rig rig;
    const ChannelTable far = sampleTable(SpeedUnit::Code, 31);
    rig.readFrom(far);
    const ChannelTable mine = threeChanged(far);
    rig.loadIntoGrid(mine);
    const QList<CellAt> three = {{F::Position, 2}, {F::Rate, 3}, {F::Backlash, 9}};
    QCOMPARE(marked(rig.controller), three);

    if (controller == QLatin1String("ignores")) rig.wire->ignoreWrites();
    if (controller == QLatin1String("silent")) {
        rig.wire->ignoreWrites();
        rig.wire->answerWith([](std::string_view) { return std::string(); });
    }
    Form1 form(&rig.controller);
    auto* box = form.findChild<QCheckBox*>(QStringLiteral("chkReadBack"));
    QVERIFY(box);
    QVERIFY(!box->isChecked());  // off unless chosen
    if (readBack) box->click();
    QCOMPARE(rig.controller.readBackAfterWrite(), readBack);

    QSignalSpy ended(&rig.controller, &AppController::transferEnded);
    rig.controller.requestWrite();
    waitEnded(ended, 1);
    QCOMPARE(rig.sent().mid(2 + 304), expectedWriteList(mine));

    if (!readBack) {
        QCOMPARE(rig.controller.messages().last(),
                 QStringLiteral("Wrote 272 commands to model, not read back: Verify confirms "
                                "them"));
        QCOMPARE(rig.controller.status(), QString());
        // The three cells are still marked against what was read; nothing matches yet.
        QCOMPARE(marked(rig.controller), three);
        QCOMPARE(rig.controller.unconfirmedCount(), kCellCount);
        QVERIFY(!rig.controller.gridMatches());
        QCOMPARE(rig.controller.marksSummary(),
                 QStringLiteral("3 cells differ from the controller\n272 commands not read back"));
        QCOMPARE(form.findChild<QLabel*>(QStringLiteral("lblChanges"))->text(),
                 rig.controller.marksSummary());
        QCOMPARE(rig.controller.controllerHolds(F::Rate, 3), far.cell(F::Rate, 3));
        QCOMPARE(rig.controller.unconfirmedWhy(F::Jog, 7),
                 QStringLiteral("Data Write reads nothing back"));
        QVERIFY2(
            form.cellEdit(F::Rate, 3)
                ->toolTip()
                .contains(QStringLiteral("Written, not confirmed: Data Write reads nothing back")),
            qPrintable(form.cellEdit(F::Rate, 3)->toolTip()));
        QVERIFY(rig.controller.canWriteChanges());
        return;
    }

    // The Verify follows the write at once and the panel states its result.
    QCOMPARE(rig.controller.messages().filter(QStringLiteral("Wrote 272 commands")),
             QStringList({"Wrote 272 commands to model; reading them back"}));
    waitEnded(ended, 2);
    const QStringList verified = rig.sent().mid(2 + 304 + 272);
    QCOMPARE(verified, expectedReadList(SpeedUnit::Code).mid(0, verified.size()));
    QCOMPARE(verified.size(), controller == QLatin1String("silent") ? 3 : 304);
    QVERIFY(rig.controller.table() == mine);  // a Verify changes no cell
    if (controller == QLatin1String("takes")) {
        QCOMPARE(rig.controller.messages().last(),
                 QStringLiteral("Verified 176 cells on model: the controller holds the grid"));
        QVERIFY(rig.controller.gridMatches());
        QCOMPARE(rig.controller.marksSummary(), QStringLiteral("The grid matches the controller"));
    } else if (controller == QLatin1String("ignores")) {
        QCOMPARE(rig.controller.status(),
                 QStringLiteral("Verify: 3 cells differ from the controller and are marked"));
        QCOMPARE(marked(rig.controller), three);
        QCOMPARE(rig.controller.unconfirmedCount(), 0);
        QCOMPARE(rig.controller.marksSummary(),
                 QStringLiteral("3 cells differ from the controller"));
    } else {
        QCOMPARE(rig.controller.status(),
                 QStringLiteral("Verify stopped after 0 of 176 cells: no reply from the "
                                "controller to S400 (CH0); the grid was not changed; 176 cells "
                                "not known until a Verify reads them"));
        QVERIFY(!rig.controller.gridMatches());
        QCOMPARE(rig.controller.marksSummary(),
                 QStringLiteral("176 cells not known in Code\n272 commands not read back"));
    }
}

void ClaimsTest::failedReadBackKeepsItsMark_data() {
    QTest::addColumn<QString>("answer");  // to the read-back of CH3 Rate
    QTest::addColumn<QString>("fault");
    QTest::newRow("junk") << "R??\r\n"
                          << "the controller answered S43C (CH3) with \"R??\" where";
    QTest::newRow("nothing") << ""
                             << "no reply from the controller to S43C (CH3)";
}

// Write Changes of CH3 Rate to a controller that ignores the write and
// then answers its read-back with junk, or not at all.
void ClaimsTest::failedReadBackKeepsItsMark() {
    QFETCH(QString, answer);
    QFETCH(QString, fault);
    Rig rig;
    const ChannelTable far = sampleTable(SpeedUnit::Code, 32);
    rig.readFrom(far);
    const std::string was = far.cell(F::Rate, 3);
    const QString now = QString::fromStdString(was == "1F" ? "2F" : "1F");
    rig.controller.editCell(F::Rate, 3, now);
    rig.wire->ignoreWrites();
    rig.wire->answerWith([answer = answer.toStdString()](std::string_view command) {
        return command == "S43C" ? std::optional<std::string>(answer) : std::nullopt;
    });
    Form1 form(&rig.controller);

    QSignalSpy ended(&rig.controller, &AppController::transferEnded);
    rig.controller.requestWriteChanges();
    waitEnded(ended, 1);
    QCOMPARE(rig.sent().mid(2 + 304), QStringList({"S53C" + now, "S43C"}));

    QVERIFY2(rig.controller.status().startsWith(
                 QStringLiteral("Write Changes: 1 cell written, not confirmed: the read-back "
                                "failed: ") +
                 fault),
             qPrintable(rig.controller.status()));
    QVERIFY(!rig.controller.status().contains(QStringLiteral("read stopped")));
    // Marked against what was read, written and not confirmed, with the reason.
    QCOMPARE(marked(rig.controller), QList<CellAt>({{F::Rate, 3}}));
    QCOMPARE(rig.controller.controllerHolds(F::Rate, 3), was);
    const std::optional<QString> why = rig.controller.unconfirmedWhy(F::Rate, 3);
    QVERIFY(why && why->startsWith(QStringLiteral("the read-back failed: ") + fault));
    QCOMPARE(rig.controller.unconfirmedCount(), 1);
    QCOMPARE(rig.controller.marksSummary(),
             QStringLiteral("1 cell differs from the controller\n1 cell not read back"));
    QVERIFY(rig.controller.canWriteChanges());
    QVERIFY(form.findChild<QPushButton*>(QStringLiteral("cmdWriteChanges"))->isEnabled());
    QLineEdit* cell = form.cellEdit(F::Rate, 3);
    QVERIFY(cell->property(kMarkedProperty).toBool());
    QVERIFY2(cell->toolTip().contains(QStringLiteral("Written, not confirmed: the read-back "
                                                     "failed: ")),
             qPrintable(cell->toolTip()));
    QVERIFY2(cell->accessibleDescription().contains(
                 QStringLiteral("written, not confirmed: the read-back failed: ")),
             qPrintable(cell->accessibleDescription()));
    QVERIFY2(cell->accessibleDescription().startsWith(
                 QStringLiteral("differs from the controller, which holds %1")
                     .arg(QString::fromStdString(was))),
             qPrintable(cell->accessibleDescription()));
}

// A cell Write Changes found not taken stays marked through a Data Write
// that nothing read back.
void ClaimsTest::notTakenCellStaysMarkedThroughADataWrite() {
    Rig rig;
    const ChannelTable far = sampleTable(SpeedUnit::Code, 33);
    rig.readFrom(far);
    rig.wire->ignoreWrites();
    rig.controller.editCell(F::Jog, 5, QStringLiteral("3A"));
    QSignalSpy ended(&rig.controller, &AppController::transferEnded);
    rig.controller.requestWriteChanges();
    waitEnded(ended, 1);
    QVERIFY2(rig.controller.status().contains(QStringLiteral("not confirmed")),
             qPrintable(rig.controller.status()));
    QCOMPARE(marked(rig.controller), QList<CellAt>({{F::Jog, 5}}));
    QCOMPARE(rig.controller.unconfirmedCount(), 0);  // it was read back: not taken

    rig.controller.requestWrite();
    waitEnded(ended, 2);
    QCOMPARE(marked(rig.controller), QList<CellAt>({{F::Jog, 5}}));
    QCOMPARE(rig.controller.controllerHolds(F::Jog, 5), far.cell(F::Jog, 5));
    QVERIFY(!rig.controller.gridMatches());
}

void ClaimsTest::stoppedVerifyLeavesNoClaimStanding_data() {
    QTest::addColumn<bool>("cancel");  // else the controller answers CH3 Forward DGLS with junk
    QTest::newRow("cancelled after a column") << true;
    QTest::newRow("junk at CH3 Forward DGLS") << false;
}

// A Verify that stops part-way leaves no earlier "matches" standing, and
// says so as a verify: no cell changed.
void ClaimsTest::stoppedVerifyLeavesNoClaimStanding() {
    QFETCH(bool, cancel);
    Rig rig;
    const ChannelTable far = sampleTable(SpeedUnit::Code, 34);
    rig.readFrom(far);
    QCOMPARE(rig.controller.marksSummary(), QStringLiteral("The grid matches the controller"));

    if (!cancel)
        rig.wire->answerWith([](std::string_view command) {
            return command == "S433" ? std::optional<std::string>("=Q\r\n") : std::nullopt;
        });
    QSignalSpy ended(&rig.controller, &AppController::transferEnded);
    QSignalSpy cells(&rig.controller, &AppController::cellChanged);
    rig.controller.requestVerify();
    if (cancel) {
        // Each step reads a column, one tick after the other: cancel after the first.
        QTRY_VERIFY_WITH_TIMEOUT(rig.controller.progressDone() >= 80, kModelBoundMs);
        rig.controller.cancelTransfer();
    }
    waitEnded(ended, 1);
    QCOMPARE(cells.size(), 0);
    const int read = static_cast<int>(kCellCount - rig.controller.unknownCells().size());
    if (cancel) {
        QVERIFY2(read >= 16 && read < kCellCount, qPrintable(QString::number(read)));
        QCOMPARE(rig.controller.status(),
                 QStringLiteral("Verify cancelled after %1 of 176 cells; the grid was not "
                                "changed; %2 cells not known until a Verify reads them")
                     .arg(read)
                     .arg(kCellCount - read));
    } else {
        QCOMPARE(read, 16 + 3);
        QVERIFY2(rig.controller.status().startsWith(
                     QStringLiteral("Verify stopped after 19 of 176 cells: the controller "
                                    "answered S433 (CH3) with \"=Q\" where")),
                 qPrintable(rig.controller.status()));
        QVERIFY2(rig.controller.status().endsWith(
                     QStringLiteral("; the grid was not changed; 157 cells not known until a "
                                    "Verify reads them")),
                 qPrintable(rig.controller.status()));
        QVERIFY(!rig.controller.status().contains(QStringLiteral("earlier values")));
    }
    QVERIFY(!rig.controller.gridMatches());
    QCOMPARE(rig.controller.marksSummary(),
             QStringLiteral("%1 cells not known in Code").arg(kCellCount - read));
    QVERIFY(rig.controller.controllerHolds(F::Position, 15).has_value());
    QVERIFY(!rig.controller.controllerHolds(F::Backlash, 0).has_value());
    QVERIFY(rig.controller.table() == far);
}

void ClaimsTest::unknownCellsLookSoAndAreAskedFor_data() {
    QTest::addColumn<QString>("answer");  // on the window's question
    QTest::newRow("Escape") << "Escape";
    QTest::newRow("Cancel") << "Cancel";
    QTest::newRow("Verify first") << "Verify first";
    QTest::newRow("Write them too") << "Write them too";
}

// Data Read in Code, then a PPS file of another controller: the 48 speeds
// are not known in PPS. They look so, say so, and go out only when asked.
void ClaimsTest::unknownCellsLookSoAndAreAskedFor() {
    QFETCH(QString, answer);
    Rig rig;
    const ChannelTable far = sampleTable(SpeedUnit::Code, 35);
    rig.readFrom(far);
    const ChannelTable other = sampleTable(SpeedUnit::Pps, 36);
    rig.loadIntoGrid(other);
    Form1 form(&rig.controller);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));

    QLineEdit* speed = form.cellEdit(F::Mspd, 6);
    QVERIFY(speed->property(kUnknownProperty).toBool());
    QVERIFY(!speed->property(kMarkedProperty).toBool());
    QCOMPARE(speed->accessibleDescription(), QStringLiteral("not known in PPS"));
    QVERIFY(!form.cellEdit(F::Rate, 0)->property(kUnknownProperty).toBool());
    // The dashed border shows: the cell's picture differs from a known cell's
    // of the same text.
    const QImage unknownLook = speed->grab().toImage();
    speed->setProperty(kUnknownProperty, false);
    const QImage plainLook = speed->grab().toImage();
    speed->setProperty(kUnknownProperty, true);
    QVERIFY(unknownLook != plainLook);

    const int marked = rig.controller.markedCount();
    const auto before = rig.sent().size();
    BoxHandler handler(QStringLiteral("Choice"), [answer](QMessageBox* box) {
        if (answer == QLatin1String("Escape")) {
            QTest::keyClick(box, Qt::Key_Escape);
        } else if (answer == QLatin1String("Cancel")) {
            box->button(QMessageBox::Cancel)->click();
        } else if (QPushButton* b = buttonWithText(box, answer)) {
            b->click();
        }
    });
    QSignalSpy ended(&rig.controller, &AppController::transferEnded);
    QTest::mouseClick(form.findChild<QPushButton*>(QStringLiteral("cmdWriteChanges")),
                      Qt::LeftButton);
    QCOMPARE(handler.shown, 1);
    QVERIFY2(handler.text.contains(QStringLiteral("48 cells is not known in PPS")),
             qPrintable(handler.text));
    QVERIFY2(handler.text.contains(QStringLiteral("%1 cells that differ").arg(marked)),
             qPrintable(handler.text));

    if (answer == QLatin1String("Escape") || answer == QLatin1String("Cancel")) {
        QCOMPARE(rig.sent().size(), before);
        QVERIFY(!rig.controller.isBusy());
        QCOMPARE(rig.controller.status(),
                 QStringLiteral("Write Changes cancelled; nothing was sent"));
        // Nor later: a Connect behind anything queued sends only its resets.
        const std::optional<QStringList> all = rig.sentToTheEnd();
        QVERIFY(all);
        QCOMPARE(all->size(), before);
        return;
    }
    waitEnded(ended, 1);
    const QStringList lines = rig.sent().mid(before);
    if (answer == QLatin1String("Verify first")) {
        QCOMPARE(lines, expectedReadList(SpeedUnit::Pps));
        QVERIFY(rig.controller.table() == other);
        QVERIFY(rig.controller.unknownCells().empty());
        QVERIFY(!speed->property(kUnknownProperty).toBool());
        return;
    }
    QVERIFY(std::ranges::any_of(lines, [](const QString& l) { return l.startsWith("SPM6"); }));
    QVERIFY(rig.controller.gridMatches());
}

void ClaimsTest::closeAsksBeforeEditsAreLost_data() {
    QTest::addColumn<QString>("before");  // what happened to the edit before the close
    QTest::addColumn<bool>("asked");
    QTest::newRow("edited") << "edited" << true;
    QTest::newRow("edited, then undone") << "undone" << false;
    QTest::newRow("edited, then saved") << "saved" << false;
    QTest::newRow("edited, then written") << "written" << false;
    QTest::newRow("unit changed") << "unit" << true;
    QTest::newRow("edited, then read over") << "read" << false;
}

void ClaimsTest::closeAsksBeforeEditsAreLost() {
    QFETCH(QString, before);
    QFETCH(bool, asked);
    Rig rig;
    rig.readFrom(sampleTable(SpeedUnit::Code, 37));
    Form1 form(&rig.controller);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));

    if (before == QLatin1String("unit")) {
        rig.controller.setSpeedUnit(SpeedUnit::Pps);
    } else {
        rig.controller.editCell(F::Lmsw, 8, QStringLiteral("5A"));
        rig.controller.leaveCell(F::Lmsw, 8, true);
    }
    if (before == QLatin1String("undone")) rig.controller.undo();
    if (before == QLatin1String("read")) {
        // What a read brings is the controller's, not an edit.
        QSignalSpy ended(&rig.controller, &AppController::transferEnded);
        rig.controller.requestRead();
        waitEnded(ended, 1);
    }
    if (before == QLatin1String("saved")) rig.controller.save(rig.dir.path(), "kept.txt");
    if (before == QLatin1String("written")) {
        QSignalSpy ended(&rig.controller, &AppController::transferEnded);
        rig.controller.requestWriteChanges();
        waitEnded(ended, 1);
    }

    // The file panel says so too.
    const QString origin = form.findChild<QLabel*>(QStringLiteral("lblGridOrigin"))->text();
    QVERIFY2(origin.contains(QStringLiteral("not written or saved")) == asked, qPrintable(origin));
    if (before == QLatin1String("saved"))
        QCOMPARE(origin, QStringLiteral("Saved as kept.txt"));
    else if (!asked)
        QVERIFY2(origin.startsWith(QStringLiteral("Read from model")), qPrintable(origin));
    if (asked) {
        // Escape goes back to the window, then the close is confirmed.
        BoxHandler back(QStringLiteral("UnsavedEdits"),
                        [](QMessageBox* box) { QTest::keyClick(box, Qt::Key_Escape); });
        QVERIFY(!form.close());
        QCOMPARE(back.shown, 1);
        QVERIFY2(back.text.startsWith(QStringLiteral("End of Program")), qPrintable(back.text));
        QVERIFY2(back.text.contains(before == QLatin1String("unit")
                                        ? QStringLiteral("(the change of unit to PPS)")
                                        : QStringLiteral("(1 cell changed)")),
                 qPrintable(back.text));
        QVERIFY(form.isVisible());
        QCOMPARE(rig.controller.linkState(), AppController::LinkState::Open);
    }
    if (asked) {
        BoxHandler end(QStringLiteral("UnsavedEdits"), [](QMessageBox* box) {
            buttonWithText(box, QStringLiteral("End and lose them"))->click();
        });
        QVERIFY(form.close());
        QCOMPARE(end.shown, 1);  // and no "End of Program" box after it
    } else {
        EndOfProgramConfirmer plain(&rig.controller);
        QVERIFY(form.close());
        QCOMPARE(plain.text, QStringLiteral("End of Program"));
        QCOMPARE(plain.buttons, 1);
    }
    QVERIFY(!form.isVisible());
    // The program ended: nothing more goes out.
    // (The close shut the gate to the controller and ended the transfer thread.)
    const int sent = rig.controller.linesSent();
    rig.controller.requestRead();
    QVERIFY(!rig.controller.isBusy());  // not started
    QCOMPARE(rig.controller.linesSent(), sent);
    QCOMPARE(rig.sent().size(), sent);
}

void ClaimsTest::aSignalWhileAQuestionIsOpenEndsWithoutIt_data() {
    QTest::addColumn<QString>("box");
    QTest::newRow("the close's question about edits") << "UnsavedEdits";
    QTest::newRow("Write Changes' question about unknown cells") << "Choice";
}

// A request to end (SIGTERM and the like) while the window asks something:
// the question is cancelled, nothing is sent, and the program ends.
void ClaimsTest::aSignalWhileAQuestionIsOpenEndsWithoutIt() {
    QFETCH(QString, box);
    Rig rig;
    rig.readFrom(sampleTable(SpeedUnit::Code, 38));
    Form1 form(&rig.controller);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    rig.controller.editCell(F::Lmsw, 2, QStringLiteral("5A"));
    rig.controller.leaveCell(F::Lmsw, 2, true);
    if (box == QLatin1String("Choice")) rig.loadIntoGrid(sampleTable(SpeedUnit::Pps, 39));
    const auto before = rig.sent().size();

    BoxHandler signal(box, [&form](QMessageBox*) { form.endOnRequest(QStringLiteral("SIGTERM")); });
    if (box == QLatin1String("Choice"))
        QTest::mouseClick(form.findChild<QPushButton*>(QStringLiteral("cmdWriteChanges")),
                          Qt::LeftButton);
    else
        form.close();
    QCOMPARE(signal.shown, 1);
    QTRY_VERIFY_WITH_TIMEOUT(!form.isVisible(), kModelBoundMs);
    QVERIFY(!QApplication::activeModalWidget());
    QCOMPARE(form.endedBy(), QStringLiteral("SIGTERM"));
    // The end shut the gate to the controller and ended the transfer
    // thread: nothing went out, and nothing can.
    QVERIFY(!rig.controller.isBusy());
    QCOMPARE(rig.controller.linesSent(), int(before));
    QCOMPARE(rig.sent().size(), before);
}

QTEST_MAIN(ClaimsTest)
#include "ClaimsTest.moc"
