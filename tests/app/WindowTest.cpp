// The window itself: start-up traffic, fixed texts, layout, the port that
// will not open and the Connect button, and the qx84r command line.
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProcess>
#include <QProgressBar>
#include <QRadioButton>
#include <QStyle>
#include <QTemporaryDir>
#include <csignal>

#include "AppFixture.h"
#include "app/FilePanel.h"

using namespace qx84r;
using namespace qx84r::test;

namespace {
// Everything the message list beside the grid shows.
QString messages(const App& app) {
    // Finds the list by its object name. The text is the whole list so far, so callers search it
    // with contains() rather than compare it.
    return app.child<QPlainTextEdit>(QStringLiteral("txtMessages"))->toPlainText();
}

}  // namespace

// Three set-ups serve these tests. A plain App comes with a simulator and opens its port; an App
// given a path that does not exist has no link, which is enough for texts, layout and tab order;
// the command line and signal tests run the built qx84r as a child process. Each test makes its
// own, so none depends on the order of the slots. A slot ending in _data fills the table that the
// slot of the same name reads with QFETCH, once per row.
class WindowTest : public QObject {
    Q_OBJECT
private slots:
    void startupSendsTwoResetsAndNothingElse();
    void fixedTexts_data();
    void fixedTexts();
    void geometryFollowsTheTwipsTable_data();
    void geometryFollowsTheTwipsTable();
    void cellsTabRowByRowAndCarryTheirNames();
    void portThatWillNotOpenIsReportedAndConnectRecovers();
    void statusLineKeepsLongTextsInItsBox_data();
    void statusLineKeepsLongTextsInItsBox();
    void portBoxTakesTypedPathsAsTheyStandAndConnectsOnEnter();
    void unpluggedControllerShowsAsLostWhileIdle();
    void commandLine_data();
    void commandLine();
    void binaryStartsUpWithTwoResets();
    void binaryEndsOnASignalWithoutAQuestion_data();
    void binaryEndsOnASignalWithoutAQuestion();
};

// Checks what goes out on the wire first, then what a user sees before touching anything.
void WindowTest::startupSendsTwoResetsAndNothingElse() {
    App app;
    // The port opens in the background, so the state is polled; the 10 seconds are only an upper
    // bound, not a delay.
    QTRY_COMPARE_WITH_TIMEOUT(app.controller.linkState(), AppController::LinkState::Open, 10000);
    // Nothing after the two resets: a Connect behind the open's work sends
    // its own two right after them.
    const std::optional<QStringList> all = receivedToTheEnd(app);
    // QVERIFY leaves the test when it fails, so the dereference below is reached only with a
    // value.
    QVERIFY(all);
    // The whole list is compared, so a missing reset, a third one or any other command fails
    // alike.
    QCOMPARE(*all, QStringList({"S1R", "S1R"}));

    // The window's own start state.
    QCOMPARE(app.form.windowTitle(), QStringLiteral("QX84R DATA READ WRITE"));
    // focusWidget() on the form names the child that holds the focus inside it, even when the
    // desktop has not made the window active.
    QCOMPARE(app.form.focusWidget(), app.button("cmdDataRead"));
    QVERIFY(app.child<QRadioButton>("optDisp0")->isChecked());
    QVERIFY(!app.child<QRadioButton>("optDisp1")->isChecked());
    QCOMPARE(app.child<QLabel>("Label17")->text(), QString());
    // In a Qt dialog, Enter presses a default or auto-default button, so a keystroke in a cell
    // could set off a transfer. findChildren looks at every depth, so buttons inside panels are
    // covered too.
    for (QPushButton* b : app.form.findChildren<QPushButton*>()) {
        QVERIFY2(!b->isDefault() && !b->autoDefault(), qPrintable(b->objectName()));
    }
    // The box starts with one space in it, not empty.
    QCOMPARE(app.child<QLineEdit>("txtFileName")->text(), QStringLiteral(" "));
    QCOMPARE(app.form.filePanel()->directory(), QDir::currentPath());
    QCOMPARE(app.form.filePanel()->selectedFileName(), QString());
    for (ParameterField f : kAllFields)
        for (int ch = 0; ch < kChannelCount; ++ch) QCOMPARE(app.cell(f, ch)->text(), QString());
    // No transfer runs yet, so there is nothing to cancel.
    QVERIFY(!app.button("cmdCancel")->isEnabled());
}

