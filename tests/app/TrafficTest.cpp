// The wire's record in the window: the Traffic list (bounded, in wire
// order, in the trace format, live whether or not its window is open), the
// Traffic window (Copy, Clear, Save As, following the end), a trace that
// cannot be written; in process against the model, and qx84r --trace
// against the simulator. The journal of the window's writes:
// WindowJournalTest.cpp.
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QListView>
#include <QPlainTextEdit>
#include <QProcess>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSignalSpy>

#include "AppFixture.h"
#include "ModelRig.h"
#include "SpecialFiles.h"
#include "SpyTexts.h"
#include "TempDir.h"
#include "app/Traffic.h"
#include "app/TrafficWindow.h"
#include "io/TraceFile.h"

using namespace qx84r;
using namespace qx84r::test;

namespace {
// Sent lines "S<n>" numbered from `first`, as the link would report them.
std::vector<TraceLine> numbered(int first, int count) {
    // Line n carries the time of n milliseconds, so number 7 shows as "0.007 > S7" and times rise
    // with the numbers. A caller that passes the running total as `first` gets lines that continue
    // the batch before without a gap.
    std::vector<TraceLine> lines;
    for (int i = first; i < first + count; ++i)
        lines.push_back(
            {std::chrono::milliseconds(i), TraceLine::Direction::Sent, "S" + std::to_string(i)});
    return lines;
}

// The model's whole content as it is shown, time included, oldest row first.
QStringList rows(const TrafficModel& model) {
    QStringList out;
    for (int row = 0; row < model.rowCount(); ++row) out << model.lineText(row);
    return out;
}

// The text after the time: "> S400", "< =12".
QStringList withoutTimes(const QStringList& lines) {
    // Cuts at the first blank only, so a note stays with its text: "1.300 < =1 (incomplete)"
    // becomes "< =1 (incomplete)".
    QStringList out;
    for (const QString& line : lines) out << line.section(QLatin1Char(' '), 1);
    return out;
}

}  // namespace

class TrafficTest : public QObject {
    Q_OBJECT
private slots:
    void listKeepsTheNewestLines_data();
    void listKeepsTheNewestLines();
    void readIsRecordedInWireOrderWithTheWindowClosed();
    void trafficButtonOpensOneWindow();
    void copyClearAndSaveAs();
    void saveAsWritesAFifoInPlace();
    void saveAsNoteLeavesTheLastLineInView_data();
    void saveAsNoteLeavesTheLastLineInView();
    void listFollowsTheEndUnlessScrolledUp();
    void traceThatCannotBeWrittenIsToldOnce();
    void traceOption_data();
    void traceOption();
};

// The list holds 10000 lines, so `first` is the total appended less what is kept: 6000 + 6000 +
// 500 = 12500 lines leave 2500 as the oldest number.
void TrafficTest::listKeepsTheNewestLines_data() {
    QTest::addColumn<QList<int>>("batches");
    QTest::addColumn<int>("kept");
    QTest::addColumn<int>("first");  // the number of the oldest line kept
    QTest::newRow("below the bound") << QList<int>{3, 4} << 7 << 0;
    QTest::newRow("exactly the bound") << QList<int>{9999, 1} << 10000 << 0;
    QTest::newRow("one over") << QList<int>{10000, 1} << 10000 << 1;
    QTest::newRow("batches past the bound") << QList<int>{6000, 6000, 500} << 10000 << 2500;
    // Here dropping the old rows is not enough. The batch is numbered 10 to 12009, so the ten rows
    // already held go, and the batch's own first 2000 as well, which leaves 2010 to 12009.
    QTest::newRow("one batch larger than the list") << QList<int>{10, 12000} << 10000 << 2010;
}

void TrafficTest::listKeepsTheNewestLines() {
    QFETCH(QList<int>, batches);
    QFETCH(int, kept);
    QFETCH(int, first);
    TrafficModel model;
    // The count of lines appended so far, and thus the number of the next one; the newest line is
    // always `next - 1`, whatever has been dropped.
    int next = 0;
    for (int size : batches) {
        model.append(numbered(next, size));
        next += size;
    }
    QCOMPARE(model.rowCount(), kept);
    QCOMPARE(model.lineText(0).section(QLatin1Char(' '), 1), QStringLiteral("> S%1").arg(first));
    QCOMPARE(model.lineText(kept - 1).section(QLatin1Char(' '), 1),
             QStringLiteral("> S%1").arg(next - 1));
    // In order, without gaps.
    QCOMPARE(model.lineText(kept / 2).section(QLatin1Char(' '), 1),
             QStringLiteral("> S%1").arg(first + kept / 2));
}

