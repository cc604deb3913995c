// The golden file of the controller in use: after each read the window says
// how the controller, as read, stands against it, resting on the reads alone
// (never on the grid's edits, never "matches" for a cell not read), and
// Compare with golden holds the file against the grid as Compare does.
// In process against the simulator's model, and through the window.
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <atomic>
#include <memory>

#include "AppFixture.h"
#include "ModelRig.h"
#include "app/StartController.h"

using namespace qx84r;
using namespace qx84r::test;

namespace {
using F = ParameterField;

std::string otherByte(const std::string& byte) {
    return byte == "5A" ? "5B" : "5A";
}

// The rig's controller ("model") has the golden file press-2.txt, in which
// Lmsw is left out as the inventory's `ignore` would.
GoldenFile goldenOf(const Rig& rig, std::vector<ParameterField> ignore = {}) {
    return {QStringLiteral("press-2"), QStringLiteral("model"),
            QDir(rig.dir.path()).filePath(QStringLiteral("press-2.txt")), std::move(ignore)};
}

void readOnce(Rig& rig, bool verify = false) {
    QSignalSpy ended(&rig.controller, &AppController::transferEnded);
    verify ? rig.controller.requestVerify() : rig.controller.requestRead();
    QTRY_COMPARE_WITH_TIMEOUT(ended.size(), 1, kModelBoundMs);
}
}  // namespace

class GoldenTest : public QObject {
    Q_OBJECT
private slots:
    void aReadIsHeldAgainstTheGoldenFile_data();
    void aReadIsHeldAgainstTheGoldenFile();
    void onlyWhatWasReadCounts();
    void compareWithGolden();
    void theWindowShowsItForAControllerWithAGoldenFile();
};

void GoldenTest::aReadIsHeldAgainstTheGoldenFile_data() {
    QTest::addColumn<QList<int>>("drifted");  // channels whose Rate the controller holds otherwise
    QTest::addColumn<bool>("ignoreRate");     // the inventory leaves Rate out
    QTest::addColumn<SpeedUnit>("goldenUnit");
    QTest::addColumn<QString>("said");
    QTest::newRow("equal") << QList<int>{} << false << SpeedUnit::Code
                           << "The controller matches the golden file press-2.txt";
    QTest::newRow("one cell") << QList<int>{3} << false << SpeedUnit::Code
                              << "1 cell differs from the golden file press-2.txt";
    QTest::newRow("three cells") << QList<int>{0, 7, 15} << false << SpeedUnit::Code
                                 << "3 cells differ from the golden file press-2.txt";
    QTest::newRow("an ignored field") << QList<int>{3, 4} << true << SpeedUnit::Code
                                      << "The controller matches the golden file press-2.txt";
    QTest::newRow("a golden file in the other unit")
        << QList<int>{3} << false << SpeedUnit::Pps
        << "1 cell differs from the golden file press-2.txt; speeds left out: the golden file "
           "is in PPS";
}

void GoldenTest::aReadIsHeldAgainstTheGoldenFile() {
    QFETCH(QList<int>, drifted);
    QFETCH(bool, ignoreRate);
    QFETCH(SpeedUnit, goldenUnit);
    QFETCH(QString, said);
    Rig rig;
    const ChannelTable far = sampleTable(SpeedUnit::Code, 51);
    ChannelTable golden = far;
    if (goldenUnit != SpeedUnit::Code) {  // its own speeds, in its unit
        golden = sampleTable(goldenUnit, 51);
        for (F f : kAllFields)
            if (!isSpeed(f))
                for (int ch = 0; ch < kChannelCount; ++ch) golden.setCell(f, ch, far.cell(f, ch));
    }
    for (int ch : drifted) golden.setCell(F::Rate, ch, otherByte(far.cell(F::Rate, ch)));
    writeParameterFile(rig.dir.path(), QStringLiteral("press-2.txt"), golden);
    rig.controller.setGoldenFiles(
        {goldenOf(rig, ignoreRate ? std::vector<F>{F::Rate} : std::vector<F>{})});
    QCOMPARE(rig.controller.goldenStatement(), QString());  // no port yet

    rig.readFrom(far);
    QCOMPARE(rig.controller.goldenStatement(), said);

    // Edits of the grid are not reads: the statement stays.
    QSignalSpy changed(&rig.controller, &AppController::goldenChanged);
    rig.controller.editCell(F::Jog, 1, QString::fromStdString(otherByte(far.cell(F::Jog, 1))));
    rig.controller.leaveCell(F::Jog, 1, true);
    for (int ch : drifted)
        rig.controller.editCell(F::Rate, ch, QString::fromStdString(golden.cell(F::Rate, ch)));
    QCOMPARE(rig.controller.goldenStatement(), said);
    QCOMPARE(changed.size(), 0);
    QCOMPARE(rig.sent().size(), 2 + 304);
}