// Each text is matched character for character, spelling, double spaces and trailing blanks
// included, so tidying one up in the form alone fails its row.
void WindowTest::fixedTexts_data() {
    QTest::addColumn<QString>("object");
    QTest::addColumn<QString>("text");
    const std::pair<const char*, const char*> rows[] = {
        {"Label1", "QX84R DATA RAED  WRITE"},
        {"Label2", "RS232C   9600 bps, Parity NON , Data 8Bit , Stop 1Bit  "},
        {"Label3", "CH NO"},
        {"Label4", "Position"},
        {"Label5", "Forward DGLS"},
        {"Label6", "Backward DGSL"},
        {"Label7", "HSPD"},
        {"Label8", "MSPD"},
        {"Label9", "LSPD"},
        {"Label10", "Rate"},
        {"Label11", "LMSW"},
        {"Label12", "Jog"},
        {"Label13", "Backlash"},
        {"Label14", "Speed write data is accepted by both unit. ( Code and PPS ) "},
        {"Label15", "But speed read data by code is't correct only written by PPS unit."},
        {"Label16", "Data Save and Load as File"},
        {"Label18_0", "CH0"},
        {"Label18_9", "CH9"},
        {"Label18_10", "CHA"},
        {"Label18_15", "CHF"},
        {"cmdDataRead", "Data Read"},
        {"cmdDataWrite", "Data Write"},
        {"cmdDataClear", "Data Clear"},
        {"cmdWrite", "Save"},
        {"cmdRead", "Load"},
        {"Frame1", "Speed Disp Unit"},
        {"optDisp0", "Code"},
        {"optDisp1", "PPS"},
    };
    // The object name doubles as the row's name, so a failure says which widget it was.
    for (const auto& [object, text] : rows) QTest::newRow(object) << object << text;
}

// Needs only the built window, so the port is a path that does not exist and no simulator is
// started.
void WindowTest::fixedTexts() {
    QFETCH(QString, object);
    QFETCH(QString, text);
    App app(QStringLiteral("/nonexistent/qx84r-port"));
    QWidget* w = app.child(object);
    QVERIFY2(w, qPrintable(object));
    // Stays empty for a widget that is none of the three kinds below. No row expects an empty
    // text, so such a widget fails the comparison instead of slipping through.
    QString shown;
    if (auto* label = qobject_cast<QLabel*>(w))
        shown = label->text();
    else if (auto* button = qobject_cast<QAbstractButton*>(w))
        shown = button->text().remove(QLatin1Char('&'));  // Qt shows no mnemonic's "&"
    else if (auto* frame = qobject_cast<QGroupBox*>(w))
        shown = frame->title();
    QCOMPARE(shown, text);
}

// Each rectangle is x, y, width, height in twips, 15 to a pixel: cmdDataRead at x 600 belongs at
// pixel 40. Rows of the grid are 360 twips apart, so Label18_15 lies at 1080 + 360 * 15 = 6480
// twips, pixel 432.
void WindowTest::geometryFollowsTheTwipsTable_data() {
    QTest::addColumn<QString>("object");
    QTest::addColumn<QRect>("twips");
    const std::pair<const char*, QRect> rows[] = {
        {"cmdDataRead", {600, 6840, 972, 492}},
        {"cmdDataWrite", {1680, 6840, 972, 492}},
        {"cmdDataClear", {2760, 6840, 972, 492}},
        {"Label17", {3840, 6960, 2772, 492}},
        {"Frame1", {6720, 6960, 1692, 852}},
        {"Label1", {120, 120, 3372, 252}},
        {"Label14", {480, 7680, 5412, 252}},
        {"Label15", {480, 7920, 5532, 252}},
        {"Label18_0", {120, 1080, 492, 252}},
        {"Label18_15", {120, 1080 + 360 * 15, 492, 252}},
        // Row 0 and row 1: the Rate cell of CH0 sits at 6232, Position cells of
        // CH1..CHF are 975 wide, their BackwardDgls cells sit 12 twips higher.
        {"Text1_0", {600, 1080, 972, 264}},
        {"Text2_0", {1668, 1080, 972, 264}},
        {"Text3_0", {2736, 1080, 972, 264}},
        {"Text5_0", {3777, 1080, 732, 264}},
        {"Text7_0", {4595, 1080, 732, 264}},
        {"Text9_0", {5400, 1080, 732, 264}},
        {"Text10_0", {6232, 1080, 336, 264}},
        {"Text11_0", {6668, 1080, 336, 264}},
        {"Text12_0", {7104, 1080, 336, 264}},
        {"Text13_0", {7452, 1080, 336, 264}},
        {"Text14_0", {7920, 1080, 612, 264}},
        {"Text1_1", {600, 1440, 975, 264}},
        {"Text2_1", {1668, 1440, 972, 264}},
        {"Text3_1", {2736, 1428, 972, 264}},
        {"Text10_1", {6240, 1440, 336, 264}},
        {"Text14_15", {7920, 1080 + 360 * 15, 612, 264}},
        {"txtFileName", {8760, 4080, 3252, 264}},
        {"Drive1", {8760, 4440, 1572, 276}},
        {"Dir1", {8760, 4800, 1572, 1908}},
        {"File1", {10440, 4440, 1572, 2232}},
        {"cmdWrite", {9120, 6840, 972, 372}},
        {"cmdRead", {10200, 6840, 972, 372}},
        {"Label16", {9120, 3720, 3012, 252}},
    };
    for (const auto& [object, twips] : rows) QTest::newRow(object) << object << twips;
}