void TrafficTest::readIsRecordedInWireOrderWithTheWindowClosed() {
    Rig rig;
    Form1 form(&rig.controller);
    rig.readFrom(sampleTable(SpeedUnit::Code, 3));
    TrafficModel* model = rig.controller.traffic()->model();
    const QStringList wire = rig.sent();
    QCOMPARE(wire.size(), 2 + 304);
    // Every command in the order sent, each reply right after its command.
    QTRY_COMPARE_WITH_TIMEOUT(countContaining(rows(*model), QStringLiteral(" > ")),
                              int(wire.size()), kModelBoundMs);
    const QStringList lines = rows(*model);
    QStringList sent;
    for (const QString& line : withoutTimes(lines))
        if (line.startsWith(QLatin1String("> "))) sent << line.mid(2);
    QCOMPARE(sent, wire);
    const QRegularExpression form_(QStringLiteral(R"(^\d+\.\d{3} [<>] \S+$)"));
    for (const QString& line : lines) QVERIFY2(form_.match(line).hasMatch(), qPrintable(line));
    const QStringList texts = withoutTimes(lines);
    QCOMPARE(texts.mid(0, 2), QStringList({"> S1R", "> S1R"}));
    // The read's first command, then its reply.
    QCOMPARE(texts.at(4), QStringLiteral("> S400"));
    QVERIFY2(texts.at(5).startsWith(QLatin1String("< =")), qPrintable(texts.at(5)));
    QCOMPARE(countContaining(texts, QStringLiteral("< ")), int(texts.size() - wire.size()));
    // Times never go back.
    for (qsizetype i = 1; i < lines.size(); ++i)
        QVERIFY(lines[i].section(QLatin1Char(' '), 0, 0).toDouble() >=
                lines[i - 1].section(QLatin1Char(' '), 0, 0).toDouble());

    // Opened afterwards, the window shows what was recorded.
    form.showTraffic();
    QCOMPARE(form.trafficWindow()->list()->model()->rowCount(), int(lines.size()));
}

void TrafficTest::trafficButtonOpensOneWindow() {
    Rig rig;
    Form1 form(&rig.controller);
    form.show();
    // The mnemonic below is a key press, which needs the form to be the active window.
    form.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    auto* button = form.findChild<QPushButton*>(QStringLiteral("cmdTraffic"));
    QVERIFY(button);
    QCOMPARE(button->text(), QStringLiteral("&Traffic"));
    // The window is made on first use; until then the form returns null.
    QVERIFY(!form.trafficWindow());
    QTest::keyClick(&form, Qt::Key_T, Qt::AltModifier);  // a mnemonic clicks a moment later
    QTRY_VERIFY(form.trafficWindow());
    TrafficWindow* window = form.trafficWindow();
    QTRY_VERIFY(window->isVisible());
    QVERIFY(window->isWindow());
    QVERIFY(!window->isModal());
    // Closing hides the window without destroying it. The pointer stays valid, and the button must
    // bring back this same object.
    window->close();
    QVERIFY(!window->isVisible());
    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(form.trafficWindow(), window);  // the same one, shown again
    QVERIFY(window->isVisible());
    // Comparing the pointers alone would not notice a second window made beside the first.
    QCOMPARE(form.findChildren<TrafficWindow*>().size(), 1);
    // The main window stays usable beside it.
    QVERIFY(QApplication::activeModalWidget() == nullptr);
}

