// The window's Print (Ctrl+P) against qx84r-sim on a pseudo-terminal: the
// sheet goes through the print dialog's place (a chooser that picks "Print to
// PDF") into a real PDF, read back with pdftotext.
#include <QLabel>
#include <QPrinter>
#include <QTemporaryDir>

#include "AppFixture.h"
#include "PdfText.h"

using namespace qx84r;
using namespace qx84r::test;

namespace {
using LinkState = AppController::LinkState;
using F = ParameterField;

// Picks a PDF file as the print dialog's "Print to PDF" does, and counts
// how often the dialog's place was asked.
struct PdfChooser {
    QString file;
    bool accept = true;
    int asked = 0;
    std::function<bool(QPrinter*)> hook() {
        return [this](QPrinter* printer) {
            ++asked;
            printer->setOutputFormat(QPrinter::PdfFormat);
            printer->setOutputFileName(file);
            return accept;
        };
    }
};

std::string text(const QString& pdf) {
    std::string why;
    const auto t = pdfText(pdf, &why);
    if (!t) qWarning("%s", why.c_str());
    return t.value_or(std::string());
}

}  // namespace

class SheetWindowTest : public QObject {
    Q_OBJECT
private slots:
    void printAfterAReadShowsTheGridAndWhatDiffersFromTheController();
    void printThatIsCancelledOrCannotSaveSaysSo();
};

void SheetWindowTest::printAfterAReadShowsTheGridAndWhatDiffersFromTheController() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const ChannelTable held = sampleTable(SpeedUnit::Code, 6);
    const QString heldFile = writeParameterFile(dir.path(), QStringLiteral("held.txt"), held);
    App app({"--no-pacing", "--load", heldFile.toStdString()});
    QTRY_COMPARE_WITH_TIMEOUT(app.controller.linkState(), LinkState::Open, 10000);
    app.form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&app.form));

    // Before anything was read the sheet compares with nothing; the grid
    // came from the file loaded.
    app.controller.load(dir.path(), QStringLiteral("held.txt"));
    PdfChooser chooser;
    chooser.file = dir.filePath(QStringLiteral("before.pdf"));
    app.form.setPrintChooser(chooser.hook());
    QTest::mouseClick(app.button("cmdPrint"), Qt::LeftButton);
    QCOMPARE(chooser.asked, 1);
    std::string t = text(chooser.file);
    QVERIFY2(hasTextLine(t, {"Port:", app.sim->port()}), t.c_str());
    QVERIFY2(hasTextLine(t, {"Source", "file:", heldFile.toStdString()}), t.c_str());
    QVERIFY2(t.find("Not compared: nothing was read from a controller for this sheet") !=
                 std::string::npos,
             t.c_str());
    QVERIFY(app.controller.messages().contains(
        QStringLiteral("Parameter sheet saved as %1").arg(chooser.file)));

    // A read, then two edits: the sheet shows the grid and both values, and
    // no file the grid came from.
    QTest::mouseClick(app.button("cmdDataRead"), Qt::LeftButton);
    // No sheet of a grid the read is changing: Print is off, Ctrl+P does nothing.
    QVERIFY(app.controller.isReading());
    QVERIFY(!app.button("cmdPrint")->isEnabled());
    app.form.printSheet();
    QCOMPARE(chooser.asked, 1);
    QTRY_VERIFY_WITH_TIMEOUT(!app.controller.isBusy() && app.controller.hasBaseline(),
                             kReadBoundMs);
    // The start-up lines, then one whole read.
    const QStringList sent = QStringList{QStringLiteral("S1R"), QStringLiteral("S1R")} +
                             expectedReadList(SpeedUnit::Code);
    QCOMPARE(app.received(), sent);
    const std::string rate = held.cell(F::Rate, 3) == "1F" ? "2F" : "1F";
    app.controller.editCell(F::Rate, 3, QString::fromStdString(rate));
    app.controller.editCell(F::Backlash, 12, QStringLiteral("+0999"));
    chooser.file = dir.filePath(QStringLiteral("after.pdf"));
    app.form.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&app.form));
    QTest::keyClick(&app.form, Qt::Key_P, Qt::ControlModifier);
    QCOMPARE(chooser.asked, 2);
    t = text(chooser.file);
    const std::string mismatch = sheetTableMismatch(t, gridTable(app));
    QVERIFY2(mismatch.empty(), mismatch.c_str());
    QVERIFY2(t.find("2 cells differ from the controller") != std::string::npos, t.c_str());
    QVERIFY2(hasTextLine(t, {"CH3", "Rate", rate, held.cell(F::Rate, 3)}), t.c_str());
    QVERIFY2(hasTextLine(t, {"CHC", "Backlash", "+0999", held.cell(F::Backlash, 12)}), t.c_str());
    QVERIFY2(hasTextLine(t, {"Unit:", "Code"}), t.c_str());
    QVERIFY2(hasTextLine(t, {"Source", "file:", "none"}), t.c_str());
    // Printing sent nothing.
    QCOMPARE(app.received(), sent);
}

void SheetWindowTest::printThatIsCancelledOrCannotSaveSaysSo() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    App app(QStringLiteral("/nonexistent/qx84r-port"));
    QTRY_COMPARE_WITH_TIMEOUT(app.controller.linkState(), LinkState::Closed, 10000);
    const QString file =
        writeParameterFile(dir.path(), QStringLiteral("grid.txt"), sampleTable(SpeedUnit::Pps, 2));
    app.controller.load(dir.path(), QStringLiteral("grid.txt"));
    const qsizetype before = app.controller.messages().size();

    PdfChooser chooser;
    chooser.file = dir.filePath(QStringLiteral("cancelled.pdf"));
    chooser.accept = false;
    app.form.setPrintChooser(chooser.hook());
    app.form.printSheet();
    QCOMPARE(chooser.asked, 1);
    QVERIFY(!QFile::exists(chooser.file));
    QCOMPARE(app.controller.messages().size(), before);

    // A folder that is not there: no PDF, and the status line says so.
    chooser.accept = true;
    chooser.file = dir.filePath(QStringLiteral("missing/sheet.pdf"));
    app.form.printSheet();
    QVERIFY(!QFile::exists(chooser.file));
    QCOMPARE(status(app),
             QStringLiteral("The parameter sheet could not be saved as %1").arg(chooser.file));

    // Saved: the sheet names the file the grid came from, in its unit.
    chooser.file = dir.filePath(QStringLiteral("sheet.pdf"));
    app.form.printSheet();
    QVERIFY(status(app).isEmpty());
    const std::string t = text(chooser.file);
    QVERIFY2(hasTextLine(t, {"Source", "file:", file.toStdString()}), t.c_str());
    QVERIFY2(hasTextLine(t, {"Unit:", "PPS"}), t.c_str());
    QVERIFY2(hasTextLine(t, {"Port:", "none"}), t.c_str());
    const std::string mismatch = sheetTableMismatch(t, sampleTable(SpeedUnit::Pps, 2));
    QVERIFY2(mismatch.empty(), mismatch.c_str());

    // After Data Clear the grid came from no file.
    app.controller.clearTable();
    chooser.file = dir.filePath(QStringLiteral("cleared.pdf"));
    app.form.printSheet();
    const std::string cleared = text(chooser.file);
    QVERIFY2(hasTextLine(cleared, {"Source", "file:", "none"}), cleared.c_str());
}

QTEST_MAIN(SheetWindowTest)
#include "SheetWindowTest.moc"