void WindowTest::geometryFollowsTheTwipsTable() {
    QFETCH(QString, object);
    QFETCH(QRect, twips);
    App app(QStringLiteral("/nonexistent/qx84r-port"));
    // The designed client area, 12192 x 8892 twips, is the window's largest
    // size; a smaller screen scrolls it, and the window then has room for
    // the scroll bars besides.
    QWidget* canvas = app.child(QStringLiteral("canvas"));
    QVERIFY(canvas);
    // 12192 / 15 = 812.8 and 8892 / 15 = 592.8, each rounded up to a whole pixel.
    QCOMPARE(canvas->size(), QSize(813, 593));
    const int bar = app.form.style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    const QSize largest = app.form.maximumSize();
    // The upper bounds leave room for one scroll bar each way and no more; the lower ones make
    // sure the whole canvas can be shown.
    QVERIFY2(largest.width() >= 813 && largest.width() <= 813 + bar && largest.height() >= 593 &&
                 largest.height() <= 593 + bar,
             qPrintable(QStringLiteral("%1x%2").arg(largest.width()).arg(largest.height())));
    QWidget* w = app.child(object);
    QVERIFY2(w, qPrintable(object));
    // geometry() counts from the parent's corner, so the numbers below mean something only for a
    // widget that sits directly on the canvas.
    QCOMPARE(w->parentWidget(), canvas);
    const QRect got = w->geometry();
    // Allows one pixel of rounding either way. A width of 972 twips is 64.8 pixels: 65 gives 975,
    // off by 3, and 64 gives 960, off by 12, so both pass; 66 gives 990, off by 18, and fails.
    auto near = [](int pixels, int twips) { return std::abs(pixels * 15 - twips) <= 15; };
    QVERIFY2(near(got.x(), twips.x()) && near(got.y(), twips.y()) &&
                 near(got.width(), twips.width()) && near(got.height(), twips.height()),
             qPrintable(QStringLiteral("%1 at %2,%3 %4x%5 px")
                            .arg(object)
                            .arg(got.x())
                            .arg(got.y())
                            .arg(got.width())
                            .arg(got.height())));
}

void WindowTest::cellsTabRowByRowAndCarryTheirNames() {
    App app(QStringLiteral("/nonexistent/qx84r-port"));
    QCOMPARE(app.cell(ParameterField::Position, 3)->objectName(), QStringLiteral("Text1_3"));
    QCOMPARE(app.cell(ParameterField::Position, 3)->accessibleName(),
             QStringLiteral("CH3 Position"));
    QCOMPARE(app.cell(ParameterField::ByteF, 3)->accessibleName(), QStringLiteral("CH3 ByteF"));
    // The object name counts channels in decimal, the accessible name in hexadecimal: channel 12
    // is Text5_12 and CHC.
    QCOMPARE(app.cell(ParameterField::Hspd, 12)->objectName(), QStringLiteral("Text5_12"));
    QCOMPARE(app.cell(ParameterField::Hspd, 12)->accessibleName(), QStringLiteral("CHC HSPD"));

    // Following the focus chain from CH0 Position visits every cell row by row.
    QWidget* w = app.cell(ParameterField::Position, 0);
    // Channel outside, field inside: the expected path goes through all the fields of one channel
    // before the next. The order of kAllFields therefore has to be the tab order within a row.
    for (int ch = 0; ch < kChannelCount; ++ch) {
        for (ParameterField f : kAllFields) {
            QCOMPARE(w, static_cast<QWidget*>(app.cell(f, ch)));
            // The focus chain also holds widgets that never take the focus, such as plain labels,
            // so the loop below passes over them as the Tab key would. The step after the last
            // cell leads out of the grid and is not compared.
            w = w->nextInFocusChain();
            while (w && w->focusPolicy() == Qt::NoFocus) w = w->nextInFocusChain();
        }
    }
}