void TrafficTest::copyClearAndSaveAs() {
    TrafficModel model;
    // The values are picked for the format. 1234567 µs must show as 1.234, cut and not rounded to
    // 1.235. The last text is a J, a backslash and the byte 1: the backslash is escaped too, as
    // \x5C, so that a shown escape cannot be confused with text that was received.
    model.append({{std::chrono::microseconds(1234567), TraceLine::Direction::Sent, "S400"},
                  {std::chrono::microseconds(1250000), TraceLine::Direction::Received, "=12"},
                  {std::chrono::microseconds(1300000), TraceLine::Direction::Received, "=1",
                   TraceLine::Note::Incomplete},
                  {std::chrono::microseconds(2000000), TraceLine::Direction::Received, "J\\\x01",
                   TraceLine::Note::Discarded}});
    const QString all = QStringLiteral(
        "1.234 > S400\n1.250 < =12\n1.300 < =1 (incomplete)\n2.000 < J\\x5C\\x01 (discarded)\n");
    TrafficWindow window(&model);
    window.show();

    // Nothing selected: all of it.
    QCOMPARE(window.copyText(), all);
    QTest::mouseClick(window.findChild<QPushButton*>(QStringLiteral("cmdCopy")), Qt::LeftButton);
    QCOMPARE(QApplication::clipboard()->text(), all);
    // Selected out of order: in the list's order.
    auto* selection = window.list()->selectionModel();
    // Row 3 is selected before row 0, so a copy in the order of selection would put the 2.000 line
    // first.
    selection->select(model.index(3), QItemSelectionModel::Select);
    selection->select(model.index(0), QItemSelectionModel::Select);
    QCOMPARE(window.copyText(), QStringLiteral("1.234 > S400\n2.000 < J\\x5C\\x01 (discarded)\n"));

    // Save As writes the file whole; a file that cannot be made is told.
    TempDir dir("qx84r-traffic");
    const QString path = QString::fromStdString(dir.file("trace.txt"));
    QString chosen = path;
    // The chooser captures `chosen` by reference and returns what it holds at the moment of the
    // click. Assigning to the variable therefore steers each later Save As, with no dialog to
    // answer.
    window.setFileChooser([&chosen](QWidget*) { return chosen; });
    auto* note = window.findChild<QLabel*>(QStringLiteral("lblTrafficNote"));
    QTest::mouseClick(window.findChild<QPushButton*>(QStringLiteral("cmdSaveAs")), Qt::LeftButton);
    QCOMPARE(QString::fromUtf8(fileBytes(path)), all);
    QCOMPARE(note->text(), QStringLiteral("Saved 4 lines to %1").arg(path));
    // A failure names a long path: the window keeps its width all the same,
    // and the whole message is in the tool tip.
    const int width = window.width();
    // None of these folders exists, so opening the file fails, and the message has to name a path
    // of well over 200 characters.
    chosen = QString::fromStdString(
        dir.file(std::string(20, 'x') + "/" + std::string(200, 'y') + "/no-such-folder/trace.txt"));
    QTest::mouseClick(window.findChild<QPushButton*>(QStringLiteral("cmdSaveAs")), Qt::LeftButton);
    QVERIFY2(
        note->text().startsWith(QStringLiteral("Could not save the traffic to %1: ").arg(chosen)),
        qPrintable(note->text()));
    // A new text in the label changes the layout only when the events are processed; the width
    // measured before that would prove nothing.
    QCoreApplication::processEvents();
    QCOMPARE(window.width(), width);
    // The size hint counts as well as the present width: a hint that had grown with the message
    // would widen the window at a later layout.
    QVERIFY(window.sizeHint().width() <= width);
    QCOMPARE(note->toolTip(), note->text());
    QVERIFY(!QFile::exists(chosen));
    // Choosing nothing saves nothing.
    chosen.clear();
    QTest::mouseClick(window.findChild<QPushButton*>(QStringLiteral("cmdSaveAs")), Qt::LeftButton);
    QVERIFY(note->text().startsWith(QStringLiteral("Could not save")));

    QTest::mouseClick(window.findChild<QPushButton*>(QStringLiteral("cmdClear")), Qt::LeftButton);
    QCOMPARE(model.rowCount(), 0);
    QCOMPARE(window.copyText(), QString());
    // New lines come in after a Clear as before.
    model.append(numbered(7, 1));
    QCOMPARE(rows(model), QStringList({"0.007 > S7"}));
}

// Save As onto a FIFO writes it in place, whole; one that nobody reads is
// told at once. It stays a FIFO either way.
void TrafficTest::saveAsWritesAFifoInPlace() {
    TrafficModel model;
    model.append(numbered(1, 3));
    TrafficWindow window(&model);
    TempDir dir("qx84r-traffic");
    const QString fifo = QString::fromStdString(dir.file("trace.fifo"));
    {
        // The reader lives only inside this block. Its end leaves the FIFO with nobody reading,
        // which is the state the second save needs.
        FifoReader reader(fifo.toStdString());
        // saveTo returns an empty string on success and otherwise the message to show.
        QCOMPARE(window.saveTo(fifo), QString());
        const std::optional<std::string> got = reader.all();
        QVERIFY(got.has_value());
        QCOMPARE(QString::fromStdString(*got),
                 QStringLiteral("0.001 > S1\n0.002 > S2\n0.003 > S3\n"));
    }
    QCOMPARE(window.saveTo(fifo),
             QStringLiteral("Could not save the traffic to %1: no program is reading from the FIFO")
                 .arg(fifo));
    // A save that wrote a new file and renamed it over the target would leave a regular file here.
    QCOMPARE(fileType(fifo.toStdString()), mode_t(S_IFIFO));
}

