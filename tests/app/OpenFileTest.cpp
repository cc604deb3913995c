// A parameter file opened from the desktop: qx84r FILE (the real program
// against qx84r-sim), Form1::openFile() as the program calls it, and a file
// dropped on the window, in process against the simulator and real files.
#include <signal.h>

#include <QLabel>
#include <QMimeData>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrl>

#include "AppFixture.h"
#include "app/FilePanel.h"

using namespace qx84r;
using namespace qx84r::test;

namespace {
using LinkState = AppController::LinkState;
using F = ParameterField;

// Reads the status from the widget found under the object name Label17, so the checks see what the
// window shows and not what the controller holds. The cast is unchecked and holds only while that
// label is a StatusLine.
QString status(const AppController& c, const Form1& form) {
    (void)c;
    return static_cast<StatusLine*>(form.findChild<QLabel*>(QStringLiteral("Label17")))->status();
}

// Compared with the simulator's whole list of received lines, so one extra line fails a test as
// surely as a missing one.
const std::vector<std::string> kStartLines{"S1R", "S1R"};

bool gridEmpty(const AppController& c) {
    for (ParameterField f : kAllFields)
        for (int ch = 0; ch < kChannelCount; ++ch)
            if (!c.table().cell(f, ch).empty()) return false;
    return true;
}

// Drops `mime` on `target` as a window system would: enter, move, drop.
bool dropOn(QWidget* target, QMimeData* mime) {
    // The centre is in the target's own coordinates, as Qt's drag events expect. The three events
    // must go out in this order, because Qt sends the move and the drop to the widget that
    // accepted the enter, which can be a parent of `target`.
    const QPoint at = target->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    // A refused enter ends the drag, as no drop follows one on a real desktop; callers then get
    // false.
    if (!enter.isAccepted()) return false;
    QDragMoveEvent move(at, Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &move);
    QDropEvent drop(QPointF(at), Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    return drop.isAccepted();
}

// The caller owns the result. Carrying the path as text as well gives a cell the chance to take
// it, which the drop on a cell has to rule out.
QMimeData* fileDrag(const QString& path) {
    auto* mime = new QMimeData;
    mime->setUrls({QUrl::fromLocalFile(path)});
    mime->setText(path);  // file managers offer the path as text too
    return mime;
}

// Answers the box named `name` with the button whose text is `button` as
// soon as it shows, and remembers its text.
struct BoxAnswerer {
    // The answerer has to exist before the drop. dropOn() returns only after the box is closed, so
    // the click must come from this timer, which fires inside the box's own event loop.
    QString text;
    int asked = 0;
    QTimer timer;
    BoxAnswerer(const QString& name, const QString& button) {
        timer.setInterval(10);
        QObject::connect(&timer, &QTimer::timeout, [this, name, button] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            // Ticks before the box shows, and boxes of another name, are passed over without
            // counting.
            if (!box || box->objectName() != name) return;
            text = box->text();
            // Counts ticks that found the box open, so 1 means it showed once and the click closed
            // it. A button text that matches nothing would leave the box open and the count
            // rising.
            ++asked;
            for (QAbstractButton* b : box->buttons())
                if (b->text() == button) b->click();
        });
        timer.start();
    }
};

}  // namespace

// Qt Test runs each slot as one test and repeats it for each row that the slot of the same name
// ending in _data adds.
class OpenFileTest : public QObject {
    Q_OBJECT
private slots:
    void aFileGivenAtStartIsLoadedWithItsFolder();
    void aFileThatCannotBeLoadedLeavesTheGridEmptyAndSaysWhy_data();
    void aFileThatCannotBeLoadedLeavesTheGridEmptyAndSaysWhy();
    void theProgramWithAFileSendsOnlyTheStartUpLines_data();
    void theProgramWithAFileSendsOnlyTheStartUpLines();
    void aDroppedFileIsLoadedAskingFirstOverEdits();
};

