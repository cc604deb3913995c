// Reads and writes from the window: what reaches the controller, in which
// order, what the grid and the status line show, and how closing, cancelling
// and a lost link end a transfer.
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QProgressBar>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTemporaryDir>

#include "AppFixture.h"
#include "SpyTexts.h"

using namespace qx84r;
using namespace qx84r::test;

namespace {
using LinkState = AppController::LinkState;

// Lines sent after each of the eleven read steps, counted from the read's start.
const QList<int> kStepEnds = {80, 128, 176, 192, 208, 224, 240, 256, 272, 288, 304};

// The whole status text (the line itself may show a long one shortened).
void waitOpen(const App& app) {
    // The macro pumps events while it polls, so the link can open in the meantime. After ten
    // seconds it records a failure and returns from this helper only, not from the test that
    // called it.
    QTRY_COMPARE_WITH_TIMEOUT(app.controller.linkState(), LinkState::Open, 10000);
}

// The table the controller hands to Load, as a file in `dir`.
QString simulatorFile(const QTemporaryDir& dir, const ChannelTable& t) {
    return writeParameterFile(dir.path(), QStringLiteral("controller.txt"), t);
}

// Selecting first makes the typed keys replace the old text instead of adding to it. Real key
// events go the way of an operator's typing, which a plain setText() would bypass.
void typeInto(QLineEdit* edit, const QString& text) {
    edit->setFocus();
    edit->selectAll();
    QTest::keyClicks(edit, text);
}

// Compares cell by cell rather than table with table, so that a failure names the cell and shows
// both texts. The first difference ends the comparison.
void compareGrid(const App& app, const ChannelTable& want) {
    const ChannelTable got = gridTable(app);
    for (ParameterField f : kAllFields)
        for (int ch = 0; ch < kChannelCount; ++ch)
            QVERIFY2(got.cell(f, ch) == want.cell(f, ch),
                     qPrintable(QStringLiteral("%1: \"%2\", expected \"%3\"")
                                    .arg(QString::fromStdString(cellLabel(f, ch)),
                                         QString::fromStdString(got.cell(f, ch)),
                                         QString::fromStdString(want.cell(f, ch)))));
}
}  // namespace

// QtTest runs the private slots one by one and calls a slot with the suffix _data first, to get
// the rows of the test it belongs to. Each test builds its own App, so no state passes from one to
// the next; where a temporary directory is used, it is declared before the App and therefore
// outlives it.
class TransferTest : public QObject {
    Q_OBJECT
private slots:
    void readFillsTheGridColumnByColumn_data();
    void readFillsTheGridColumnByColumn();
    void writeRequestedDuringAReadRunsBetweenTwoSteps();
    void cancelStopsAWriteBetweenTwoCells();
    void refusedWriteSendsNothingAndFlagsTheCells_data();
    void refusedWriteSendsNothingAndFlagsTheCells();
    void readFailureIsShownAndKeepsTheCells_data();
    void readFailureIsShownAndKeepsTheCells();
    void pressingReadAgainRestartsAtStepOne();
    void closingDuringAReadSendsNothingAfterConfirmation();
    void lostLinkIsShownAndConnectWorksAgain();
};

// The unit is varied because it decides both the sample speeds and the commands a read is expected
// to send.
void TransferTest::readFillsTheGridColumnByColumn_data() {
    QTest::addColumn<SpeedUnit>("unit");
    QTest::newRow("Code") << SpeedUnit::Code;
    QTest::newRow("PPS") << SpeedUnit::Pps;
}

