// The AppController's states with its real transfer thread, against the
// simulator's ControllerModel behind an in-process link: start-up, reads,
// a write between two read steps, a restart, a lost link and Connect again.
// The window's own tests run the same over a pseudo-terminal.
#include <QComboBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include "AppFixture.h"
#include "ModelRig.h"
#include "SpyTexts.h"
#include "table/CellOrder.h"

using namespace qx84r;
using namespace qx84r::test;

namespace {
using LinkState = AppController::LinkState;

// Lines sent after each of the eleven read steps, counted from the read's start.
const QList<int> kStepEnds = {80, 128, 176, 192, 208, 224, 240, 256, 272, 288, 304};
// Only catches hangs: a read is eleven 200 ms ticks here.
constexpr int kBoundMs = 10000;
// The status and the message list both end with this text when the model's link is lost. It is
// compared exactly, so a change of wording in the controller has to be made here too.
const QString kPlugBackIn = QStringLiteral("Plug the controller back in, then press Connect");

}  // namespace

// Qt Test runs the private slots in the order they are declared and feeds each row of a slot
// ending in _data to the slot of the same name without it. Each test builds its own controller and
// link, so no test depends on what another left behind.
class ControllerTest : public QObject {
    Q_OBJECT
private slots:
    void startUpSendsTwoResets();
    void portThatWillNotOpenIsToldByItsReason();
    void fullReadFillsTheTable_data();
    void fullReadFillsTheTable();
    void writeDuringAReadRunsBetweenTwoSteps();
    void readAgainRestartsAtStepOne();
    void lostLinkIsReportedOnce_data();
    void lostLinkIsReportedOnce();
    void unplugWhileIdleIsReportedOnce();
    void deviceServerThatClosesWhileIdleIsReportedOnce();
    void connectAfterALossOpensAgain();
    void portChooserListsTheControllersPorts();
};

void ControllerTest::startUpSendsTwoResets() {
    Rig rig;
    // The spy is attached before the port is opened, otherwise the change to opening would be
    // missed and the count below would be 1.
    QSignalSpy states(&rig.controller, &AppController::linkStateChanged);
    rig.open();
    // The resets go out before the link is told open; nothing else does.
    QCOMPARE(rig.sent(), QStringList({"S1R", "S1R"}));
    QCOMPARE(rig.controller.linesSent(), 2);
    QCOMPARE(states.size(), 2);  // opening, open
    QCOMPARE(rig.controller.linkDescription(), QStringLiteral("model: open, 9600 8N1"));
    QCOMPARE(rig.controller.status(), QString());
    QCOMPARE(rig.controller.messages(), QStringList({"Connected to model"}));
    QVERIFY(!rig.controller.isBusy());
}

void ControllerTest::portThatWillNotOpenIsToldByItsReason() {
    Rig rig;
    // A reason that itself holds ": " and "; " is shown whole: it is taken
    // from the error's parts, not cut out of its sentence.
    const LinkError::Parts failure{
        "could not open /missing/tty", "refused: busy; locked", {}, "retry"};
    // The opener throws in place of returning a link. It captures the parts by value, so it holds
    // its own copy whenever the controller calls it.
    rig.controller.setLinkOpener([failure](const std::string&, IdleLossHandler,
                                           std::shared_ptr<TraceSink>) -> std::unique_ptr<Link> {
        throw LinkError(LinkError::Kind::OpenFailed, failure);
    });
    rig.controller.start(QStringLiteral("/missing/tty"));
    // The failure reaches the controller through the event loop, so the state is polled and not
    // compared straight after start.
    QTRY_COMPARE_WITH_TIMEOUT(rig.controller.linkState(), LinkState::Closed, kBoundMs);
    const QString whole = QString::fromStdString(LinkError::sentence(failure));
    // Status and description show only the second part, the reason, while the link message and the
    // message list carry the whole sentence built from all the parts.
    QCOMPARE(rig.controller.status(),
             QStringLiteral("No port is open (refused: busy; locked). Choose a port and press "
                            "Connect"));
    QCOMPARE(rig.controller.linkDescription(),
             QStringLiteral("/missing/tty: not open (refused: busy; locked)"));
    QCOMPARE(rig.controller.linkMessage(), whole);
    QVERIFY(rig.controller.messages().contains(whole));
    QVERIFY(rig.sent().isEmpty());

    // With no port open a request is refused before it returns: the status changes at once, now
    // without the earlier reason, and no read begins.
    rig.controller.requestRead();
    QCOMPARE(rig.controller.status(),
             QStringLiteral("No port is open: choose a port and press Connect"));
    QVERIFY(!rig.controller.isReading());
}

