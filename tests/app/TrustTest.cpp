// What the operator can rely on when a transfer is cut short: a close never
// cuts a write, a stopped write says what the controller holds, and the
// keyboard never lands in a cell where a key press would change a value.
// The questions before anything risky is done: AskFirstTest.cpp.
#include <QDeadlineTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <csignal>

#include "AppFixture.h"
#include "TrustFixture.h"
#include "app/QuitSignals.h"
#include "io/QtText.h"
#include "transfer/WriteOutcome.h"

using namespace qx84r;
using namespace qx84r::test;

namespace {
const QString kMix = QStringLiteral("the controller now holds a mix of old and new values");

// Waits, polling closely, until the controller has been sent `lines` lines
// (the two start-up resets included), so that a click lands right after the
// command that was waited for and well before the next one 50 ms later.
bool waitForSent(const App& app, int lines) {
    const QDeadlineTimer bound(kWriteBoundMs);
    while (app.controller.linesSent() < lines) {
        if (bound.hasExpired()) return false;
        QTest::qWait(1);
    }
    return true;
}

void showActive(App& app) {
    app.form.show();
    app.form.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&app.form));
}

// Commands of a write that stopped at a cell boundary at or after `sent`:
// three per cell in the first three columns (144 commands), one after that.
int cellEnd(int sent) {
    return sent < 144 ? (sent + 2) / 3 * 3 : sent;
}
}  // namespace

class TrustTest : public QObject {
    Q_OBJECT
private slots:
    void closeDuringAWriteWaitsForItsEnd_data();
    void closeDuringAWriteWaitsForItsEnd();
    void signalsStopAWriteAtACellBoundaryAndEndTheWindow_data();
    void signalsStopAWriteAtACellBoundaryAndEndTheWindow();
    void cancelledWriteStopsAtACellBoundaryAndSaysWhatIsHeld_data();
    void cancelledWriteStopsAtACellBoundaryAndSaysWhatIsHeld();
    void lostLinkMidWriteKeepsTheWriteMessage_data();
    void lostLinkMidWriteKeepsTheWriteMessage();
    void focusNeverLandsInACellWhenATransferEnds_data();
    void focusNeverLandsInACellWhenATransferEnds();
    void cellSelectsItsWholeTextOnFocus_data();
    void cellSelectsItsWholeTextOnFocus();
};

void TrustTest::closeDuringAWriteWaitsForItsEnd_data() {
    QTest::addColumn<bool>("cancelAfterClose");
    QTest::newRow("the write runs to its end") << false;
    QTest::newRow("Cancel pressed after the close") << true;
}

void TrustTest::closeDuringAWriteWaitsForItsEnd() {
    QFETCH(bool, cancelAfterClose);
    QTemporaryDir dir;
    App app;
    const ChannelTable table = sampleTable(SpeedUnit::Code, 11);
    loadIntoGrid(app, dir, table);
    app.form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&app.form));
    waitOpen(app);

    QTest::mouseClick(app.button("cmdDataWrite"), Qt::LeftButton);
    QVERIFY(app.sim->waitForLines(2 + 20, std::chrono::milliseconds(kWriteBoundMs)));

    EndOfProgramConfirmer confirmer(&app.controller);
    QVERIFY2(!app.form.close(), "the close was not held back");
    QVERIFY(app.form.isVisible());
    QVERIFY(app.controller.isWriting());
    QCOMPARE(status(app),
             QStringLiteral("--- Writing --- the window closes when the write has ended"));
    QVERIFY(!app.form.close());  // asking again changes nothing
    QVERIFY(app.form.isVisible());
    if (cancelAfterClose) QTest::mouseClick(app.button("cmdCancel"), Qt::LeftButton);

    QTRY_COMPARE_WITH_TIMEOUT(confirmer.text, QStringLiteral("End of Program"), kWriteBoundMs);
    QVERIFY(!app.controller.isWriting());
    QVERIFY(!app.form.isVisible());

    const QStringList full = QStringList({"S1R", "S1R"}) + expectedWriteList(table);
    const int sent = app.controller.linesSent();
    QCOMPARE(confirmer.sentWhenConfirmed, sent);  // the box came after the last command
    if (cancelAfterClose) {
        const int written = sent - 2;
        QVERIFY2(written >= 20 && written < 272, qPrintable(QString::number(written)));
        QCOMPARE(written, cellEnd(written));
    } else {
        QCOMPARE(sent, 2 + 272);
    }
    // The close shut the gate to the controller and ended the transfer
    // thread: what passed the gate is final, and all of it arrives.
    QVERIFY(app.sim->waitForLines(size_t(sent), std::chrono::milliseconds(kWriteBoundMs)));
    QCOMPARE(app.received(), full.mid(0, sent));

    // After OK nothing more reaches the controller: neither is started.
    app.controller.requestWrite();
    app.controller.requestRead();
    QVERIFY(!app.controller.isBusy());
    QCOMPARE(app.controller.linesSent(), sent);
    QCOMPARE(app.received().size(), sent);
}

