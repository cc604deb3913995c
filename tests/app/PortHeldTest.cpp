// One device, one program, for the window too: the window on a port that a
// qx84rctl holds under another name is refused before it sends a byte, and
// names the holder; a qx84rctl on the window's port, under another name, is
// refused naming the window's program.
#include <unistd.h>

#include <QLabel>
#include <QProcess>
#include <QTemporaryDir>

#include "AppFixture.h"

using namespace qx84r;
using namespace qx84r::test;

class PortHeldTest : public QObject {
    Q_OBJECT
private slots:
    void theWindowIsRefusedAPortHeldUnderAnotherName();
    void aPortTheWindowHoldsIsRefusedUnderAnotherName();
};

void PortHeldTest::theWindowIsRefusedAPortHeldUnderAnotherName() {
    // The holder gets three replies, then waits for the fourth.
    SimHarness sim({"--no-pacing", "--silent-after", "3"});
    QTemporaryDir dir;
    const QString link = dir.filePath(QStringLiteral("by-id-link"));
    QVERIFY(QFile::link(QString::fromStdString(sim.port()), link));
    QProcess holder;
    holder.start(binary("qx84rctl"), {"--port", link, "--timeout", "8000", "read"});
    QVERIFY(holder.waitForStarted(10000));
    QVERIFY(sim.waitForLines(8, std::chrono::seconds(15)));
    const std::vector<std::string> holderLines = sim.receivedLines();

    App app(QString::fromStdString(sim.port()));
    QTRY_COMPARE_WITH_TIMEOUT(app.controller.linkState(), AppController::LinkState::Closed, 10000);
    const QString status = static_cast<StatusLine*>(app.child<QLabel>("Label17"))->status();
    QVERIFY2(status.contains(
                 QStringLiteral("the port is in use by qx84rctl (pid %1)").arg(holder.processId())),
             qPrintable(status));
    QCOMPARE(sim.receivedLines(), holderLines);
    QVERIFY(holder.waitForFinished(30000));
}

void PortHeldTest::aPortTheWindowHoldsIsRefusedUnderAnotherName() {
    App app;
    QTRY_COMPARE_WITH_TIMEOUT(app.controller.linkState(), AppController::LinkState::Open, 10000);
    QVERIFY(app.sim->waitForLines(2, std::chrono::seconds(5)));
    QTemporaryDir dir;
    const QString link = dir.filePath(QStringLiteral("link"));
    QVERIFY(QFile::link(QString::fromStdString(app.sim->port()), link));
    QProcess ctl;
    ctl.start(binary("qx84rctl"), {"--port", link, "read"});
    QVERIFY(ctl.waitForStarted(10000));
    // The window's thread keeps running while the other program tries.
    QTRY_VERIFY_WITH_TIMEOUT(ctl.state() == QProcess::NotRunning, 20000);
    QCOMPARE(ctl.exitCode(), 1);
    const QString err = QString::fromLocal8Bit(ctl.readAllStandardError());
    QVERIFY2(err.contains(QStringLiteral("the port is in use by %1 (pid %2)")
                              .arg(QCoreApplication::applicationName())
                              .arg(::getpid())),
             qPrintable(err));
    QCOMPARE(app.received(), QStringList({"S1R", "S1R"}));
}

QTEST_MAIN(PortHeldTest)
#include "PortHeldTest.moc"