void ControllerTest::fullReadFillsTheTable_data() {
    QTest::addColumn<SpeedUnit>("unit");
    // Both speed units are run because the expected list of lines is built for the unit, though
    // its length is 304 in either case.
    QTest::newRow("Code") << SpeedUnit::Code;
    QTest::newRow("PPS") << SpeedUnit::Pps;
}

void ControllerTest::fullReadFillsTheTable() {
    QFETCH(SpeedUnit, unit);
    Rig rig;
    const ChannelTable far = sampleTable(unit, 5);
    // The device side gets the sample values and the grid does not, so a cell that matches
    // afterwards must have come over the link.
    rig.wire->load(far);
    rig.controller.setSpeedUnit(unit);
    rig.open();

    // Attached after the port is open, so the list below holds only what the read itself says.
    QSignalSpy statusSpy(&rig.controller, &AppController::statusChanged);
    QSignalSpy ended(&rig.controller, &AppController::transferEnded);
    rig.controller.requestRead();
    QVERIFY(rig.controller.isReading());
    QTRY_COMPARE_WITH_TIMEOUT(ended.size(), 1, kBoundMs);

    QCOMPARE(rig.sent(), QStringList({"S1R", "S1R"}) + expectedReadList(unit));
    // Two resets from opening the port plus the 304 lines of a full read, the last value in
    // kStepEnds.
    QCOMPARE(rig.sent().size(), 2 + 304);
    for (ParameterField f : kAllFields)
        for (int ch = 0; ch < kChannelCount; ++ch)
            QCOMPARE(rig.controller.table().cell(f, ch), far.cell(f, ch));
    // The empty text at the end shows that a finished read clears its status; the result is told
    // as a message instead.
    QCOMPARE(texts(statusSpy), QStringList({"--- Reading ---", ""}));
    QCOMPARE(rig.controller.progressDone(), 304);
    QCOMPARE(rig.controller.progressTotal(), 304);
    // 176 is eleven fields of sixteen channels, one field for each read step.
    QVERIFY(rig.controller.messages().contains("Read 176 cells from model"));
    QVERIFY(!rig.controller.isBusy());
}