// A read that stops, a write nothing read back, a controller that did not
// take the write, a golden file that is gone, another port.
void GoldenTest::onlyWhatWasReadCounts() {
    Rig rig;
    const ChannelTable far = sampleTable(SpeedUnit::Code, 52);
    writeParameterFile(rig.dir.path(), QStringLiteral("press-2.txt"), far);
    rig.controller.setGoldenFiles({goldenOf(rig)});
    rig.wire->load(far);
    rig.open();
    QCOMPARE(rig.controller.goldenStatement(),
             QStringLiteral("Read the controller to hold it against the golden file press-2.txt"));

    // A Verify that gets junk after 40 replies: every cell it read equals
    // the golden file, and still the rest was not read.
    auto replies = std::make_shared<std::atomic<int>>(0);
    rig.wire->answerWith([replies](std::string_view) -> std::optional<std::string> {
        if (++*replies > 40) return std::string("?ZZ");
        return std::nullopt;
    });
    readOnce(rig, true);
    QVERIFY(!rig.controller.status().isEmpty());  // the Verify failed
    const QString stopped = rig.controller.goldenStatement();
    QVERIFY2(
        stopped.startsWith(QStringLiteral("0 cells differ from the golden file press-2.txt; ")) &&
            stopped.endsWith(QStringLiteral(" cells not read")),
        qPrintable(stopped));
    QVERIFY(!stopped.contains(QStringLiteral("matches")));
    rig.wire->answerWith([](std::string_view) { return std::optional<std::string>(); });

    readOnce(rig);  // a Data Read, which brings the cells into the grid too
    QCOMPARE(rig.controller.goldenStatement(),
             QStringLiteral("The controller matches the golden file press-2.txt"));

    // A Data Write that the controller does not take: until a read shows the
    // cells, nothing is said of them; the Verify then tells what it holds.
    rig.wire->ignoreWrites();
    rig.controller.editCell(F::Rate, 5, QString::fromStdString(otherByte(far.cell(F::Rate, 5))));
    rig.controller.leaveCell(F::Rate, 5, true);
    QSignalSpy written(&rig.controller, &AppController::transferEnded);
    rig.controller.requestWrite();
    QTRY_COMPARE_WITH_TIMEOUT(written.size(), 1, kModelBoundMs);
    QCOMPARE(rig.controller.goldenStatement(),
             QStringLiteral("Read the controller to hold it against the golden file press-2.txt"));
    readOnce(rig, true);
    QCOMPARE(rig.controller.goldenStatement(),
             QStringLiteral("The controller matches the golden file press-2.txt"));

    // Write Changes reads its cell back: what the read-back showed counts,
    // the controller having kept its value.
    QVERIFY(rig.controller.isMarked(F::Rate, 5));
    QSignalSpy changed(&rig.controller, &AppController::transferEnded);
    rig.controller.requestWriteChanges();
    QTRY_COMPARE_WITH_TIMEOUT(changed.size(), 1, kModelBoundMs);
    QVERIFY(rig.controller.isMarked(F::Rate, 5));  // not taken
    QCOMPARE(rig.controller.goldenStatement(),
             QStringLiteral("The controller matches the golden file press-2.txt"));

    // The golden file is read anew at every read: changed, then gone.
    ChannelTable golden = far;
    golden.setCell(F::Backlash, 9, "+0999");
    writeParameterFile(rig.dir.path(), QStringLiteral("press-2.txt"), golden);
    readOnce(rig, true);
    QCOMPARE(rig.controller.goldenStatement(),
             QStringLiteral("1 cell differs from the golden file press-2.txt"));
    QVERIFY(QFile::remove(QDir(rig.dir.path()).filePath(QStringLiteral("press-2.txt"))));
    readOnce(rig, true);
    QVERIFY2(rig.controller.goldenStatement().startsWith(
                 QStringLiteral("The golden file was not read: ")),
             qPrintable(rig.controller.goldenStatement()));

    // Another port is not that controller.
    rig.controller.connectPort(QStringLiteral("model-elsewhere"));
    QTRY_COMPARE_WITH_TIMEOUT(rig.controller.linkState(), AppController::LinkState::Open,
                              kModelBoundMs);
    QCOMPARE(rig.controller.goldenFile(), nullptr);
    QCOMPARE(rig.controller.goldenStatement(), QString());
}