// What Save As says (a saved file's path, or a failure's reason: two lines
// or more in the window's width) takes its room below the list, not over
// it: the list at its end still shows its last line whole, and the note
// shows its whole text.
void TrafficTest::saveAsNoteLeavesTheLastLineInView_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("fails");
    QTest::newRow("saved, short path") << QStringLiteral("trace.txt") << false;
    QTest::newRow("saved, long path")
        << QString(QStringLiteral("t").repeated(60) + QStringLiteral("/") +
                   QStringLiteral("r").repeated(90) + QStringLiteral(".txt"))
        << false;
    QTest::newRow("refused, long path")
        << QString(QStringLiteral("no-such-folder/") + QStringLiteral("x").repeated(150) +
                   QStringLiteral("/trace.txt"))
        << true;
}

void TrafficTest::saveAsNoteLeavesTheLastLineInView() {
    QFETCH(QString, name);
    QFETCH(bool, fails);
    TrafficModel model;
    model.append(numbered(1, 300));
    TrafficWindow window(&model);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QListView* list = window.list();
    QTRY_VERIFY(window.followsEnd());

    TempDir dir("qx84r-traffic");
    const QString path = QString::fromStdString(dir.file(name.toStdString()));
    if (!fails) QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
    window.setFileChooser([&path](QWidget*) { return path; });
    auto* note = window.findChild<QLabel*>(QStringLiteral("lblTrafficNote"));
    QTest::mouseClick(window.findChild<QPushButton*>(QStringLiteral("cmdSaveAs")), Qt::LeftButton);
    QCOMPARE(note->text().startsWith(QStringLiteral("Could not save")), fails);
    QCOMPARE(QFile::exists(path), !fails);

    auto inWindow = [&window](const QWidget* w, const QRect& r) {
        return QRect(w->mapTo(&window, r.topLeft()), r.size());
    };
    auto shown = [](const QRect& r) {
        return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
    };
    // The note takes the room its whole text needs once the window has laid
    // itself out anew; the list is at its end then still.
    auto needed = [note] {
        return note->fontMetrics()
            .boundingRect(QRect(0, 0, note->contentsRect().width(), 100000), Qt::TextWordWrap,
                          note->text())
            .height();
    };
    QTRY_VERIFY2(needed() <= note->contentsRect().height(),
                 qPrintable(QStringLiteral("the note needs %1 px, has %2")
                                .arg(needed())
                                .arg(note->contentsRect().height())));
    QTRY_VERIFY(window.followsEnd());
    const QRect viewport = inWindow(list->viewport(), list->viewport()->rect());
    const QRect last =
        inWindow(list->viewport(), list->visualRect(model.index(model.rowCount() - 1)));
    const QRect noteRect = inWindow(note, note->contentsRect());
    QVERIFY2(
        viewport.contains(last),
        qPrintable(
            QStringLiteral("last line %1 outside the list %2").arg(shown(last), shown(viewport))));
    QVERIFY2(!noteRect.intersects(viewport),
             qPrintable(QStringLiteral("the note %1 covers the list %2")
                            .arg(shown(noteRect), shown(viewport))));
}

void TrafficTest::listFollowsTheEndUnlessScrolledUp() {
    Rig rig;
    TrafficLog* log = rig.controller.traffic();
    TrafficWindow window(log->model());
    window.resize(400, 300);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QScrollBar* bar = window.list()->verticalScrollBar();
    const std::shared_ptr<TraceSink> sink = log->sink();
    int next = 0;
    // From another thread, as the link records.
    auto arrive = [&](int count) {
        std::thread([&sink, first = next, count] {
            for (const TraceLine& line : numbered(first, count)) sink->record(line);
        }).join();
        next += count;
        QTRY_COMPARE_WITH_TIMEOUT(log->model()->rowCount(), std::min(next, 10000), kModelBoundMs);
        QCoreApplication::processEvents();
    };

    arrive(200);
    QVERIFY(bar->maximum() > 0);
    QTRY_COMPARE(bar->value(), bar->maximum());
    arrive(50);
    QTRY_COMPARE(bar->value(), bar->maximum());
    QVERIFY(window.followsEnd());

    // Scrolled up: the list stays where the operator put it.
    bar->setValue(10);
    const int rangeBefore = bar->maximum();
    arrive(50);
    // The list has laid out the new lines (its range grew), which is when it
    // would have followed them.
    QTRY_VERIFY_WITH_TIMEOUT(bar->maximum() > rangeBefore, kModelBoundMs);
    QCOMPARE(bar->value(), 10);
    QVERIFY(bar->value() < bar->maximum());

    // Back at the end, it follows again, also while old lines are dropped.
    window.list()->scrollToBottom();
    arrive(10000);
    QTRY_COMPARE(bar->value(), bar->maximum());
    QCOMPARE(log->model()->lineText(9999).section(QLatin1Char(' '), 1),
             QStringLiteral("> S%1").arg(next - 1));
}