// Follows one window from a failed open, through refused transfers, to a working link, without a
// restart in between.
void WindowTest::portThatWillNotOpenIsReportedAndConnectRecovers() {
    App app(QStringLiteral("/nonexistent/qx84r-port"));
    QTRY_COMPARE_WITH_TIMEOUT(app.controller.linkState(), AppController::LinkState::Closed, 10000);
    // status() belongs to StatusLine, hence the cast from the QLabel that the lookup returns. It
    // gives the whole message, while text() is what is drawn and may be shortened.
    auto* status = static_cast<StatusLine*>(app.child<QLabel>("Label17"));
    QVERIFY2(status->status().contains(QStringLiteral("No port is open (no such device)")),
             qPrintable(status->status()));
    QVERIFY2(status->status().contains(QStringLiteral("Connect")), qPrintable(status->status()));
    // The panel says it briefly; the whole message, with the advice, is in
    // the message list.
    QVERIFY2(app.child<QLabel>("lblLinkState")
                 ->text()
                 .contains(QStringLiteral("not open (no such device)")),
             qPrintable(app.child<QLabel>("lblLinkState")->text()));
    QVERIFY2(messages(app).contains(QStringLiteral("check the port name")),
             qPrintable(messages(app)));

    // Read and Write say so instead of doing nothing.
    for (const char* name : {"cmdDataRead", "cmdDataWrite"}) {
        // Emptied before each click, so the message from the first button cannot pass for the
        // second one's.
        status->setStatus({});
        QTest::mouseClick(app.button(name), Qt::LeftButton);
        QCOMPARE(status->text(),
                 QStringLiteral("No port is open: choose a port and press Connect"));
        // The refused click must not leave the controller busy either.
        QVERIFY(!app.controller.isBusy());
    }

    // Once a port is there, Connect opens it and sends the two resets.
    SimHarness sim({"--no-pacing"});
    // The simulator gets its port only now, after the window is up, so the path has to be put into
    // the box by hand.
    auto* chooser = app.child<QComboBox>("cboPort");
    chooser->setEditText(QString::fromStdString(sim.port()));
    QTest::mouseClick(app.button("cmdConnect"), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(app.controller.linkState(), AppController::LinkState::Open, 10000);
    // The link state is the window's view; this waits until the simulator itself has seen both
    // resets.
    QVERIFY(sim.waitForLines(2, std::chrono::seconds(5)));
    // A successful connect also clears the message about the missing port.
    QCOMPARE(status->text(), QString());
    // This simulator was made here and not by the App, so it is handed over beside the controller.
    const std::optional<QStringList> all = receivedToTheEnd(app.controller, sim);
    QVERIFY(all);
    QCOMPARE(*all, QStringList({"S1R", "S1R"}));
}

// The second column says whether the text is too long for the box and must be cut.
void WindowTest::statusLineKeepsLongTextsInItsBox_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("shortened");
    QTest::newRow("reading") << "--- Reading ---" << false;
    QTest::newRow("unit") << "Speed data doesn't mach to Unit" << false;
    QTest::newRow("a short message")
        << "Type a file name into the box above the lists first" << false;
    QTest::newRow("a read error")
        << "no reply from the controller to S4A2 (CHA); read stopped after CH9 Position; fresh: "
           "Position of CH0\u2013CH9; earlier values: everything from CHA Position on"
        << true;
    // Twelve words of 40 letters, each followed by a space, 492 characters in all: long as a
    // whole, and with words that offer no place to wrap inside them.
    QTest::newRow("very long") << QString(40, QLatin1Char('x')).append(' ').repeated(12) << true;
}

