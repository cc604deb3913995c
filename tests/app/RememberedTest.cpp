// The port and folder the window remembers between runs, and where the port
// in use came from. In process against the simulator's model; the
// remembered port also end to end with the real program over a
// pseudo-terminal. (The tests keep the class name EditingTest they were
// written under.)
#include <QDirIterator>
#include <QLabel>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include "AppFixture.h"
#include "ModelRig.h"
#include "app/FilePanel.h"
#include "app/Remembered.h"

using namespace qx84r;
using namespace qx84r::test;

class EditingTest : public QObject {
    Q_OBJECT
private slots:
    void theConnectionPanelSaysWhereThePortCameFrom();
    void portAndFolderAreRememberedBetweenRuns();
    void firstStartOpensDocumentsRatherThanTheProgramsFolder_data();
    void firstStartOpensDocumentsRatherThanTheProgramsFolder();
    void theProgramStartsOnTheLastPortThatOpened();
};

void EditingTest::theConnectionPanelSaysWhereThePortCameFrom() {
    Rig rig;
    rig.controller.setPortOrigin(QStringLiteral("last used"));
    Form1 form(&rig.controller);
    rig.open(QStringLiteral("model"));
    auto* state = form.findChild<QLabel*>(QStringLiteral("lblLinkState"));
    QCOMPARE(state->text(), QStringLiteral("model (last used): open, 9600 8N1"));
    // Once the operator connects elsewhere, the port is simply theirs.
    rig.controller.connectPort(QStringLiteral("model2"));
    QTRY_COMPARE_WITH_TIMEOUT(state->text(), QStringLiteral("model2: open, 9600 8N1"),
                              kModelBoundMs);
    // Over raw TCP the line is the device server's business, not ours.
    rig.controller.connectPort(QStringLiteral("socket://127.0.0.1:4001"));
    QTRY_COMPARE_WITH_TIMEOUT(
        state->text(),
        QStringLiteral("socket://127.0.0.1:4001: open (raw TCP; the server sets the line)"),
        kModelBoundMs);
    rig.controller.connectPort(QStringLiteral("rfc2217://127.0.0.1:4002"));
    QTRY_COMPARE_WITH_TIMEOUT(
        state->text(), QStringLiteral("rfc2217://127.0.0.1:4002: open, 9600 8N1"), kModelBoundMs);
}

void EditingTest::portAndFolderAreRememberedBetweenRuns() {
    QTemporaryDir tmp;
    const QString store = tmp.filePath(QStringLiteral("settings.ini"));
    const QString folder = tmp.filePath(QStringLiteral("params"));
    QVERIFY(QDir().mkpath(folder));
    using Origin = std::pair<QString, QString>;
    auto startOf = [&](std::optional<QString> given) {
        const Remembered::StartPort p = Remembered(store).startPort(given, QStringLiteral("COM1"));
        return Origin{p.port, p.origin};
    };
    QCOMPARE(startOf(std::nullopt), Origin("COM1", "default"));
    {
        Rig rig;
        Form1 form(&rig.controller);
        Remembered(store).attach(rig.controller, form, true);
        rig.open(QStringLiteral("/dev/ttyUSB7"));
        form.filePanel()->setDirectory(folder);
    }
    QCOMPARE(startOf(std::nullopt), Origin("/dev/ttyUSB7", "last used"));
    QCOMPARE(startOf(QStringLiteral("/dev/ttyS1")),
             Origin("/dev/ttyS1", "given on the command line"));
    {
        // The next start goes to the folder; a simulator's port is not kept.
        Rig rig;
        Form1 form(&rig.controller);
        Remembered(store).attach(rig.controller, form, false);
        QCOMPARE(form.filePanel()->directory(), QDir(folder).absolutePath());
        rig.open(QStringLiteral("/dev/pts/99"));
    }
    QCOMPARE(startOf(std::nullopt), Origin("/dev/ttyUSB7", "last used"));
    {
        // A remembered folder that has gone leaves the panel where it starts.
        QVERIFY(QDir(folder).removeRecursively());
        Rig rig;
        Form1 form(&rig.controller);
        Remembered(store).attach(rig.controller, form, true);
        QCOMPARE(form.filePanel()->directory(), QDir::currentPath());
    }
}

void EditingTest::firstStartOpensDocumentsRatherThanTheProgramsFolder_data() {
    QTest::addColumn<QString>("working");  // "work", "program", or a path as it stands
    QTest::addColumn<bool>("documents");   // the panel starts in Documents
    QTest::newRow("a folder of the user's") << "work" << false;
    // Started from the Start menu or Explorer, in the program's own folder.
    QTest::newRow("the program's folder") << "program" << true;
    // Not even root may write to a process's folder in /proc.
    QTest::newRow("a folder nobody may write to") << "/proc/1" << true;
}

void EditingTest::firstStartOpensDocumentsRatherThanTheProgramsFolder() {
    QFETCH(QString, working);
    QFETCH(bool, documents);
    if (working.startsWith(QLatin1Char('/')) && !QFileInfo(working).isDir())
        QSKIP("no such folder here");
    QTemporaryDir home;
    // The user's folders are those of a home of the test's own, for now.
    struct Restore {
        const char* name;
        std::optional<QByteArray> value;
        explicit Restore(const char* n)
            : name(n),
              value(qEnvironmentVariableIsSet(n) ? std::optional(qgetenv(n)) : std::nullopt) {}
        ~Restore() { value ? qputenv(name, *value) : qunsetenv(name); }
    } homeBefore("HOME"), xdgBefore("XDG_CONFIG_HOME");
    qputenv("HOME", home.path().toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral("config")).toLocal8Bit());
    const QString docs = home.filePath(QStringLiteral("Documents"));
    const QString work = home.filePath(QStringLiteral("work"));
    const QString program = home.filePath(QStringLiteral("Program Files/qx84r"));
    QVERIFY(QDir().mkpath(docs) && QDir().mkpath(work) && QDir().mkpath(program));
    const QString here = working == QLatin1String("work")      ? work
                         : working == QLatin1String("program") ? program
                                                               : working;
    const QString started = Remembered::firstFolder(here, program);
    QCOMPARE(started, documents ? QDir(docs).absolutePath() : QDir(here).absolutePath());
}

void EditingTest::theProgramStartsOnTheLastPortThatOpened() {
    QTemporaryDir config;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
    SimHarness sim({"--no-pacing"});
    // The port is remembered once the settings on disk name it.
    const auto remembered = [&] {
        QDirIterator files(config.path(), QDir::Files, QDirIterator::Subdirectories);
        while (files.hasNext())
            if (fileBytes(files.next()).contains(QByteArray::fromStdString(sim.port())))
                return true;
        return false;
    };
    const std::optional<QStringList> first =
        windowProgramSent({"--port", QString::fromStdString(sim.port())}, sim, 2, env, remembered);
    QVERIFY(first);
    QCOMPARE(*first, QStringList({"S1R", "S1R"}));
    const std::optional<QStringList> both = windowProgramSent({}, sim, 2 + 1 + 2, env);
    QVERIFY(both);
    QCOMPARE(*both,
             QStringList({"S1R", "S1R", QString::fromLatin1(SimHarness::kMark), "S1R", "S1R"}));
}

QTEST_MAIN(EditingTest)
#include "RememberedTest.moc"