void ControllerTest::writeDuringAReadRunsBetweenTwoSteps() {
    Rig rig;
    const ChannelTable far = sampleTable(SpeedUnit::Code, 1);
    const ChannelTable mine = sampleTable(SpeedUnit::Code, 2);
    rig.wire->load(far);
    // The grid starts with values of its own, so each written cell can be traced either to the
    // grid or to the read that was already under way.
    rig.loadIntoGrid(mine);
    rig.open();
    QStringList questions;
    // The confirmer answers yes without a dialog and keeps the question, so the test can check
    // that it was asked exactly once.
    rig.controller.setConfirmer([&](const QString& question) {
        questions << question;
        return true;
    });

    QSignalSpy cells(&rig.controller, &AppController::cellChanged);
    QSignalSpy statusSpy(&rig.controller, &AppController::statusChanged);
    rig.controller.requestRead();
    // Waiting for the last channel of a field makes sure the read is well under way, with fresh
    // cells in the grid, before the write is asked for.
    QTRY_VERIFY_WITH_TIMEOUT(sawCell(cells, ParameterField::Position, 15), kBoundMs);
    rig.controller.requestWrite();
    QCOMPARE(questions.size(), 1);
    QVERIFY2(questions.first().startsWith("A read is under way: "), qPrintable(questions.first()));
    QVERIFY(rig.controller.isWriting());
    QTRY_VERIFY_WITH_TIMEOUT(!rig.controller.isBusy(), kBoundMs);
    // The second Reading shows that the read carries on after the write; the status is cleared
    // only once both are done.
    QCOMPARE(texts(statusSpy),
             QStringList({"--- Reading ---", "--- Writing ---", "--- Reading ---", ""}));

    // The 272 commands went out as one block at the end of a step: what the
    // grid held, with the cells the read had fresh by then.
    const QStringList lines = rig.sent().mid(2);
    const QStringList read = expectedReadList(SpeedUnit::Code);
    QCOMPARE(lines.size(), 304 + 272);
    int at = -1;
    for (int step = 0; step < kStepEnds.size() && at < 0; ++step) {
        ChannelTable written = mine;
        for (int i = 0; i < kChannelCount * (step + 1); ++i) {
            const CellAt c = cellAt(i);
            written.setCell(c.field, c.channel, far.cell(c.field, c.channel));
        }
        if (lines.mid(kStepEnds[step], 272) == expectedWriteList(written)) at = kStepEnds[step];
    }
    QVERIFY2(at >= 0, "the write is not one block after a read step");
    // With the block cut out, the remaining 304 lines must be one plain read, so the write made
    // the read neither skip nor repeat a line.
    QCOMPARE(lines.mid(0, at) + lines.mid(at + 272), read);
}