void WindowTest::statusLineKeepsLongTextsInItsBox() {
    QFETCH(QString, text);
    QFETCH(bool, shortened);
    App app(QStringLiteral("/nonexistent/qx84r-port"));
    // The failed open puts its own message into this line. Waiting for it to be over keeps that
    // message from replacing the text set below.
    QTRY_COMPARE_WITH_TIMEOUT(app.controller.linkState(), AppController::LinkState::Closed, 10000);
    auto* line = static_cast<StatusLine*>(app.child<QLabel>("Label17"));
    line->setStatus(text);
    // Shortening touches only what is drawn: the status and the tooltip keep the full text, so
    // nothing is lost to the reader.
    QCOMPARE(line->status(), text);
    QCOMPARE(line->toolTip(), text);
    // One check for both kinds of row: a short text must be drawn unchanged, a long one must not.
    QCOMPARE(line->text() != text, shortened);
    // U+2026 is the single ellipsis character, not three dots.
    if (shortened) QVERIFY(line->text().endsWith(QChar(0x2026)));
    QCOMPARE(line->font().pointSizeF(), 10.8);  // the design's size, whatever the text
    const QRect box = line->contentsRect();
    // Measures the drawn text wrapped at the box's width. The height of 10000 is there so that it
    // does not limit the result, which is then the height the text really needs.
    const QRect needed = line->fontMetrics().boundingRect(QRect(0, 0, box.width(), 10000),
                                                          Qt::TextWordWrap, line->text());
    // The width is checked as well, because a word wider than the box does not wrap and would
    // stick out sideways.
    QVERIFY2(needed.height() <= box.height() && needed.width() <= box.width(),
             qPrintable(QStringLiteral("%1x%2 in %3x%4")
                            .arg(needed.width())
                            .arg(needed.height())
                            .arg(box.width())
                            .arg(box.height())));
}