void TrustTest::cancelledWriteStopsAtACellBoundaryAndSaysWhatIsHeld_data() {
    QTest::addColumn<int>("cancelAfter");  // write commands received when Cancel is pressed
    QTest::addColumn<int>("sent");         // write commands the controller gets in all
    QTest::addColumn<QString>("held");

    QTest::newRow("first byte of CH0 Position")
        << 1 << 3
        << "Position of CH0 written, everything from CH1 Position on not written; " + kMix;
    QTest::newRow("first byte of CHB Position")
        << 34 << 36
        << "Position of CH0\u2013CHB written, everything from CHC Position on not written; " + kMix;
    QTest::newRow("first byte of CH1 Backward DGSL")
        << 100 << 102
        << "Position and Forward DGLS of every channel and Backward DGSL of CH0\u2013CH1 "
           "written, everything from CH2 Backward DGSL on not written; " +
               kMix;
    QTest::newRow("CH5 HSPD, one command a cell")
        << 150 << 150
        << "Position to Backward DGSL of every channel and HSPD of CH0\u2013CH5 written, "
           "everything from CH6 HSPD on not written; " +
               kMix;
}

void TrustTest::cancelledWriteStopsAtACellBoundaryAndSaysWhatIsHeld() {
    QFETCH(int, cancelAfter);
    QFETCH(int, sent);
    QFETCH(QString, held);
    QTemporaryDir dir;
    App app;
    const ChannelTable table = sampleTable(SpeedUnit::Code, 12);
    loadIntoGrid(app, dir, table);
    waitOpen(app);

    QTest::mouseClick(app.button("cmdDataWrite"), Qt::LeftButton);
    QVERIFY(waitForSent(app, 2 + cancelAfter));
    QTest::mouseClick(app.button("cmdCancel"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!app.controller.isWriting(), 10000);

    // On a busy machine the click may land a command or more later: what
    // holds at any moment is that the write stops at a cell boundary no
    // earlier than the cell under way, and says exactly where.
    const int stopped = app.controller.linesSent() - 2;
    QVERIFY2(stopped >= sent && stopped == cellEnd(stopped), qPrintable(QString::number(stopped)));
    const QString said =
        stopped == sent
            ? held
            : toQString(describeStop(JournalEntry::Kind::Full, fullWriteCells(), stopped));
    QCOMPARE(status(app),
             QStringLiteral("Write cancelled after %1 of 272 commands: %2").arg(stopped).arg(said));
    // Nothing after the stop: a Connect behind the write's last work sends
    // its two resets right after the commands counted here.
    const std::optional<QStringList> all = receivedToTheEnd(app);
    QVERIFY(all);
    QCOMPARE(*all, QStringList({"S1R", "S1R"}) + expectedWriteList(table).mid(0, stopped));
}

void TrustTest::signalsStopAWriteAtACellBoundaryAndEndTheWindow_data() {
    QTest::addColumn<QList<int>>("ignored");  // ignored before the window starts
    QTest::addColumn<QList<int>>("kinds");    // sent at once, one after the other
    QTest::addColumn<QString>("first");       // the first that is caught
    QTest::newRow("SIGTERM") << QList<int>{} << QList<int>{SIGTERM} << "SIGTERM";
    QTest::newRow("SIGHUP twice") << QList<int>{} << QList<int>{SIGHUP, SIGHUP} << "SIGHUP";
    QTest::newRow("three kinds") << QList<int>{} << QList<int>{SIGINT, SIGTERM, SIGHUP} << "SIGINT";
    QTest::newRow("SIGQUIT") << QList<int>{} << QList<int>{SIGQUIT} << "SIGQUIT";
    QTest::newRow("SIGUSR1 and SIGUSR2")
        << QList<int>{} << QList<int>{SIGUSR1, SIGUSR2} << "SIGUSR1";
    QTest::newRow("SIGALRM") << QList<int>{} << QList<int>{SIGALRM} << "SIGALRM";
    QTest::newRow("SIGXCPU") << QList<int>{} << QList<int>{SIGXCPU} << "SIGXCPU";
    QTest::newRow("SIGPWR") << QList<int>{} << QList<int>{SIGPWR} << "SIGPWR";
    QTest::newRow("a realtime signal") << QList<int>{} << QList<int>{SIGRTMIN + 3} << "SIGRTMIN+3";
    QTest::newRow("SIGHUP under nohup")
        << QList<int>{SIGHUP} << QList<int>{SIGHUP, SIGTERM} << "SIGTERM";
    QTest::newRow("SIGINT and SIGQUIT of a background job")
        << QList<int>{SIGINT, SIGQUIT} << QList<int>{SIGINT, SIGQUIT, SIGUSR2} << "SIGUSR2";
}

// A signal during a write is a close that cannot wait for an answer: the
// write stops at its next cell boundary (however many signals come), the
// journal has its entry, and the window ends without asking. One ignored
// before the window started stays ignored.
void TrustTest::signalsStopAWriteAtACellBoundaryAndEndTheWindow() {
    QFETCH(QList<int>, ignored);
    QFETCH(QList<int>, kinds);
    QFETCH(QString, first);
    struct Ignoring {
        QList<int> signos;
        QList<void (*)(int)> before;
        explicit Ignoring(const QList<int>& s) : signos(s) {
            for (int signo : signos) before.append(std::signal(signo, SIG_IGN));
        }
        ~Ignoring() {
            for (qsizetype i = 0; i < signos.size(); ++i) std::signal(signos[i], before[i]);
        }
    } ignoring(ignored);
    // A random moment of the positions, three commands per cell.
    const int moment = QRandomGenerator::global()->bounded(1, 130);
    qInfo("signals after %d commands", moment);
    QTemporaryDir dir;
    App app;
    QuitSignals quit;
    QVERIFY(quit.armed());
    QObject::connect(&quit, &QuitSignals::received, &app.form, &Form1::endOnRequest);
    const ChannelTable table = sampleTable(SpeedUnit::Code, 12);
    loadIntoGrid(app, dir, table);
    waitOpen(app);
    showActive(app);
    const EndOfProgramConfirmer box(&app.controller);

    QTest::mouseClick(app.button("cmdDataWrite"), Qt::LeftButton);
    QVERIFY(waitForSent(app, 2 + moment));
    for (int signo : kinds) ::kill(::getpid(), signo);
    QTRY_VERIFY_WITH_TIMEOUT(!app.form.isVisible(), 10000);
    QCOMPARE(box.text, QString());  // nothing was asked
    QCOMPARE(app.form.endedBy(), first);

    const int sent = app.controller.linesSent() - 2;
    QVERIFY2(sent >= moment && sent == cellEnd(sent), qPrintable(QString::number(sent)));
    QCOMPARE(app.received(), QStringList({"S1R", "S1R"}) + expectedWriteList(table).mid(0, sent));
    const QString said = app.controller.messages().join(QLatin1Char('\n'));
    QVERIFY2(
        said.contains(first + QStringLiteral(": the transfer stops at the next cell boundary")),
        qPrintable(said));
    QVERIFY2(said.contains(QStringLiteral("Write cancelled after %1 of 272 commands").arg(sent)),
             qPrintable(said));
    // The entry was written before the transfer thread ended.
    QFile journal(QString::fromLocal8Bit(qgetenv("QX84R_JOURNAL")));
    QVERIFY(journal.open(QIODevice::ReadOnly));
    QJsonObject entry;
    for (const QByteArray& line : journal.readAll().split('\n')) {
        const QJsonObject e = QJsonDocument::fromJson(line).object();
        if (e.value("port").toString() == QString::fromStdString(app.sim->port())) entry = e;
    }
    QCOMPARE(entry.value("outcome").toString(), QStringLiteral("cancelled"));
    QCOMPARE(entry.value("sent").toInt(), sent);
}

void TrustTest::lostLinkMidWriteKeepsTheWriteMessage_data() {
    QTest::addColumn<int>("hangupAfter");  // lines the simulator takes, the two resets included
    QTest::addColumn<QString>("held");
    QTest::newRow("inside a three-byte cell")
        << 2 + 10
        << "Position of CH0\u2013CH2 written, CH3 Position only partly written (1 of its 3 "
           "bytes), everything after it not written";
    QTest::newRow("among the one-command cells")
        << 2 + 150
        << "Position to Backward DGSL of every channel and HSPD of CH0\u2013CH5 written, "
           "everything from CH6 HSPD on not written";
}

void TrustTest::lostLinkMidWriteKeepsTheWriteMessage() {
    QFETCH(int, hangupAfter);
    QFETCH(QString, held);
    QTemporaryDir dir;
    App app({"--no-pacing", "--hangup-after", std::to_string(hangupAfter)});
    loadIntoGrid(app, dir, sampleTable(SpeedUnit::Code, 13));
    waitOpen(app);

    QTest::mouseClick(app.button("cmdDataWrite"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!app.controller.isWriting(), kWriteBoundMs);
    QTRY_COMPARE_WITH_TIMEOUT(app.controller.linkState(), LinkState::Lost, 5000);
    QCOMPARE(app.received().size(), hangupAfter);

    // The link error, how far the write got (as far as the controller took
    // it), what the controller holds, and what to do.
    const QString text = status(app);
    const QString lost =
        QStringLiteral("lost the connection to ") + QString::fromStdString(app.sim->port());
    QVERIFY2(text.startsWith(lost), qPrintable(text));
    const QString stopped = QStringLiteral("; write stopped after %1 of 272 commands: %2; %3")
                                .arg(hangupAfter - 2)
                                .arg(held, kMix);
    QVERIFY2(text.contains(stopped), qPrintable(text));
    QVERIFY2(text.endsWith(QStringLiteral(". Plug the controller back in, then press Connect")),
             qPrintable(text));
    QVERIFY(app.button("cmdConnect")->isEnabled());
    QVERIFY(app.button("cmdDataWrite")->isEnabled());
}

void TrustTest::focusNeverLandsInACellWhenATransferEnds_data() {
    QTest::addColumn<QString>("starter");
    QTest::addColumn<bool>("byKeyboard");  // Space on the focused button instead of a click
    QTest::newRow("Data Read clicked") << "cmdDataRead" << false;
    QTest::newRow("Data Write clicked") << "cmdDataWrite" << false;
    QTest::newRow("Data Write by Space") << "cmdDataWrite" << true;
}

void TrustTest::focusNeverLandsInACellWhenATransferEnds() {
    QFETCH(QString, starter);
    QFETCH(bool, byKeyboard);
    QTemporaryDir dir;
    App app;
    loadIntoGrid(app, dir, sampleTable(SpeedUnit::Code, 17));
    showActive(app);
    waitOpen(app);

    // A digit typed wherever the focus is (the window itself when no widget
    // has it) must leave every cell as it is.
    auto typeDigitChangesNoCell = [&app](const char* when) {
        QWidget* focused = QApplication::focusWidget();
        const QString where = QStringLiteral("%1, the focus on %2")
                                  .arg(QLatin1String(when), focused ? focused->objectName()
                                                                    : QStringLiteral("the window"));
        const ChannelTable before = app.controller.table();
        const ChannelTable shown = gridTable(app);
        QTest::keyClick(focused ? focused : &app.form, Qt::Key_7);
        QVERIFY2(app.controller.table() == before, qPrintable(where));
        QVERIFY2(gridTable(app) == shown, qPrintable(where));
        QVERIFY2(!qobject_cast<QLineEdit*>(focused), qPrintable(where));
    };

    QPushButton* start = app.button(qPrintable(starter));
    if (byKeyboard) {
        start->setFocus(Qt::TabFocusReason);
        QCOMPARE(QApplication::focusWidget(), start);
        QTest::keyClick(start, Qt::Key_Space);
    } else {
        QTest::mouseClick(start, Qt::LeftButton);
    }
    QVERIFY(app.controller.isBusy());
    QVERIFY(waitForSent(app, 2 + 4));
    typeDigitChangesNoCell("during the transfer");
    if (QTest::currentTestFailed()) return;

    QPushButton* cancel = app.button("cmdCancel");
    QTest::mouseClick(cancel, Qt::LeftButton);
    QCOMPARE(QApplication::focusWidget(), cancel);
    QTRY_VERIFY_WITH_TIMEOUT(!app.controller.isBusy(), kWriteBoundMs);
    QVERIFY(!cancel->isEnabled());

    typeDigitChangesNoCell("after the transfer");
    if (QTest::currentTestFailed()) return;
    QCOMPARE(QApplication::focusWidget(), start);
}

void TrustTest::cellSelectsItsWholeTextOnFocus_data() {
    QTest::addColumn<bool>("cleared");  // after Data Clear every cell holds one space
    QTest::addColumn<bool>("byTab");    // Tab from the cell before it instead of a click
    QTest::addColumn<int>("field");
    QTest::addColumn<int>("channel");
    QTest::newRow("cleared, click") << true << false << fieldIndex(ParameterField::Rate) << 5;
    QTest::newRow("cleared, Tab") << true << true << fieldIndex(ParameterField::ForwardDgls) << 3;
    QTest::newRow("filled, click") << false << false << fieldIndex(ParameterField::Position) << 9;
    QTest::newRow("filled, Tab") << false << true << fieldIndex(ParameterField::Backlash) << 15;
}

void TrustTest::cellSelectsItsWholeTextOnFocus() {
    QFETCH(bool, cleared);
    QFETCH(bool, byTab);
    QFETCH(int, field);
    QFETCH(int, channel);
    const ParameterField f = kAllFields[size_t(field)];

    QTemporaryDir dir;
    App app(QStringLiteral("/nonexistent/qx84r-port"));  // the grid alone
    QTRY_COMPARE_WITH_TIMEOUT(app.controller.linkState(), LinkState::Closed, 10000);
    loadIntoGrid(app, dir, sampleTable(SpeedUnit::Code, 18));
    showActive(app);
    if (cleared) {
        QTest::mouseClick(app.button("cmdDataClear"), Qt::LeftButton);
        QCOMPARE(app.cell(f, channel)->text(), QStringLiteral(" "));
    }
    QLineEdit* cell = app.cell(f, channel);
    QVERIFY(!cell->hasFocus());

    if (byTab) {
        QLineEdit* before = app.cell(kAllFields[size_t(field - 1)], channel);
        QTest::mouseClick(before, Qt::LeftButton);
        QCOMPARE(QApplication::focusWidget(), before);
        QTest::keyClick(before, Qt::Key_Tab);
    } else {
        QTest::mouseClick(cell, Qt::LeftButton);
    }
    QCOMPARE(QApplication::focusWidget(), cell);
    QTest::keyClicks(cell, QStringLiteral("12"));
    QCOMPARE(cell->text(), QStringLiteral("12"));
    QCOMPARE(app.controller.table().cell(f, channel), std::string("12"));
}

QTEST_MAIN(TrustTest)
#include "TrustTest.moc"