void ControllerTest::readAgainRestartsAtStepOne() {
    Rig rig;
    const ChannelTable far = sampleTable(SpeedUnit::Code, 7);
    rig.wire->load(far);
    rig.open();
    QSignalSpy cells(&rig.controller, &AppController::cellChanged);
    QSignalSpy statusSpy(&rig.controller, &AppController::statusChanged);
    QSignalSpy ended(&rig.controller, &AppController::transferEnded);
    rig.controller.requestRead();
    QTRY_VERIFY_WITH_TIMEOUT(sawCell(cells, ParameterField::ForwardDgls, 15), kBoundMs);
    rig.controller.requestRead();
    // The count is back at zero before requestRead returns, without waiting for the running step
    // to end.
    QCOMPARE(rig.controller.progressDone(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(ended.size(), 1, kBoundMs);  // the first read's end is not told

    const QStringList read = expectedReadList(SpeedUnit::Code);
    const QStringList lines = rig.sent().mid(2);
    // Everything ahead of the last 304 lines belongs to the abandoned read. If that one stopped
    // after its second step, 432 lines were sent and this gives 128.
    const int before = static_cast<int>(lines.size()) - 304;
    // The first read may stop only at the end of a step, and not before the second one, as the
    // cell waited for above had already arrived.
    QVERIFY2(kStepEnds.contains(before) && before >= 128, qPrintable(QString::number(before)));
    QCOMPARE(lines.mid(0, before), read.mid(0, before));
    QCOMPARE(lines.mid(before), read);
    // No empty text stands between the two Reading entries, since the first read is replaced and
    // not finished.
    QCOMPARE(texts(statusSpy), QStringList({"--- Reading ---", "--- Reading ---", ""}));
    QCOMPARE(rig.controller.table().cell(ParameterField::Backlash, 15),
             far.cell(ParameterField::Backlash, 15));
}

void ControllerTest::lostLinkIsReportedOnce_data() {
    QTest::addColumn<bool>("writing");
    // The count starts at the opening of the port, so the write row that hangs up after 12 lines
    // has 10 of its own lines taken, which is the number its status must give.
    QTest::addColumn<int>("hangUpAfter");  // lines taken, the two resets included
    QTest::addColumn<QString>("reason");
    QTest::addColumn<QString>("stopped");  // how the transfer's end tells how far it got
    const QString plain = QStringLiteral("the device hung up (unplugged?)");
    // Punctuation that a cut through the sentence would get wrong.
    const QString odd = QStringLiteral("carrier lost: line dropped; twice");
    QTest::newRow("read") << false << 2 + 40 << plain << "; read stopped at S1R (CH8)";
    QTest::newRow("read, odd reason") << false << 2 + 90 << odd << "; read stopped at ";
    QTest::newRow("write") << true << 2 + 10 << plain << "; write stopped after 10 of 272";
    QTest::newRow("write, odd reason")
        << true << 2 + 150 << odd << "; write stopped after 150 of 272";
}

void ControllerTest::lostLinkIsReportedOnce() {
    QFETCH(bool, writing);
    QFETCH(int, hangUpAfter);
    QFETCH(QString, reason);
    QFETCH(QString, stopped);
    Rig rig;
    rig.loadIntoGrid(sampleTable(SpeedUnit::Code, 13));
    rig.open();
    // Set once the port is open, but the two resets already sent still count towards the limit.
    rig.wire->hangUpAfter(hangUpAfter, reason.toStdString());
    QSignalSpy ended(&rig.controller, &AppController::transferEnded);
    QSignalSpy states(&rig.controller, &AppController::linkStateChanged);
    if (writing)
        rig.controller.requestWrite();
    else
        rig.controller.requestRead();
    // The lost state and the transfer's end are two separate signals, so both are waited for
    // before anything is compared.
    QTRY_COMPARE_WITH_TIMEOUT(rig.controller.linkState(), LinkState::Lost, kBoundMs);
    QTRY_COMPARE_WITH_TIMEOUT(ended.size(), 1, kBoundMs);

    // No line may be taken beyond the limit: after the loss the transfer neither goes on nor
    // retries.
    QCOMPARE(rig.sent().size(), hangUpAfter);
    QCOMPARE(states.size(), 1);
    QCOMPARE(rig.controller.linkDescription(), QStringLiteral("model: link lost (%1)").arg(reason));
    const QString lost = QStringLiteral("lost the connection to model: ") + reason;
    const QString status = rig.controller.status();
    // The status is built in this order: the loss with its reason, how far the transfer got, then
    // what to do. The middle part is only searched for because one row leaves its end open.
    QVERIFY2(status.startsWith(lost) && status.contains(stopped) &&
                 status.endsWith(QStringLiteral(". ") + kPlugBackIn),
             qPrintable(status));
    QVERIFY2(rig.controller.linkMessage().startsWith(lost),
             qPrintable(rig.controller.linkMessage()));
    // Told once: the transfer's end; then, as a message of its own, what to do.
    QCOMPARE(countContaining(rig.controller.messages(), lost), 1);
    QCOMPARE(rig.controller.messages().filter(kPlugBackIn), QStringList{kPlugBackIn});
    QCOMPARE(rig.controller.messages().last(), kPlugBackIn);
    QVERIFY(!rig.controller.isBusy());
}

void ControllerTest::unplugWhileIdleIsReportedOnce() {
    Rig rig;
    rig.open();
    QSignalSpy states(&rig.controller, &AppController::linkStateChanged);
    // No transfer is running, so the loss has to be noticed without a line being sent.
    rig.wire->unplug("carrier lost: line dropped; twice");
    QTRY_COMPARE_WITH_TIMEOUT(rig.controller.linkState(), LinkState::Lost, kBoundMs);
    QCOMPARE(states.size(), 1);
    // An idle loss is worded differently from one during a transfer: the reason stands in brackets
    // and there is no progress to tell.
    QCOMPARE(
        rig.controller.status(),
        QStringLiteral("The link was lost (carrier lost: line dropped; twice). ") + kPlugBackIn);
    QCOMPARE(rig.controller.linkDescription(),
             QStringLiteral("model: link lost (carrier lost: line dropped; twice)"));
    QCOMPARE(countContaining(rig.controller.messages(), "lost the connection to model: "), 1);
    QCOMPARE(countContaining(rig.controller.messages(), kPlugBackIn), 1);
    // Only the resets from opening are there, so the loss was not found by sending a probe.
    QCOMPARE(rig.sent(), QStringList({"S1R", "S1R"}));
}

// The real link to a serial device server: the server ends the connection
// while the window is idle, and the window says so at once.
void ControllerTest::deviceServerThatClosesWhileIdleIsReportedOnce() {
    QTcpServer server;
    // No port number is given, so the system picks a free one and the address below is built from
    // it.
    QVERIFY(server.listen(QHostAddress::LocalHost));
    const QString url = QStringLiteral("socket://127.0.0.1:%1").arg(server.serverPort());
    // A controller without the rig, so no opener is replaced and the connection goes through a
    // real socket.
    AppController controller;
    controller.start(url);
    QTRY_VERIFY_WITH_TIMEOUT(server.hasPendingConnections(), kBoundMs);
    // Qt makes the socket a child of the server. The pointer is declared later and so deletes it
    // first, which takes it off the server's list of children and avoids a second delete.
    std::unique_ptr<QTcpSocket> peer(server.nextPendingConnection());
    QTRY_COMPARE_WITH_TIMEOUT(controller.linkState(), LinkState::Open, kBoundMs);
    QByteArray got;
    // The macro evaluates its expression again at each poll, so the bytes are collected even when
    // they arrive in pieces. Each line ends in CR and LF on the wire.
    QTRY_VERIFY_WITH_TIMEOUT((got += peer->readAll()) == "S1R\r\nS1R\r\n", kBoundMs);

    QSignalSpy states(&controller, &AppController::linkStateChanged);
    peer->close();
    QTRY_COMPARE_WITH_TIMEOUT(controller.linkState(), LinkState::Lost, kBoundMs);
    QCOMPARE(states.size(), 1);
    // The advice differs from that for a serial port, as there is no plug to put back in.
    QCOMPARE(controller.status(),
             QStringLiteral("The link was lost (the server closed the connection). Check the "
                            "device server and the network, then press Connect"));
    QCOMPARE(
        countContaining(controller.messages(), QStringLiteral("lost the connection to ") + url), 1);
    // Connect reaches the server again.
    controller.connectPort(url);
    // The first connection was already taken from the queue, so a pending one can only be the new
    // one.
    QTRY_VERIFY_WITH_TIMEOUT(server.hasPendingConnections(), kBoundMs);
    QTRY_COMPARE_WITH_TIMEOUT(controller.linkState(), LinkState::Open, kBoundMs);
    // There is no rig here to end the controller, so the test shuts it down itself while the
    // server still exists.
    controller.shutDown();
}

void ControllerTest::connectAfterALossOpensAgain() {
    Rig rig;
    rig.open();
    // Two resets and five read lines, so the link is lost after seven lines in all.
    rig.wire->hangUpAfter(2 + 5, "the device hung up (unplugged?)");
    rig.controller.requestRead();
    QTRY_COMPARE_WITH_TIMEOUT(rig.controller.linkState(), LinkState::Lost, kBoundMs);
    QTRY_VERIFY_WITH_TIMEOUT(!rig.controller.isBusy(), kBoundMs);

    // Read and Write say that no port is open instead of using the dead one.
    for (auto request : {&AppController::requestRead, &AppController::requestWrite}) {
        (rig.controller.*request)();
        QCOMPARE(rig.controller.status(),
                 QStringLiteral("No port is open: choose a port and press Connect"));
        QVERIFY(!rig.controller.isBusy());
    }
    // Still the seven lines from before the loss: the refused requests sent nothing.
    QCOMPARE(rig.sent().size(), 7);

    // Created after the broken read has ended, so it counts only the read on the new link.
    QSignalSpy ended(&rig.controller, &AppController::transferEnded);
    // The spaces around the name are there on purpose: the port name checked below must come out
    // trimmed.
    rig.controller.connectPort(QStringLiteral(" other "));
    // Opening is set before connectPort returns; the open state follows through the event loop.
    QCOMPARE(rig.controller.linkState(), LinkState::Opening);
    QTRY_COMPARE_WITH_TIMEOUT(rig.controller.linkState(), LinkState::Open, kBoundMs);
    QCOMPARE(rig.controller.portName(), QStringLiteral("other"));
    QCOMPARE(rig.controller.linkDescription(), QStringLiteral("other: open, 9600 8N1"));
    QCOMPARE(rig.controller.status(), QString());
    // The sent lines keep adding up across both links: 7 old ones, then the two resets at 7 and 8,
    // and the new read from 9 on.
    QCOMPARE(rig.sent().mid(7), QStringList({"S1R", "S1R"}));

    rig.controller.requestRead();
    QTRY_COMPARE_WITH_TIMEOUT(ended.size(), 1, kBoundMs);
    QCOMPARE(rig.controller.status(), QString());
    QCOMPARE(rig.sent().mid(9), expectedReadList(SpeedUnit::Code));
}

void ControllerTest::portChooserListsTheControllersPorts() {
    Rig rig;
    const QString stable = QStringLiteral("/dev/serial/by-id/usb-FTDI_FT232R_A1-if00-port0");
    // Three kinds of entry: a port with a description, one without, and one whose stable name
    // differs from the short device path people know.
    rig.controller.setPortLister([stable] {
        return std::vector<PortChoice>{
            {"model-a", "first model"},
            {"model-b", {}},
            {stable, "FT232R USB UART, FTDI, serial number A1", {}, "/dev/ttyUSB0"}};
    });
    QStringList remembered;
    rig.controller.setPortOpened([&](const QString& port) { remembered << port; });
    rig.open();
    // The form uses the rig's controller and is declared after the rig, so it is destroyed first
    // and never outlives the controller.
    Form1 form(&rig.controller);
    auto* chooser = form.findChild<QComboBox*>(QStringLiteral("cboPort"));
    QVERIFY(chooser);
    // The list is opened and closed before it is counted, so entries that are filled in on opening
    // are there too.
    chooser->showPopup();
    chooser->hidePopup();
    QCOMPARE(chooser->count(), 3);
    // Each port with what the system tells of its adapter.
    QCOMPARE(chooser->itemText(0), QStringLiteral("model-a — first model"));
    QCOMPARE(chooser->itemText(1), QStringLiteral("model-b"));
    // The short path is shown because it is easier to read; the stable name is kept in the
    // tooltip.
    QCOMPARE(chooser->itemText(2),
             QStringLiteral("/dev/ttyUSB0 — FT232R USB UART, FTDI, serial number A1"));
    QVERIFY(chooser->itemData(2, Qt::ToolTipRole).toString().contains(stable));

    // A USB adapter is connected, and remembered, by its stable name.
    chooser->setCurrentIndex(2);
    // The button is clicked and not the controller called, so the way from the chosen entry to the
    // port name is tested as well.
    QTest::mouseClick(form.findChild<QPushButton*>(QStringLiteral("cmdConnect")), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(rig.controller.linkState(), LinkState::Open, kBoundMs);
    QCOMPARE(rig.controller.portName(), stable);
    // Only the last entry is compared, as the port the rig opened first may have been remembered
    // too.
    QCOMPARE(remembered.back(), stable);
}

// The form is a widget and needs the QApplication this macro creates. The include below it is
// needed because a class with Q_OBJECT is defined in a source file and not in a header.
QTEST_MAIN(ControllerTest)
#include "ControllerTest.moc"