// Typing a path, being connected to it and showing it are three separate things here: the box may
// already hold a new path while the controller still works on the old one.
void WindowTest::portBoxTakesTypedPathsAsTheyStandAndConnectsOnEnter() {
    App app;
    QTRY_COMPARE_WITH_TIMEOUT(app.controller.linkState(), AppController::LinkState::Open, 10000);
    const QString inUse = QString::fromStdString(app.sim->port());
    auto* box = app.child<QComboBox>("cboPort");
    auto* state = app.child<QLabel>("lblLinkState");
    QCOMPARE(box->currentText(), inUse);
    // This read also leaves something in the progress bar, which the end of the test expects to be
    // gone.
    QTest::mouseClick(app.button("cmdDataRead"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!app.controller.isReading(), kReadBoundMs);
    // 176 cells are 11 fields for each of 16 channels.
    QVERIFY(messages(app).contains(QStringLiteral("Read 176 cells from ") + inUse));

    // A listed port that begins like the typed text is not completed into it.
    box->addItem(QStringLiteral("/dev/ttyQX84R-listed"));
    // With the old path selected, the first key replaces it instead of adding to it.
    box->lineEdit()->selectAll();
    box->setFocus();
    QTest::keyClicks(box->lineEdit(), QStringLiteral("/dev/ttyQX84R"));
    QCOMPARE(box->currentText(), QStringLiteral("/dev/ttyQX84R"));
    // Not connected yet: the panel says the link is still on the old port.
    QVERIFY2(state->text().contains(QStringLiteral("Still on ") + inUse) &&
                 state->text().contains(QStringLiteral("/dev/ttyQX84R")),
             qPrintable(state->text()));
    // Typing alone must not move the link.
    QCOMPARE(app.controller.portName(), inUse);

    // Enter connects, like Connect, to exactly what was typed.
    QTest::keyClick(box->lineEdit(), Qt::Key_Return);
    // The link was Open until now, so Closed can only come from the Enter above. The open is
    // expected to fail; what matters is which path it tried.
    QTRY_COMPARE_WITH_TIMEOUT(app.controller.linkState(), AppController::LinkState::Closed, 10000);
    QCOMPARE(app.controller.portName(), QStringLiteral("/dev/ttyQX84R"));
    QVERIFY2(state->text().startsWith(QStringLiteral("/dev/ttyQX84R: not open")),
             qPrintable(state->text()));
    // The progress bar was about the previous link.
    auto* progress = app.child<QProgressBar>("prgTransfer");
    QCOMPARE(progress->value(), 0);
    QCOMPARE(progress->text(), QString());
}

void WindowTest::unpluggedControllerShowsAsLostWhileIdle() {
    App app;
    QTRY_COMPARE_WITH_TIMEOUT(app.controller.linkState(), AppController::LinkState::Open, 10000);
    QVERIFY(messages(app).contains(QStringLiteral("Connected to ")));
    // Destroying the simulator takes its end of the terminal away. No transfer runs that could hit
    // an error, so the window has to notice by itself.
    app.sim.reset();  // the device goes away while nothing runs
    // Bound only to catch a link that is never seen as lost.
    QTRY_COMPARE_WITH_TIMEOUT(app.controller.linkState(), AppController::LinkState::Lost, 10000);
    // The reason stands in brackets between a fixed beginning and fixed advice, so only the parts
    // that do not depend on the system's wording are compared.
    QVERIFY2(app.controller.status().startsWith(QStringLiteral("The link was lost (")) &&
                 app.controller.status().contains(QStringLiteral("unplugged?")) &&
                 app.controller.status().endsWith(
                     QStringLiteral("Plug the controller back in, then press Connect")),
             qPrintable(app.controller.status()));
    // "Resource temporarily unavailable" is the system's text for a read that found no data yet;
    // it would tell the user nothing about a lost device.
    QVERIFY(!app.controller.status().contains(QStringLiteral("Resource temporarily")));
    QVERIFY2(messages(app).contains(QStringLiteral("lost the connection to ")),
             qPrintable(messages(app)));
    // The status line has just advised pressing Connect, so the button must be usable.
    QVERIFY(app.button("cmdConnect")->isEnabled());
}

// The exit code is 0 where the program did what was asked and 2 where the arguments were refused.
// The last column is a fragment to be found in the output, so "0." accepts any version that
// contains it.
void WindowTest::commandLine_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("output");
    QTest::newRow("help") << QStringList{"--help"} << 0 << "--simulate";
    QTest::newRow("version") << QStringList{"--version"} << 0 << "0.";
    QTest::newRow("both port and simulate")
        << QStringList{"--port", "x", "--simulate"} << 2 << "exclude each other";
    // One argument is the parameter file to open; a second is stray.
    QTest::newRow("stray argument")
        << QStringList{"grid.txt", "COM1"} << 2 << "unexpected argument \"COM1\"";
    QTest::newRow("unknown option") << QStringList{"--baud", "9600"} << 2 << "Unknown option";
    QTest::newRow("unknown language")
        << QStringList{"--lang", "de"} << 2 << "--lang takes en or ja, not \"de\"";
    QTest::newRow("help names the languages") << QStringList{"--help"} << 0 << "--lang <LANG>";
}

void WindowTest::commandLine() {
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, output);
    QProcess p;
    p.start(binary("qx84r"), arguments);
    // No row should bring up the window. If one did, the program would go on running and this wait
    // would run out.
    QVERIFY(p.waitForFinished(15000));
    QCOMPARE(p.exitCode(), exitCode);
    // Both streams are joined, so a row need not say whether its text comes on standard output or
    // standard error.
    const QString all =
        QString::fromLocal8Bit(p.readAllStandardOutput() + p.readAllStandardError());
    QVERIFY2(all.contains(output), qPrintable(all));
}

// The same rule as startupSendsTwoResetsAndNothingElse, but for the built program, with the port
// given on its command line.
void WindowTest::binaryStartsUpWithTwoResets() {
    SimHarness sim({"--no-pacing"});
    const std::optional<QStringList> sent =
        windowProgramSent({"--port", QString::fromStdString(sim.port())}, sim, 2);
    QVERIFY(sent);
    QCOMPARE(*sent, QStringList({"S1R", "S1R"}));
}