void TransferTest::readFillsTheGridColumnByColumn() {
    QFETCH(SpeedUnit, unit);
    QTemporaryDir dir;
    const ChannelTable controller = sampleTable(unit, 5);
    // The arguments are evaluated before App is constructed, so the file is already on disk when
    // its path is handed to --load.
    App app({"--no-pacing", "--load", simulatorFile(dir, controller).toStdString()});
    waitOpen(app);
    // Only the PPS row needs a click: Code is what a fresh window has selected, which the next
    // check confirms for the other row.
    if (unit == SpeedUnit::Pps) clickOption(app.child<QRadioButton>("optDisp1"));
    QCOMPARE(app.controller.speedUnit(), unit);

    // The spies start after the link is open, so nothing from the start-up is counted, and before
    // the click, so the first status text is not missed.
    QSignalSpy statusSpy(&app.controller, &AppController::statusChanged);
    QSignalSpy cellSpy(&app.controller, &AppController::cellChanged);
    QTest::mouseClick(app.button("cmdDataRead"), Qt::LeftButton);
    // Checked without waiting: the click itself must have put the text up by the time it returns.
    QCOMPARE(status(app), QStringLiteral("--- Reading ---"));
    QVERIFY(app.button("cmdCancel")->isEnabled());
    QVERIFY(!app.button("cmdConnect")->isEnabled());
    QVERIFY(app.button("cmdDataWrite")->isEnabled());  // a write may go between two steps

    QTRY_VERIFY_WITH_TIMEOUT(!app.controller.isReading(), kReadBoundMs);
    // The list is exact, so a text between two steps would fail here as well. An empty text marks
    // a read that ended well.
    QCOMPARE(texts(statusSpy), QStringList({"--- Reading ---", ""}));
    QCOMPARE(status(app), QString());
    compareGrid(app, controller);
    QCOMPARE(app.received(), QStringList({"S1R", "S1R"}) + expectedReadList(unit));

    // Column by column, channel 0 to 15 within each column.
    QCOMPARE(cellSpy.size(), kFieldCount * kChannelCount);
    // i runs through the recorded signals in step with the two loops, 16 to a column: the third
    // column's channel 4 has to be signal 2 * 16 + 4 = 36. A cell signalled twice or out of turn
    // shifts the rest and fails.
    int i = 0;
    for (ParameterField f : kAllFields) {
        for (int ch = 0; ch < kChannelCount; ++ch, ++i) {
            QCOMPARE(cellSpy.at(i).at(0).toInt(), fieldIndex(f));
            QCOMPARE(cellSpy.at(i).at(1).toInt(), ch);
        }
    }
    auto* progress = app.child<QProgressBar>("prgTransfer");
    // The bar counts the commands of the read alone. The two S1R lines of the start-up are not
    // part of it, although received() lists them.
    QCOMPARE(progress->maximum(), 304);
    QCOMPARE(progress->value(), 304);
    QVERIFY(!app.button("cmdCancel")->isEnabled());
    QVERIFY(app.button("cmdConnect")->isEnabled());
}