void GoldenTest::compareWithGolden() {
    Rig rig;
    const ChannelTable far = sampleTable(SpeedUnit::Code, 53);
    ChannelTable golden = far;
    golden.setCell(F::Position, 4, "+0004444");
    golden.setCell(F::Lmsw, 4, otherByte(far.cell(F::Lmsw, 4)));
    writeParameterFile(rig.dir.path(), QStringLiteral("press-2.txt"), golden);
    rig.controller.setGoldenFiles({goldenOf(rig, {F::Lmsw})});
    rig.readFrom(far);
    QSignalSpy cells(&rig.controller, &AppController::cellChanged);
    rig.controller.compareWithGolden();
    QCOMPARE(cells.size(), 0);
    // As Compare does: every cell, the ignored field too.
    QCOMPARE(rig.controller.comparedName(), QStringLiteral("press-2.txt"));
    QCOMPARE(rig.controller.compareSummary(), QStringLiteral("2 cells differ from press-2.txt"));
    QCOMPARE(rig.controller.comparedHolds(F::Position, 4), std::string("+0004444"));
    QCOMPARE(rig.controller.takeComparedValues(), 2);
    QVERIFY(rig.controller.table() == golden);
    // What the reads showed does not follow the grid.
    QCOMPARE(rig.controller.goldenStatement(),
             QStringLiteral("1 cell differs from the golden file press-2.txt"));
    QCOMPARE(rig.sent().size(), 2 + 304);
}

// qx84r --controller NAME: the inventory's golden file, the line under the
// panels and Compare with golden, both hidden for a controller without one.
void GoldenTest::theWindowShowsItForAControllerWithAGoldenFile() {
    QTemporaryDir dir;
    const ChannelTable far = sampleTable(SpeedUnit::Code, 54);
    const QString farFile = writeParameterFile(dir.path(), QStringLiteral("far.txt"), far);
    SimHarness press({"--no-pacing", "--load", farFile.toStdString()});
    ChannelTable golden = far;
    golden.setCell(F::Jog, 2, otherByte(far.cell(F::Jog, 2)));
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("golden")));
    writeParameterFile(dir.filePath(QStringLiteral("golden")), QStringLiteral("press-2.txt"),
                       golden);
    const QString inventory = dir.filePath(QStringLiteral("controllers.toml"));
    QFile toml(inventory);
    QVERIFY(toml.open(QIODevice::WriteOnly));
    toml.write(("[controllers.press-2]\nport = \"" + press.port() +
                "\"\ngolden = \"golden/press-2.txt\"\n[controllers.mill-4]\nport = "
                "\"/nonexistent/qx84r-mill\"\n")
                   .c_str());
    toml.close();
    const StartController start = startController(inventory, QStringLiteral("press-2"));
    QCOMPARE(start.problem, QString());
    QCOMPARE(start.goldenFiles.size(), size_t(1));
    QCOMPARE(start.goldenFiles[0].path, dir.filePath(QStringLiteral("golden/press-2.txt")));

    AppController controller;
    controller.setControllers(start.controllers);
    controller.setGoldenFiles(start.goldenFiles);
    Form1 form(&controller);
    form.show();
    auto* line = form.findChild<QLabel*>(QStringLiteral("lblGolden"));
    auto* button = form.findChild<QPushButton*>(QStringLiteral("cmdCompareGolden"));
    controller.start(start.port);
    QTRY_COMPARE_WITH_TIMEOUT(controller.linkState(), AppController::LinkState::Open, 10000);
    QVERIFY(line->isVisible() && button->isVisible());
    QCOMPARE(button->text(), QStringLiteral("Compare with &golden"));

    QCOMPARE(line->text(),
             QStringLiteral("Read the controller to hold it against the golden file press-2.txt"));
    QSignalSpy ended(&controller, &AppController::transferEnded);
    QTest::mouseClick(form.findChild<QPushButton*>(QStringLiteral("cmdDataRead")), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(ended.size(), 1, kReadBoundMs);
    const QString said = QStringLiteral("1 cell differs from the golden file press-2.txt");
    QCOMPARE(line->text(), said);
    QCOMPARE(line->accessibleDescription(), said);
    QVERIFY2(line->toolTip().endsWith(dir.filePath(QStringLiteral("golden/press-2.txt"))),
             qPrintable(line->toolTip()));

    // Alt+G compares; the cell gets the file's corner.
    form.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    QTest::keyClick(&form, Qt::Key_G, Qt::AltModifier);
    QTRY_VERIFY(controller.isComparing());
    QCOMPARE(form.findChild<QLabel*>(QStringLiteral("lblCompare"))->text(),
             QStringLiteral("1 cell differs from press-2.txt"));
    QVERIFY(form.cellEdit(F::Jog, 2)->property(kComparedProperty).toBool());

    // A controller without a golden file shows neither.
    controller.connectPort(QStringLiteral("mill-4"));
    QTRY_COMPARE_WITH_TIMEOUT(controller.linkState(), AppController::LinkState::Closed, 10000);
    QVERIFY(!line->isVisible() && !button->isVisible());
}

QTEST_MAIN(GoldenTest)
#include "GoldenTest.moc"