// In most rows one signal is sent and the same one must be named. The rows with ignored signals
// send those first: the program has to outlive them, and the name must be that of the last signal.
void WindowTest::binaryEndsOnASignalWithoutAQuestion_data() {
    QTest::addColumn<QList<int>>("ignored");  // by whoever started the program
    QTest::addColumn<QList<int>>("kinds");    // sent one after the other
    QTest::addColumn<QString>("name");        // the one that ends it
    QTest::newRow("SIGTERM") << QList<int>{} << QList<int>{SIGTERM} << "SIGTERM";
    QTest::newRow("SIGHUP") << QList<int>{} << QList<int>{SIGHUP} << "SIGHUP";
    QTest::newRow("SIGINT") << QList<int>{} << QList<int>{SIGINT} << "SIGINT";
    QTest::newRow("SIGQUIT") << QList<int>{} << QList<int>{SIGQUIT} << "SIGQUIT";
    QTest::newRow("SIGUSR1") << QList<int>{} << QList<int>{SIGUSR1} << "SIGUSR1";
    QTest::newRow("SIGALRM") << QList<int>{} << QList<int>{SIGALRM} << "SIGALRM";
    QTest::newRow("SIGVTALRM") << QList<int>{} << QList<int>{SIGVTALRM} << "SIGVTALRM";
    QTest::newRow("SIGXFSZ") << QList<int>{} << QList<int>{SIGXFSZ} << "SIGXFSZ";
    // Real-time signals have no names of their own, so the last one is named by its distance from
    // the first. The distance is computed because the C library may reserve some: with 34 and 64
    // it is SIGRTMIN+30.
    QTest::newRow("SIGRTMAX") << QList<int>{} << QList<int>{SIGRTMAX}
                              << "SIGRTMIN+" + QString::number(SIGRTMAX - SIGRTMIN);
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    // (Under the sanitizers, ./dev sanitize, SIGSEGV is theirs.)
    QTest::newRow("SIGSEGV sent by another program")
        << QList<int>{} << QList<int>{SIGSEGV} << "SIGSEGV";
#endif
    QTest::newRow("SIGABRT sent by another program")
        << QList<int>{} << QList<int>{SIGABRT} << "SIGABRT";
    // nohup starts a program with SIGHUP ignored. If the program took SIGHUP back, it would end by
    // it and report the wrong name.
    QTest::newRow("nohup") << QList<int>{SIGHUP} << QList<int>{SIGHUP, SIGTERM} << "SIGTERM";
    // A shell without job control starts background jobs with SIGINT and SIGQUIT ignored, so
    // neither may end the program here.
    QTest::newRow("a background job")
        << QList<int>{SIGINT, SIGQUIT} << QList<int>{SIGINT, SIGQUIT, SIGUSR2} << "SIGUSR2";
}

// Nobody may be there to answer "End of Program" after a shutdown or a lost
// session: the program ends by itself, and says why on standard error. A
// signal ignored when it started stays ignored: the next one ends it.
void WindowTest::binaryEndsOnASignalWithoutAQuestion() {
    QFETCH(QList<int>, ignored);
    QFETCH(QList<int>, kinds);
    QFETCH(QString, name);
    SimHarness sim({"--no-pacing"});
    QProcess p;
    // Runs in the child after the fork and before the program is loaded. An ignored signal stays
    // ignored across exec, so the program starts as it would under nohup, while the test's own
    // signals are untouched.
    p.setChildProcessModifier([ignored] {
        for (int signo : ignored) ::signal(signo, SIG_IGN);
    });
    p.start(binary("qx84r"), {"--port", QString::fromStdString(sim.port())});
    QVERIFY(p.waitForStarted(5000));
    // The two resets show that the program is past its start-up. A signal sent earlier could
    // arrive before the program is ready to handle it.
    QVERIFY(sim.waitForLines(2, std::chrono::seconds(15)));
    // Sent back to back, without a pause to see whether an ignored one had an effect; the name
    // reported at the end tells.
    for (int signo : kinds) ::kill(static_cast<pid_t>(p.processId()), signo);
    QVERIFY2(p.waitForFinished(15000), "the window is still open");
    // QProcess reports CrashExit for a process killed by a signal, so this holds only if the
    // program caught the signal and exited on its own.
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    const QString err = QString::fromLocal8Bit(p.readAllStandardError());
    QVERIFY2(err.contains(QStringLiteral("qx84r: ended by %1").arg(name)), qPrintable(err));
    // Nothing more goes to the controller on the way out.
    QCOMPARE(sim.receivedLines(), (std::vector<std::string>{"S1R", "S1R"}));
}

// Supplies main() with an application object and runs the slots. As the class with Q_OBJECT is
// declared in this .cpp, moc's output has to be included after it, or the program does not link.
QTEST_MAIN(WindowTest)
#include "WindowTest.moc"
