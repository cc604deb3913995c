// The window and the inventory: qx84r --controller NAME opens that
// controller's port, the port box offers the inventory's controllers beside
// their ports, and the connection panel names the controller in use.
#include <QAbstractItemView>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QTemporaryDir>

#include "AppFixture.h"
#include "app/StartController.h"

using namespace qx84r;
using namespace qx84r::test;

namespace {

// Takes std::string so that an inventory can be joined from literals and the simulators' port
// names. False means the file could not be opened or took fewer bytes than the text has. The QFile
// closes as it leaves scope, so the text is on disk before the caller lets anything read it.
bool writeText(const QString& path, const std::string& text) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly)) return false;
    return f.write(text.data(), static_cast<qint64>(text.size())) ==
           static_cast<qint64>(text.size());
}

// Read afresh from the label at each call, so a test sees the panel as it is now and not a text
// kept from before a reconnect.
QString stateText(const Form1& form) {
    return form.findChild<QLabel*>(QStringLiteral("lblLinkState"))->text();
}

}  // namespace

// Qt Test runs the private slots in the order declared here. A slot ending in _data fills the rows
// for the slot of the same name without that ending, which then runs once for each row. Each test
// makes its own directory, controller and form, so none depends on what an earlier one left.
class InventoryWindowTest : public QObject {
    Q_OBJECT
private slots:
    void controllerOpensItsPortAndTheBoxOffersTheOthers();
    void problemsLeaveTheWindowWithoutAPort_data();
    void problemsLeaveTheWindowWithoutAPort();
    void bothProgramsRefuseTheSameInventories_data();
    void bothProgramsRefuseTheSameInventories();
    void binaryOpensTheControllersPort();
    void binaryRefusesAControllerBesideAPort();
};