void TrafficTest::traceThatCannotBeWrittenIsToldOnce() {
    // /dev/full takes the opening and fails every write.
    const std::shared_ptr<TraceFile> trace = TraceFile::open("/dev/full");
    Rig rig;
    rig.controller.setTrace(trace, [trace] { return trace->flush(); });
    rig.readFrom(sampleTable(SpeedUnit::Code, 3));
    runToEnd(rig, [&] { rig.controller.requestVerify(); });
    QTRY_COMPARE_WITH_TIMEOUT(
        countContaining(rig.controller.messages(), QStringLiteral("could not write the trace")), 1,
        kModelBoundMs);
    // The transfers went on: both read to their end.
    QCOMPARE(rig.sent().size(), 2 + 304 + 304);
    // Once: also after the verify's own end on its thread, and after the
    // trace of a Connect behind it.
    QVERIFY(connectAgainBehindEverything(rig.controller, rig.controller.portName(), kModelBoundMs));
    QCOMPARE(
        countContaining(rig.controller.messages(), QStringLiteral("could not write the trace")), 1);
    QVERIFY(countContaining(rig.controller.messages(),
                            QStringLiteral("could not write the trace to /dev/full: ")) == 1);
    QVERIFY(rig.controller.messages().contains(
        QStringLiteral("Verified 176 cells on model: the controller holds the grid")));
}

void TrafficTest::traceOption_data() {
    QTest::addColumn<QString>("traceName");  // a file in the test's folder
    QTest::addColumn<int>("exitCode");       // -1: the window runs
    QTest::addColumn<QString>("told");
    QTest::newRow("start-up lines in the file") << "trace.txt" << -1 << QString();
    // The folder "missing" is never made, so the trace cannot be opened. %1 stands for the whole
    // path and is filled in by the test.
    QTest::newRow("a trace that cannot be opened")
        << "missing/trace.txt" << 2 << "qx84r: could not open the trace file %1: ";
}

void TrafficTest::traceOption() {
    QFETCH(QString, traceName);
    QFETCH(int, exitCode);
    QFETCH(QString, told);
    SimHarness sim({"--no-pacing"});
    TempDir dir("qx84r-trace");
    const QString path = QString::fromStdString(dir.file(traceName.toStdString()));
    QProcess p;
    p.start(binary("qx84r"),
            {"--port", QString::fromStdString(sim.port()), "--trace", path, "--no-journal"});
    QVERIFY(p.waitForStarted(5000));
    if (exitCode >= 0) {
        QVERIFY(p.waitForFinished(15000));
        QCOMPARE(p.exitCode(), exitCode);
        const QString error = QString::fromLocal8Bit(p.readAllStandardError());
        QVERIFY2(error.startsWith(told.arg(path)), qPrintable(error));
        QCOMPARE(error.count(QLatin1Char('\n')), 1);
        // Refused before the port was opened: nothing is on the way to the
        // simulator either (a mark sent now comes first).
        const std::optional<std::vector<std::string>> before =
            sim.receivedBeforeMark(std::chrono::seconds(10));
        QVERIFY(before);
        QVERIFY(before->empty());
        return;
    }
    // Written out once the link is open and its resets have gone.
    QTRY_VERIFY_WITH_TIMEOUT(fileBytes(path).count('\n') >= 2, 15000);
    p.kill();
    p.waitForFinished(5000);
    const QStringList lines = QString::fromUtf8(fileBytes(path)).split('\n', Qt::SkipEmptyParts);
    QCOMPARE(withoutTimes(lines), QStringList({"> S1R", "> S1R"}));
    for (const QString& line : lines)
        QVERIFY2(QRegularExpression(QStringLiteral(R"(^\d+\.\d{3} > S1R$)")).match(line).hasMatch(),
                 qPrintable(line));
}

QTEST_MAIN(TrafficTest)
#include "TrafficTest.moc"