// As qx84r FILE does it: openFile(), then the port.
void OpenFileTest::aFileGivenAtStartIsLoadedWithItsFolder() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // The space in the folder's name checks that the path reaches the loader and the file panel in
    // one piece.
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("hall 2")));
    const ChannelTable t = sampleTable(SpeedUnit::Pps, 4);
    const QString file =
        writeParameterFile(dir.filePath(QStringLiteral("hall 2")), QStringLiteral("press.txt"), t);
    SimHarness sim({"--no-pacing"});
    AppController controller;
    Form1 form(&controller);
    form.openFile(file);
    // Has to come before start(), whose own messages could otherwise replace what openFile() put
    // on the status line.
    controller.keepStatusPastStart();
    controller.start(QString::fromStdString(sim.port()));
    QTRY_COMPARE_WITH_TIMEOUT(controller.linkState(), LinkState::Open, 10000);
    // Checked once the link is open, so it also shows that opening the port left the loaded grid
    // alone.
    QVERIFY(controller.table() == t);
    // The canonical path is compared because the temporary folder may itself be reached through a
    // symbolic link.
    QCOMPARE(form.filePanel()->directory(),
             QDir(dir.filePath(QStringLiteral("hall 2"))).canonicalPath());
    QCOMPARE(form.filePanel()->fileNameBox()->text(), QStringLiteral("press.txt"));
    QVERIFY(controller.unsavedEdits().isEmpty());  // as after Load
    QTRY_COMPARE_WITH_TIMEOUT(status(controller, form), QString(), 5000);
    // Waits for both lines first, since a comparison made too early would fail on a list still
    // being filled.
    QVERIFY(sim.waitForLines(2, std::chrono::seconds(10)));
    QCOMPARE(sim.receivedLines(), kStartLines);
}

void OpenFileTest::aFileThatCannotBeLoadedLeavesTheGridEmptyAndSaysWhy_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content");  // "" with `folder`: a folder of that name
    QTest::addColumn<bool>("folder");
    QTest::addColumn<QString>("port");  // "" for the simulator
    // Starts from a valid encoded table and spoils the first byte only, so the header alone can be
    // the cause of the refusal.
    QByteArray damaged =
        QByteArray::fromStdString(ParameterFile::encode(sampleTable(SpeedUnit::Code)));
    damaged[0] = 'X';
    QTest::newRow("damaged header") << "damaged.txt" << damaged << false << "";
    QTest::newRow("cut short") << "short.txt" << QByteArray("COD+00012") << false << "";
    // Empty content with `folder` false makes the test create nothing, which is how this row gets
    // its missing file.
    QTest::newRow("missing") << "missing.txt" << QByteArray() << false << "";
    QTest::newRow("a folder") << "folder.txt" << QByteArray() << true << "";
    // Two failures in one run: the port's failure comes after the file's and must not push the
    // file's reason off the status line.
    QTest::newRow("damaged, and no port")
        << "damaged.txt" << damaged << false << "/nonexistent/qx84r-port";
}

void OpenFileTest::aFileThatCannotBeLoadedLeavesTheGridEmptyAndSaysWhy() {
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QFETCH(bool, folder);
    QFETCH(QString, port);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(name);
    if (folder) {
        QVERIFY(QDir(dir.path()).mkdir(name));
    } else if (!content.isEmpty()) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
    // Stays null in the row that names its own port; the check of received lines at the end
    // depends on that.
    std::unique_ptr<SimHarness> sim;
    if (port.isEmpty()) {
        sim = std::make_unique<SimHarness>(std::vector<std::string>{"--no-pacing"});
        port = QString::fromStdString(sim->port());
    }
    AppController controller;
    Form1 form(&controller);
    form.openFile(path);
    // Taken before the port is started, so that the later comparison can show the very same text
    // outlasting the port's messages.
    const QString reason = status(controller, form);
    QVERIFY2(reason.contains(name), qPrintable(reason));
    controller.keepStatusPastStart();
    controller.start(port);
    // The port's news has come and gone: the reason is on the status line still.
    QTRY_VERIFY_WITH_TIMEOUT(
        controller.linkState() == LinkState::Open || controller.linkState() == LinkState::Closed,
        10000);
    QTRY_COMPARE_WITH_TIMEOUT(status(controller, form), reason, 5000);
    QVERIFY(gridEmpty(controller));
    // The panel moves to the file's folder even though the load failed. In the folder row that is
    // still the parent, not folder.txt itself.
    QCOMPARE(form.filePanel()->directory(), QDir(dir.path()).canonicalPath());
    if (sim) {
        QVERIFY(sim->waitForLines(2, std::chrono::seconds(10)));
        QCOMPARE(sim->receivedLines(), kStartLines);
    }
}

void OpenFileTest::theProgramWithAFileSendsOnlyTheStartUpLines_data() {
    QTest::addColumn<bool>("good");
    QTest::newRow("a parameter file") << true;
    QTest::newRow("a damaged file") << false;
}