void InventoryWindowTest::controllerOpensItsPortAndTheBoxOffersTheOthers() {
    QTemporaryDir dir;
    // Two simulators give two ports that really open, so the switch from one controller to the
    // other can be followed on the link as well as in the texts.
    SimHarness press({"--no-pacing"});
    SimHarness lathe({"--no-pacing"});
    const QString p1 = QString::fromStdString(press.port());
    const QString p2 = QString::fromStdString(lathe.port());
    const QString inventory = dir.filePath(QStringLiteral("controllers.toml"));
    // press-1 is written before lathe-7, and the list expected of the box further down relies on
    // that order.
    QVERIFY(writeText(inventory, "[controllers.press-1]\nport = \"" + press.port() +
                                     "\"\n[controllers.lathe-7]\nport = \"" + lathe.port() +
                                     "\"\n"));

    // This call only works out what to start with: the port of the named controller and the full
    // list for the box. The port is opened later, by controller.start().
    const StartController start = startController(inventory, QStringLiteral("press-1"));
    QCOMPARE(start.problem, QString());
    QCOMPARE(start.port, p1);
    QCOMPARE(start.controllers.size(), std::size_t{2});

    AppController controller;
    // A fixed list stands in for the serial ports of the machine running the test. Without it the
    // exact comparison of the box's entries would depend on the hardware attached.
    controller.setPortLister([] {
        return std::vector<PortChoice>{{QStringLiteral("/dev/ttyQX84R-local"), QString()}};
    });
    controller.setControllers(start.controllers);
    Form1 form(&controller);
    controller.start(start.port);
    // The link opens in its own time after start(), so the state is polled for up to ten seconds.
    // The label is compared only after this, as it shows the settings once the link is open.
    QTRY_COMPARE_WITH_TIMEOUT(controller.linkState(), AppController::LinkState::Open, 10000);
    QVERIFY(press.waitForLines(2, std::chrono::seconds(5)));
    QCOMPARE(controller.portName(), p1);
    const QString pressLabel = QStringLiteral("press-1 — ") + p1;
    const QString latheLabel = QStringLiteral("lathe-7 — ") + p2;
    QCOMPARE(stateText(form), pressLabel + QStringLiteral(": open, 9600 8N1"));

    // The local ports first, then the inventory's controllers in its order.
    auto* box = form.findChild<QComboBox*>(QStringLiteral("cboPort"));
    QCOMPARE(box->currentText(), pressLabel);
    QStringList items;
    for (int i = 0; i < box->count(); ++i) items << box->itemText(i);
    QCOMPARE(items, (QStringList{QStringLiteral("/dev/ttyQX84R-local"), pressLabel, latheLabel}));
    // A label wider than the box shows its beginning, the controller's name;
    // the list is wide enough for every entry.
    QCOMPARE(box->lineEdit()->cursorPosition(), 0);
    // The list is measured while it is open, because its view gets its real width only when the
    // popup is laid out. sizeHintForColumn(0) is the width the entries ask for.
    box->showPopup();
    QVERIFY2(box->view()->width() >= box->view()->sizeHintForColumn(0),
             qPrintable(QStringLiteral("%1 < %2")
                            .arg(box->view()->width())
                            .arg(box->view()->sizeHintForColumn(0))));
    box->hidePopup();

    // Choosing another controller and pressing Connect opens its port.
    box->setCurrentIndex(2);
    // Index 2 is lathe-7: the local port is 0 and press-1 is 1. Choosing it changes the box alone;
    // the link stays on the first port until Connect is pressed, which the next check on the label
    // shows.
    QCOMPARE(box->currentText(), latheLabel);
    QCOMPARE(box->lineEdit()->cursorPosition(), 0);
    QVERIFY2(stateText(form).startsWith(QStringLiteral("Still on ") + p1) &&
                 stateText(form).endsWith(QStringLiteral("to use ") + p2),
             qPrintable(stateText(form)));
    QTest::mouseClick(form.findChild<QPushButton*>(QStringLiteral("cmdConnect")), Qt::LeftButton);
    // The port name is waited for before the state. The link to press-1 was already open, so a
    // wait for Open alone could be met at once by the old connection.
    QTRY_COMPARE_WITH_TIMEOUT(controller.portName(), p2, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(controller.linkState(), AppController::LinkState::Open, 10000);
    QVERIFY(lathe.waitForLines(2, std::chrono::seconds(5)));
    QCOMPARE(stateText(form), latheLabel + QStringLiteral(": open, 9600 8N1"));
    QCOMPARE(box->currentText(), latheLabel);

    // A controller's port typed as it stands is that controller too; any
    // other port is named by itself.
    box->setEditText(p1);
    QTest::mouseClick(form.findChild<QPushButton*>(QStringLiteral("cmdConnect")), Qt::LeftButton);
    // The box held the bare path, without the "press-1 — " in front, yet the label gets the name
    // back: the controller is found by its port, not by the text chosen.
    QTRY_COMPARE_WITH_TIMEOUT(controller.portName(), p1, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(controller.linkState(), AppController::LinkState::Open, 10000);
    QCOMPARE(stateText(form), pressLabel + QStringLiteral(": open, 9600 8N1"));
    box->setEditText(QStringLiteral("/nonexistent/qx84r-port"));
    QTest::mouseClick(form.findChild<QPushButton*>(QStringLiteral("cmdConnect")), Qt::LeftButton);
    // The link was open on p1 until now, so Closed can only come from giving that port up and
    // failing on the new one. The label then starts with the bare path, as no controller in the
    // inventory has it.
    QTRY_COMPARE_WITH_TIMEOUT(controller.linkState(), AppController::LinkState::Closed, 10000);
    QVERIFY2(stateText(form).startsWith(QStringLiteral("/nonexistent/qx84r-port: not open")),
             qPrintable(stateText(form)));
}

void InventoryWindowTest::problemsLeaveTheWindowWithoutAPort_data() {
    QTest::addColumn<QString>("text");  // the inventory; empty: no file at all
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("problem");  // after the inventory's path
    QTest::addColumn<QString>("reason");
    QTest::addColumn<int>("offered");
    // Here the inventory itself is good and only the name is missing from it. Both controllers are
    // therefore still offered, while no port is chosen.
    QTest::newRow("unknown controller")
        << "[controllers.a]\nport = \"/dev/null\"\n[controllers.b]\nport = \"COM3\"\n"
        << "c"
        << "; it has a and b"
        << "no controller c in the inventory" << 2;
    QTest::newRow("bad inventory") << "[controllers.a]\nport = \"/dev/null\"\nprot = 1\n"
                                   << "a"
                                   << ":3: controllers.a.prot: unknown key"
                                   << "the inventory was not read" << 0;
    QTest::newRow("two controllers on one port, as check refuses it")
        << "[controllers.a]\nport = \"/dev/null\"\n[controllers.b]\nport = \"/dev/../dev/null\"\n"
        << "a"
        << ":4: controllers.b.port: \"/dev/../dev/null\" is the port of a (line 2); give each "
           "controller's port once"
        << "the inventory was not read" << 0;
    // The expected text stops after the key, since the test looks for it inside the problem. The
    // wording that follows is compared in full in the test of both programs.
    QTest::newRow("a malformed URL") << "[controllers.a]\nport = \"socket://host\"\n"
                                     << "a"
                                     << ":2: controllers.a.port: "
                                     << "the inventory was not read" << 0;
    QTest::newRow("no inventory") << QString() << "a"
                                  << ": No such file or directory"
                                  << "the inventory was not read" << 0;
}

void InventoryWindowTest::problemsLeaveTheWindowWithoutAPort() {
    QFETCH(QString, text);
    QFETCH(QString, name);
    QFETCH(QString, problem);
    QFETCH(QString, reason);
    QFETCH(int, offered);
    QTemporaryDir dir;
    const QString inventory = dir.filePath(QStringLiteral("controllers.toml"));
    // An empty text writes nothing, so the path names a file that does not exist.
    if (!text.isEmpty()) QVERIFY(writeText(inventory, text.toStdString()));
    const StartController start = startController(inventory, name);
    // The path and the row's text are looked for as one piece, which also proves that nothing
    // stands between them. What comes before the path differs from row to row.
    QVERIFY2(start.problem.contains(inventory + problem), qPrintable(start.problem));
    QVERIFY2(start.problem.endsWith(QStringLiteral(". Choose a port and press Connect")),
             qPrintable(start.problem));
    QCOMPARE(start.reason, reason);
    QCOMPARE(start.port, QString());
    QCOMPARE(static_cast<int>(start.controllers.size()), offered);

    AppController controller;
    controller.setControllers(start.controllers);
    Form1 form(&controller);
    controller.start(start.port, start.problem, start.reason);
    // No wait is needed: with an empty port there is nothing to open, so the state is Closed as
    // soon as start() returns. The long problem goes to the status line and the short reason into
    // the connection panel.
    QCOMPARE(controller.linkState(), AppController::LinkState::Closed);
    QCOMPARE(controller.status(), start.problem);
    QCOMPARE(stateText(form), QStringLiteral("(none): not open (%1)").arg(reason));
}

// How a refusal is told around its reason.
enum class Refusal {
    Invalid,  // qx84rctl adds "; nothing was sent", the window "The inventory was not read: "
    Empty,    // the same, but qx84rctl adds nothing
    Unread,   // the window starts the reason with a capital
};

void InventoryWindowTest::bothProgramsRefuseTheSameInventories_data() {
    QTest::addColumn<QString>("text");    // the inventory (INV: its path); empty: no file
    QTest::addColumn<QString>("reason");  // what both programs say, INV for its path
    // The enumerator is stored as an int, so each row casts it and the test casts again to
    // compare.
    QTest::addColumn<int>("refusal");
    const QString a = QStringLiteral("[controllers.a]\nport = \"/dev/null\"\n");
    QTest::newRow("an unknown key")
        << a + "prot = 1\n"
        << "INV:3: controllers.a.prot: unknown key; the keys are port, golden, ignore, unit, "
           "timeout and tags"
        << int(Refusal::Invalid);
    // The golden file is given by a bare name and looked for beside the inventory, hence DIR in
    // front of it in the message.
    QTest::newRow("a golden file that is not there")
        << a + "golden = \"none.txt\"\n"
        << "INV:3: controllers.a.golden: could not read DIR/none.txt: No such file or directory"
        << int(Refusal::Invalid);
    QTest::newRow("a malformed port URL")
        << "\n[controllers.a]\nport = \"socket://host\"\n"
        << "INV:3: controllers.a.port: not a usable port URL: socket://host: no port number "
           "(HOST:PORT); write it as socket://HOST:PORT or rfc2217://HOST:PORT (an IPv6 address "
           "in brackets: socket://[::1]:2000)"
        << int(Refusal::Invalid);
    QTest::newRow("one device under two names")
        << a + "[controllers.b]\nport = \"/dev/../dev/null\"\n"
        << "INV:4: controllers.b.port: \"/dev/../dev/null\" is the port of a (line 2); give each "
           "controller's port once"
        << int(Refusal::Invalid);
    QTest::newRow("one device server under two schemes and spellings of its host")
        << "[controllers.a]\nport = \"socket://localhost:7001\"\n[controllers.b]\nport = "
           "\"rfc2217://127.1:7001\"\n"
        << "INV:4: controllers.b.port: \"rfc2217://127.1:7001\" is the port of a (line 2); give "
           "each controller's port once"
        << int(Refusal::Invalid);
    QTest::newRow("a bad URL before a port given twice")
        << a + "[controllers.b]\nport = \"/dev/null\"\n[controllers.c]\nport = \"rfc2217://\"\n"
        << "INV:6: controllers.c.port: not a usable port URL: rfc2217://: no host and port; "
           "write it as socket://HOST:PORT or rfc2217://HOST:PORT (an IPv6 address in brackets: "
           "socket://[::1]:2000)"
        << int(Refusal::Invalid);
    // A file with nothing but a comment can be read, but there is no line to blame, so the reason
    // has the path without a number.
    QTest::newRow("no controllers") << "# none yet\n"
                                    << "INV: no controllers; add a [controllers.NAME] table with "
                                       "port = ... for each"
                                    << int(Refusal::Empty);
    QTest::newRow("no file") << QString()
                             << "could not read the inventory INV: No such file or directory"
                             << int(Refusal::Unread);
}

// The window (in process: what qx84r runs at start) and the built qx84rctl
// each take the inventory; both refuse it, and say the one reason.
void InventoryWindowTest::bothProgramsRefuseTheSameInventories() {
    QFETCH(QString, text);
    QFETCH(QString, reason);
    QFETCH(int, refusal);
    QTemporaryDir dir;
    const QString inventory = dir.filePath(QStringLiteral("controllers.toml"));
    if (!text.isEmpty()) QVERIFY(writeText(inventory, text.toStdString()));
    // The directory differs in each run, so the rows hold markers that are filled in here. QFETCH
    // made a local copy, and the row itself stays unchanged.
    reason.replace(QStringLiteral("INV"), inventory).replace(QStringLiteral("DIR"), dir.path());

    QProcess ctl;
    ctl.start(binary("qx84rctl"),
              {QStringLiteral("check"), QStringLiteral("--inventory"), inventory});
    QVERIFY(ctl.waitForFinished(30000));
    QCOMPARE(ctl.exitCode(), 2);
    // The whole of standard error is compared, line end included. An inventory that cannot be read
    // gives "qx84rctl: could not read the inventory", its path and the system's reason, then ";
    // nothing was sent"; only the Empty rows go without that ending.
    const QString ctlSays =
        QStringLiteral("qx84rctl: ") + reason +
        (refusal == int(Refusal::Empty) ? QString() : QStringLiteral("; nothing was sent")) +
        QLatin1Char('\n');
    QCOMPARE(QString::fromLocal8Bit(ctl.readAllStandardError()), ctlSays);
    QCOMPARE(ctl.readAllStandardOutput(), QByteArray());

    // Without a controller asked for, the window offers none and qx84r
    // tells the problem as it starts; with one, it opens no port and the
    // status line says the same.
    const QString windowSays = refusal == int(Refusal::Unread)
                                   ? reason.left(1).toUpper() + reason.mid(1)
                                   : QStringLiteral("The inventory was not read: ") + reason;
    // An empty name means that no controller was asked for. The problem then comes without the
    // advice to choose a port, which is added only when a name was given.
    const StartController plain = startController(inventory, QString());
    QCOMPARE(plain.problem, windowSays);
    QCOMPARE(plain.controllers.size(), std::size_t{0});
    // Most rows do have a controller a, but its port is still not used, because the file is
    // refused as a whole.
    const StartController asked = startController(inventory, QStringLiteral("a"));
    QCOMPARE(asked.port, QString());
    AppController controller;
    controller.setControllers(asked.controllers);
    Form1 form(&controller);
    controller.start(asked.port, asked.problem, asked.reason);
    QCOMPARE(controller.status(), windowSays + QStringLiteral(". Choose a port and press Connect"));
    QCOMPARE(controller.linkState(), AppController::LinkState::Closed);
}

void InventoryWindowTest::binaryOpensTheControllersPort() {
    QTemporaryDir dir;
    SimHarness sim({"--no-pacing"});
    const QString inventory = dir.filePath(QStringLiteral("controllers.toml"));
    QVERIFY(writeText(inventory, "[controllers.press-1]\nport = \"" + sim.port() + "\"\n"));
    // Runs the built window program against the simulator and collects the lines it sent, two
    // being asked for. The result is empty if that did not work out, so it is checked before it is
    // dereferenced.
    const std::optional<QStringList> sent =
        windowProgramSent({"--inventory", inventory, "--controller", "press-1"}, sim, 2);
    QVERIFY(sent);
    QCOMPARE(*sent, QStringList({"S1R", "S1R"}));
}

void InventoryWindowTest::binaryRefusesAControllerBesideAPort() {
    // No inventory is passed and a is defined nowhere, yet the message speaks only of the options.
    // The combination is therefore refused before the name is looked up.
    for (const QStringList& args : {QStringList{"--controller", "a", "--port", "/dev/null"},
                                    QStringList{"--controller", "a", "--simulate"}}) {
        QProcess p;
        p.start(binary("qx84r"), args);
        QVERIFY(p.waitForFinished(15000));
        QCOMPARE(p.exitCode(), 2);
        QCOMPARE(QString::fromLocal8Bit(p.readAllStandardError()),
                 QStringLiteral("qx84r: --controller excludes --port and --simulate\n"));
    }
}

// Makes the application object the widgets need and runs the slots. The .moc file is included
// below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(InventoryWindowTest)
#include "InventoryWindowTest.moc"