// Clicks Write after the first column has arrived, confirms the question, and then finds the write
// in the list of received lines. Taking that block out must leave one complete read, which shows
// that the read went on where it had paused and repeated nothing.
void TransferTest::writeRequestedDuringAReadRunsBetweenTwoSteps() {
    QTemporaryDir dir;
    App app({"--no-pacing", "--load",
             simulatorFile(dir, sampleTable(SpeedUnit::Code, 1)).toStdString()});
    // The simulator and the grid start from different sample tables, so a column that has been
    // read can be told from one that still holds the loaded value.
    writeParameterFile(dir.path(), QStringLiteral("mine.txt"), sampleTable(SpeedUnit::Code, 2));
    app.controller.load(dir.path(), QStringLiteral("mine.txt"));
    QCOMPARE(status(app), QString());
    waitOpen(app);

    QSignalSpy statusSpy(&app.controller, &AppController::statusChanged);
    QSignalSpy cellSpy(&app.controller, &AppController::cellChanged);
    QTest::mouseClick(app.button("cmdDataRead"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(sawCell(cellSpy, ParameterField::Position, 15), kReadBoundMs);

    // The table as it stands when the write starts: the read goes on until
    // then, however long the click takes to land.
    ChannelTable snapshot;
    QObject::connect(&app.controller, &AppController::statusChanged, &app.controller,
                     [&](const QString& text) {
                         // The handler also gets the later texts, a second Reading and the empty
                         // one. Without this test they would overwrite the snapshot with a later
                         // table.
                         if (text == QLatin1String("--- Writing ---"))
                             snapshot = app.controller.table();
                     });
    {
        // The half-fresh table goes out only when the operator says so.
        QuestionAnswerer ok(QMessageBox::Ok);
        // The answerer has to be in place before the click, because the question is asked and
        // answered before mouseClick() returns. The count is checked right after it.
        QTest::mouseClick(app.button("cmdDataWrite"), Qt::LeftButton);
        QCOMPARE(ok.asked, 1);
        // Only the start and the end are compared. The number of fresh columns between them
        // depends on how far the read got before the click.
        QVERIFY2(ok.text.startsWith("A read is under way: ") &&
                     ok.text.endsWith(" of 11 columns are fresh, the others hold earlier values. "
                                      "Write the table as it stands?"),
                 qPrintable(ok.text));
    }
    QCOMPARE(status(app), QStringLiteral("--- Writing ---"));
    // While it runs nothing may start or change a transfer, and the grid is read-only.
    for (const char* name :
         {"cmdDataRead", "cmdDataWrite", "cmdDataClear", "cmdRead", "cmdConnect"})
        QVERIFY2(!app.button(name)->isEnabled(), name);
    QVERIFY(!app.child<QGroupBox>("Frame1")->isEnabled());
    QVERIFY(app.button("cmdCancel")->isEnabled());
    QVERIFY(app.button("cmdWrite")->isEnabled());  // saving does not change the table
    QLineEdit* cell = app.cell(ParameterField::Jog, 4);
    const QString before = cell->text();
    cell->setFocus();
    QTest::keyClicks(cell, "99");
    QCOMPARE(cell->text(), before);
    // The grid and the controller's table are checked separately, since a key press could reach
    // one without the other.
    QCOMPARE(app.controller.table().cell(ParameterField::Jog, 4), before.toStdString());

    QTRY_VERIFY_WITH_TIMEOUT(!app.controller.isWriting(), kWriteBoundMs);
    QTRY_VERIFY_WITH_TIMEOUT(!app.controller.isReading(), kReadBoundMs);
    QCOMPARE(texts(statusSpy),
             QStringList({"--- Reading ---", "--- Writing ---", "--- Reading ---", ""}));

    // The write went out whole, in order, between two steps of the read.
    const QStringList lines = app.received();
    // The expected write is built from the snapshot, not from either file: it mixes columns
    // already read with columns loaded from mine.txt.
    const QStringList write = expectedWriteList(snapshot);
    const QStringList read = expectedReadList(SpeedUnit::Code);
    QCOMPARE(lines.size(), 2 + 304 + 272);
    QCOMPARE(lines.mid(0, 2), QStringList({"S1R", "S1R"}));
    int at = -1;
    for (int k : kStepEnds)
        if (lines.mid(2 + k, 272) == write) at = k;
    QVERIFY2(at >= 80, "the 272 write commands are not one block after a read step");
    QCOMPARE(lines.mid(2, at) + lines.mid(2 + at + 272), read);

    // What the rest of the read found is what the write had put there.
    compareGrid(app, snapshot);
    for (const char* name :
         {"cmdDataRead", "cmdDataWrite", "cmdDataClear", "cmdRead", "cmdConnect"})
        QVERIFY2(app.button(name)->isEnabled(), name);
    QVERIFY(!cell->isReadOnly());
}

void TransferTest::cancelStopsAWriteBetweenTwoCells() {
    QTemporaryDir dir;
    App app;
    const ChannelTable table = sampleTable(SpeedUnit::Pps, 3);
    writeParameterFile(dir.path(), QStringLiteral("pps.txt"), table);
    app.controller.load(dir.path(), QStringLiteral("pps.txt"));
    // Loading the file is enough to select PPS; no option was clicked.
    QVERIFY(app.child<QRadioButton>("optDisp1")->isChecked());
    waitOpen(app);

    QTest::mouseClick(app.button("cmdDataWrite"), Qt::LeftButton);
    // Five commands are one whole position and two of the three bytes of the next, so Cancel is
    // pressed with a cell under way and the earliest stop is after six.
    QTRY_VERIFY_WITH_TIMEOUT(app.controller.linesSent() >= 2 + 5, 10000);
    QTest::mouseClick(app.button("cmdCancel"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!app.controller.isWriting(), 10000);

    const int sent = app.controller.linesSent() - 2;
    // The upper bound proves that the cancel came in time. The first three columns take 3 * 16 * 3
    // = 144 commands; after them each cell is a single command, so any count is a cell boundary.
    QVERIFY(sent >= 5 && sent < 272);
    // Never between the three bytes of a position or limit.
    if (sent < 144) QCOMPARE(sent % 3, 0);
    QVERIFY2(status(app).startsWith(
                 QStringLiteral("Write cancelled after %1 of 272 commands: ").arg(sent)) &&
                 status(app).endsWith("the controller now holds a mix of old and new values"),
             qPrintable(status(app)));
    QVERIFY(!app.button("cmdCancel")->isEnabled());
    QVERIFY(app.button("cmdDataWrite")->isEnabled());
    // Nothing after the cancel: a Connect behind the write's last work sends
    // its two resets right after the commands counted here.
    QCOMPARE(app.controller.linesSent(), 2 + sent);
    // This has to follow the check of linesSent(), because the Connect sends resets of its own.
    // The result is optional and must be tested before it is dereferenced.
    const std::optional<QStringList> all = receivedToTheEnd(app);
    QVERIFY(all);
    QCOMPARE(*all, QStringList({"S1R", "S1R"}) + expectedWriteList(table).mid(0, sent));
}

void TransferTest::refusedWriteSendsNothingAndFlagsTheCells_data() {
    QTest::addColumn<SpeedUnit>("tableUnit");
    QTest::addColumn<SpeedUnit>("selectedUnit");
    QTest::addColumn<bool>("clearFirst");
    QTest::addColumn<QString>("badPosition");  // typed into CH3 Position when not empty
    QTest::addColumn<QString>("message");      // exact, or a part when it ends in "..."
    QTest::addColumn<QList<int>>("flagged");   // field * 16 + channel

    // A cell is packed into one number, 16 per column: column index 3 and channel 0 give 48, and
    // 48 / 16 and 48 % 16 give them back.
    const int hspd0 = fieldIndex(ParameterField::Hspd) * 16;
    const int position3 = fieldIndex(ParameterField::Position) * 16 + 3;
    const QString mismatch = QStringLiteral("Speed data doesn't mach to Unit");
    // Only CH0 HSPD is expected to be marked, although clearing empties the whole grid: the
    // mismatch is shown at one cell, not at every cell that has it.
    QTest::newRow("cleared, Code")
        << SpeedUnit::Code << SpeedUnit::Code << true << QString() << mismatch << QList<int>{hspd0};
    QTest::newRow("cleared, PPS") << SpeedUnit::Pps << SpeedUnit::Pps << true << QString()
                                  << mismatch << QList<int>{hspd0};
    QTest::newRow("Code table, PPS selected")
        << SpeedUnit::Code << SpeedUnit::Pps << false << QString() << mismatch << QList<int>{hspd0};
    QTest::newRow("PPS table, Code selected")
        << SpeedUnit::Pps << SpeedUnit::Code << false << QString() << mismatch << QList<int>{hspd0};
    QTest::newRow("position not a number") << SpeedUnit::Code << SpeedUnit::Code << false << "12a"
                                           << "CH3 Position..." << QList<int>{position3};
    // A signed 24-bit value ends at 8388607, so this is the first number too large.
    QTest::newRow("position beyond 24 bits")
        << SpeedUnit::Code << SpeedUnit::Code << false << "+8388608"
        << "CH3 Position..." << QList<int>{position3};
}

void TransferTest::refusedWriteSendsNothingAndFlagsTheCells() {
    QFETCH(SpeedUnit, tableUnit);
    QFETCH(SpeedUnit, selectedUnit);
    QFETCH(bool, clearFirst);
    QFETCH(QString, badPosition);
    QFETCH(QString, message);
    QFETCH(QList<int>, flagged);

    QTemporaryDir dir;
    App app;
    writeParameterFile(dir.path(), QStringLiteral("t.txt"), sampleTable(tableUnit));
    app.controller.load(dir.path(), QStringLiteral("t.txt"));
    if (clearFirst) QTest::mouseClick(app.button("cmdDataClear"), Qt::LeftButton);
    // Selecting after the load overrides the unit that came with the file. The speeds keep their
    // old form, which is what makes the two mixed rows fail.
    clickOption(app.child<QRadioButton>(selectedUnit == SpeedUnit::Code ? "optDisp0" : "optDisp1"));
    QCOMPARE(app.controller.speedUnit(), selectedUnit);
    if (!badPosition.isEmpty()) {
        QLineEdit* cell = app.cell(ParameterField::Position, 3);
        cell->setFocus();
        cell->selectAll();
        QTest::keyClicks(cell, badPosition);
    }
    // The link must be open before Write is pressed, or the refusal could be due to the missing
    // port instead of the table.
    waitOpen(app);

    QTest::mouseClick(app.button("cmdDataWrite"), Qt::LeftButton);
    if (message.endsWith(QStringLiteral("...")))
        QVERIFY2(status(app).contains(message.chopped(3)), qPrintable(status(app)));
    else
        QCOMPARE(status(app), message);
    QVERIFY(!app.controller.isWriting());
    QCOMPARE(app.controller.linesSent(), 2);  // the two resets of the start-up only

    for (ParameterField f : kAllFields) {
        for (int ch = 0; ch < kChannelCount; ++ch) {
            // Checks both directions: the listed cells must be marked and all others must not.
            const bool want = flagged.contains(fieldIndex(f) * 16 + ch);
            QVERIFY2(highlighted(app, f, ch) == want, cellLabel(f, ch).c_str());
        }
    }
    // Editing the cell takes the mark away.
    const int first = flagged.first();
    // Reverses the packing of the data rows. first() needs a list that is not empty, so a new row
    // has to flag at least one cell.
    const ParameterField f = kAllFields[size_t(first / 16)];
    QLineEdit* cell = app.cell(f, first % 16);
    cell->setFocus();
    cell->selectAll();
    QTest::keyClicks(cell, "1");
    QVERIFY(!highlighted(app, f, first % 16));
    const std::optional<QStringList> all = receivedToTheEnd(app);
    QVERIFY(all);
    QCOMPARE(*all, QStringList({"S1R", "S1R"}));
}

void TransferTest::readFailureIsShownAndKeepsTheCells_data() {
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("message");
    // After 20 replies: Position of CH0..CH5 complete (3 replies each), CH6 not.
    QTest::newRow("controller falls silent") << "--silent-after"
                                             << "no reply from the controller";
    QTest::newRow("controller garbles") << "--garble-after"
                                        << "the controller answered";
}

void TransferTest::readFailureIsShownAndKeepsTheCells() {
    QFETCH(QString, fault);
    QFETCH(QString, message);
    QTemporaryDir dir;
    const ChannelTable controller = sampleTable(SpeedUnit::Code, 6);
    App app({"--no-pacing", "--load", simulatorFile(dir, controller).toStdString(),
             fault.toStdString(), "20"});
    waitOpen(app);
    // This text is no number, so it cannot be mistaken for a value that was read. It sits in a
    // column the stopped read never reaches.
    typeInto(app.cell(ParameterField::Backlash, 9), QStringLiteral("keep"));
    QTest::mouseClick(app.button("cmdDataRead"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!app.controller.isReading(), kReadBoundMs);

    QVERIFY2(status(app).contains(message), qPrintable(status(app)));
    // It names the last cell read and which cells now hold fresh values.
    QVERIFY2(status(app).contains(QStringLiteral("read stopped after CH5 Position; fresh: Position "
                                                 "of CH0\u2013CH5; earlier values: everything "
                                                 "from CH6 Position on")),
             qPrintable(status(app)));
    for (int ch = 0; ch < 6; ++ch)
        QCOMPARE(app.cell(ParameterField::Position, ch)->text().toStdString(),
                 controller.cell(ParameterField::Position, ch));
    // Two of the three replies for CH6 did arrive (20 = 6 * 3 + 2), yet a partly read position
    // must not show up in the grid.
    QCOMPARE(app.cell(ParameterField::Position, 6)->text(), QString());
    QCOMPARE(app.cell(ParameterField::Backlash, 9)->text(), QStringLiteral("keep"));
    // The port itself is fine: it stays open and the buttons work again.
    QCOMPARE(app.controller.linkState(), LinkState::Open);
    QVERIFY(app.button("cmdDataRead")->isEnabled());
    QVERIFY(!app.button("cmdCancel")->isEnabled());
}

void TransferTest::pressingReadAgainRestartsAtStepOne() {
    QTemporaryDir dir;
    const ChannelTable controller = sampleTable(SpeedUnit::Code, 7);
    App app({"--no-pacing", "--load", simulatorFile(dir, controller).toStdString()});
    waitOpen(app);
    QSignalSpy statusSpy(&app.controller, &AppController::statusChanged);
    QSignalSpy cellSpy(&app.controller, &AppController::cellChanged);
    QTest::mouseClick(app.button("cmdDataRead"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(sawCell(cellSpy, ParameterField::ForwardDgls, 15), kReadBoundMs);
    QTest::mouseClick(app.button("cmdDataRead"), Qt::LeftButton);
    QCOMPARE(status(app), QStringLiteral("--- Reading ---"));
    // The cells already read stay while the read starts over.
    QCOMPARE(app.cell(ParameterField::ForwardDgls, 15)->text().toStdString(),
             controller.cell(ParameterField::ForwardDgls, 15));
    QTRY_VERIFY_WITH_TIMEOUT(!app.controller.isReading(), kReadBoundMs);

    const QStringList read = expectedReadList(SpeedUnit::Code);
    const QStringList lines = app.received().mid(2);
    // Whatever exceeds one full read was sent by the first one. With a restart after the second
    // step there are 432 lines and before is 128; a number that is no step end would mean that a
    // step was cut short.
    const int before = int(lines.size()) - 304;
    QVERIFY2(kStepEnds.contains(before) && before >= 128, qPrintable(QString::number(before)));
    QCOMPARE(lines.mid(0, before), read.mid(0, before));
    QCOMPARE(lines.mid(before), read);
    // No empty text stands between the two, so the first read is never reported as finished.
    QCOMPARE(texts(statusSpy), QStringList({"--- Reading ---", "--- Reading ---", ""}));
    compareGrid(app, controller);
}

void TransferTest::closingDuringAReadSendsNothingAfterConfirmation() {
    App app(std::vector<std::string>{});  // paced: the read lasts long enough to be interrupted
    app.form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&app.form));
    waitOpen(app);
    QTest::mouseClick(app.button("cmdDataRead"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(app.controller.linesSent() >= 2 + 100, kReadBoundMs);

    // Must exist before close() is called, because the box is answered while that call is still
    // running.
    EndOfProgramConfirmer confirmer(&app.controller);
    QVERIFY(app.form.close());
    QCOMPARE(confirmer.text, QStringLiteral("End of Program"));
    QCOMPARE(confirmer.title, QStringLiteral("QX84R DATA READ WRITE"));
    QCOMPARE(confirmer.buttons, 1);
    QVERIFY(!app.form.isVisible());

    const int sent = app.controller.linesSent();
    // Only a lower bound, as a command may still pass between the confirmer's count and the end of
    // the close. The number taken here is the one that must not grow any more.
    QVERIFY(sent >= confirmer.sentWhenConfirmed);
    QVERIFY2(sent < 2 + 304, "the read was not interrupted");
    // The close shut the gate to the controller and ended the transfer
    // thread: what passed the gate is final, and all of it arrives.
    QVERIFY(!app.controller.isBusy());
    // linesSent() counts on the sending side, and the simulator may take the last lines a little
    // later. Comparing without this wait could find some of them missing.
    QVERIFY(app.sim->waitForLines(size_t(sent), std::chrono::seconds(10)));
    QCOMPARE(app.controller.linesSent(), sent);
    const QStringList lines = app.received();
    QCOMPARE(lines.size(), sent);
    QCOMPARE(lines, (QStringList({"S1R", "S1R"}) + expectedReadList(SpeedUnit::Code)).mid(0, sent));

    // Asking for more afterwards sends nothing either.
    app.controller.requestRead();
    app.controller.connectPort(QString::fromStdString(app.sim->port()));
    QVERIFY(!app.controller.isBusy());  // neither was started
    QCOMPARE(app.controller.linesSent(), sent);
    QCOMPARE(app.received().size(), sent);
}

void TransferTest::lostLinkIsShownAndConnectWorksAgain() {
    // The 40 lines include the two resets, so the link drops after 38 commands of the read, still
    // within the 80 of its first step.
    App app({"--no-pacing", "--hangup-after", "40"});
    waitOpen(app);
    QTest::mouseClick(app.button("cmdDataRead"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!app.controller.isReading(), kReadBoundMs);
    // A separate wait, because the read may end before the link state has changed to Lost.
    QTRY_COMPARE_WITH_TIMEOUT(app.controller.linkState(), LinkState::Lost, 5000);
    // One message: where the read stopped, and what to do.
    QVERIFY2(status(app).contains(QStringLiteral("lost")) &&
                 status(app).contains(QStringLiteral("read stopped at")) &&
                 status(app).endsWith(QStringLiteral("Plug the controller back in, then press "
                                                     "Connect")),
             qPrintable(status(app)));
    QVERIFY(app.button("cmdConnect")->isEnabled());
    QVERIFY(!app.button("cmdCancel")->isEnabled());

    // Read says that no port is open instead of failing on the dead one.
    QTest::mouseClick(app.button("cmdDataRead"), Qt::LeftButton);
    QCOMPARE(status(app), QStringLiteral("No port is open: choose a port and press Connect"));

    // A second simulator with its own port stands in for the controller plugged back in, since the
    // first one has hung up. Its list starts empty, so the new connection's two resets and one
    // full read make 306 lines.
    SimHarness other({"--no-pacing"});
    app.child<QComboBox>("cboPort")->setEditText(QString::fromStdString(other.port()));
    QTest::mouseClick(app.button("cmdConnect"), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(app.controller.linkState(), LinkState::Open, 10000);
    QCOMPARE(status(app), QString());
    QTest::mouseClick(app.button("cmdDataRead"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!app.controller.isReading(), kReadBoundMs);
    QCOMPARE(status(app), QString());
    QVERIFY(other.waitForLines(2 + 304, std::chrono::seconds(5)));
    // The wait above is met by 306 lines or more; this check rules out extra ones.
    QCOMPARE(other.receivedLines().size(), size_t(2 + 304));
}

// The class with Q_OBJECT is defined in a .cpp file, so its moc output has to be included below,
// after the class. Without it the meta-object code is missing and the program does not link.
QTEST_MAIN(TransferTest)
#include "TransferTest.moc"