// The real program: qx84r --port PORT FILE runs and sends S1R twice, nothing else.
void OpenFileTest::theProgramWithAFileSendsOnlyTheStartUpLines() {
    QFETCH(bool, good);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString file =
        writeParameterFile(dir.path(), QStringLiteral("grid.txt"), sampleTable(SpeedUnit::Code));
    // The valid file is cut down to eight characters, so both rows pass the program a path that
    // exists.
    if (!good) {
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("COD+0001");
    }
    SimHarness sim({"--no-pacing"});
    QProcess p;
    p.start(binary("qx84r"), {"--port", QString::fromStdString(sim.port()), file});
    QVERIFY(p.waitForStarted(5000));
    // Two received lines show that the program is up and past its start, so the signal does not
    // hit it half started.
    QVERIFY(sim.waitForLines(2, std::chrono::seconds(15)));
    ::kill(static_cast<pid_t>(p.processId()), SIGTERM);
    QVERIFY2(p.waitForFinished(15000), "the window is still open");
    const QString err = QString::fromLocal8Bit(p.readAllStandardError());
    QVERIFY2(err.contains(QStringLiteral("qx84r: ended by SIGTERM")), qPrintable(err));
    // Compared after the process has ended, so lines received while it was closing count too.
    QCOMPARE(sim.receivedLines(), kStartLines);
}

void OpenFileTest::aDroppedFileIsLoadedAskingFirstOverEdits() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // The tables differ in speed unit and in the second argument, so a comparison tells which file
    // was loaded.
    const ChannelTable first = sampleTable(SpeedUnit::Code, 2);
    const ChannelTable second = sampleTable(SpeedUnit::Pps, 3);
    const QString firstFile = writeParameterFile(dir.path(), QStringLiteral("first.txt"), first);
    const QString secondFile = writeParameterFile(dir.path(), QStringLiteral("second.txt"), second);
    App app;
    QTRY_COMPARE_WITH_TIMEOUT(app.controller.linkState(), LinkState::Open, 10000);
    app.form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&app.form));

    // On a cell: the window loads the file; the cell does not take its path.
    std::unique_ptr<QMimeData> mime(fileDrag(firstFile));
    QVERIFY(dropOn(app.cell(F::Rate, 3), mime.get()));
    QVERIFY(app.controller.table() == first);
    QCOMPARE(app.form.filePanel()->directory(), QDir(dir.path()).canonicalPath());

    // Edits neither written nor saved: asked first; Cancel keeps them.
    app.controller.editCell(F::Jog, 5, QStringLiteral("A5"));
    // The edit is completed by leaving the cell; the check that follows makes sure it counts as
    // unsaved, without which no question would be due.
    app.controller.leaveCell(F::Jog, 5, true);
    QVERIFY(!app.controller.unsavedEdits().isEmpty());
    // The expected grid is the first file plus this one edit, so Cancel must keep both.
    ChannelTable edited = first;
    edited.setCell(F::Jog, 5, "A5");
    {
        // The inner scope stops this answerer's timer before the next one starts; otherwise both
        // would answer the second box.
        BoxAnswerer cancel(QStringLiteral("DropOverEdits"), QStringLiteral("Cancel"));
        mime.reset(fileDrag(secondFile));
        dropOn(app.child<QWidget>(QStringLiteral("canvas")), mime.get());
        QCOMPARE(cancel.asked, 1);
        QVERIFY2(cancel.text.contains(QStringLiteral("second.txt")), qPrintable(cancel.text));
    }
    QVERIFY(app.controller.table() == edited);
    {
        // The text is translated through the form, so it matches the button in whatever language
        // the window uses.
        BoxAnswerer load(QStringLiteral("DropOverEdits"), app.form.tr("&Load and lose them"));
        mime.reset(fileDrag(secondFile));
        dropOn(app.child<QWidget>(QStringLiteral("canvas")), mime.get());
        QCOMPARE(load.asked, 1);
    }
    // Equality with the whole second table shows that the edit in Jog is gone as well.
    QVERIFY(app.controller.table() == second);

    // Text that is no file, and two files at once, are not opened.
    mime = std::make_unique<QMimeData>();
    mime->setText(QStringLiteral("5A"));
    // The result is not checked, because a cell may take plain text for itself; what matters is
    // that no file is opened.
    dropOn(app.cell(F::Jog, 0), mime.get());
    mime = std::make_unique<QMimeData>();
    mime->setUrls({QUrl::fromLocalFile(firstFile), QUrl::fromLocalFile(secondFile)});
    QVERIFY(!dropOn(app.child<QWidget>(QStringLiteral("canvas")), mime.get()));
    // Looks at a Position cell and not at the Jog cell the text was dropped on, whose content may
    // have changed.
    QVERIFY(app.controller.table().cell(F::Position, 0) == second.cell(F::Position, 0));
    // Loads, edits and drops stay in the window: after all of them the port has seen the start-up
    // lines only.
    QCOMPARE(app.received(), QStringList({QStringLiteral("S1R"), QStringLiteral("S1R")}));
}

// Supplies main() with a QApplication. The .moc include after it is needed because the Q_OBJECT
// class is defined in this source file.
QTEST_MAIN(OpenFileTest)
#include "OpenFileTest.moc"
