// The file panel, Save, Load and Data Clear, on real files in a temporary
// directory. No controller is needed: the window runs without a port.
#include <QFileSystemModel>
#include <QLabel>
#include <QListView>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTreeView>

#include "AppFixture.h"
#include "SmallTmpfs.h"
#include "app/FilePanel.h"

using namespace qx84r;
using namespace qx84r::test;

namespace {
// The whole status text (the line itself may show a long one shortened).
QString status(const App& app) {
    return static_cast<StatusLine*>(app.child<QLabel>("Label17"))->status();
}

// A window without a port, settled: the report that no port opened is in.
struct PortlessApp : App {
    PortlessApp() : App(QStringLiteral("/nonexistent/qx84r-port")) {}
};

void waitSettled(const App& app) {
    QTRY_COMPARE_WITH_TIMEOUT(app.controller.linkState(), AppController::LinkState::Closed, 10000);
}

// Points the panel at `dir` and waits until File1 lists `count` files.
void openDirectory(const App& app, const QString& dir, int count) {
    FilePanel* panel = app.form.filePanel();
    panel->setDirectory(dir);
    QCOMPARE(panel->directory(), QDir(dir).canonicalPath());
    QListView* files = app.child<QListView>("File1");
    QTRY_COMPARE_WITH_TIMEOUT(files->model()->rowCount(files->rootIndex()), count, 10000);
}

QStringList listed(const App& app) {
    QListView* files = app.child<QListView>("File1");
    QStringList names;
    for (int row = 0; row < files->model()->rowCount(files->rootIndex()); ++row)
        names << files->model()->index(row, 0, files->rootIndex()).data().toString();
    names.sort();
    return names;
}

void clickFile(const App& app, const QString& name) {
    QListView* files = app.child<QListView>("File1");
    for (int row = 0; row < files->model()->rowCount(files->rootIndex()); ++row) {
        const QModelIndex index = files->model()->index(row, 0, files->rootIndex());
        if (index.data().toString() != name) continue;
        files->scrollTo(index);
        QTest::mouseClick(files->viewport(), Qt::LeftButton, {}, files->visualRect(index).center());
        return;
    }
    QFAIL(qPrintable(name + " is not listed"));
}

void typeInto(QLineEdit* edit, const QString& text) {
    edit->setFocus();
    edit->selectAll();
    if (text.isEmpty())
        QTest::keyClick(edit, Qt::Key_Delete);
    else
        QTest::keyClicks(edit, text);
}

// Puts a message on the status line that Save and Load must clear first.
void dirtyStatus(App& app) {
    QTest::mouseClick(app.button("cmdDataRead"), Qt::LeftButton);
    QVERIFY(!status(app).isEmpty());
}
}  // namespace

class FileTest : public QObject {
    Q_OBJECT
private slots:
    void loadThenSaveGivesTheSameBytes_data();
    void loadThenSaveGivesTheSameBytes();
    void saveRefusals_data();
    void saveRefusals();
    void failedLoadLeavesTableAndUnitAlone_data();
    void failedLoadLeavesTableAndUnitAlone();
    void directoryListLeadsFileListAndSave();
    void saveOnAFullDiskKeepsTheOldFile();
    void clearPutsASpaceInEveryCell();
};

void FileTest::loadThenSaveGivesTheSameBytes_data() {
    QTest::addColumn<SpeedUnit>("unit");
    QTest::newRow("COD") << SpeedUnit::Code;
    QTest::newRow("PPM") << SpeedUnit::Pps;
}

void FileTest::loadThenSaveGivesTheSameBytes() {
    QFETCH(SpeedUnit, unit);
    QTemporaryDir dir;
    const ChannelTable table = sampleTable(unit, 9);
    const QString original = writeParameterFile(dir.path(), QStringLiteral("sample.txt"), table);
    QFile other(QDir(dir.path()).filePath(QStringLiteral("notes.dat")));
    QVERIFY(other.open(QIODevice::WriteOnly));
    other.close();

    PortlessApp app;
    waitSettled(app);
    // Loading sets the unit from the header, so start from the other one.
    clickOption(app.child<QRadioButton>(unit == SpeedUnit::Code ? "optDisp1" : "optDisp0"));
    openDirectory(app, dir.path(), 1);
    QCOMPARE(listed(app), QStringList{"sample.txt"});  // only *.txt

    clickFile(app, QStringLiteral("sample.txt"));
    QCOMPARE(app.child<QLineEdit>("txtFileName")->text(), QStringLiteral("sample.txt"));
    QCOMPARE(app.form.filePanel()->selectedFileName(), QStringLiteral("sample.txt"));

    dirtyStatus(app);
    QTest::mouseClick(app.button("cmdRead"), Qt::LeftButton);
    QCOMPARE(status(app), QString());
    QVERIFY(gridTable(app) == table);
    QCOMPARE(app.child<QRadioButton>("optDisp0")->isChecked(), unit == SpeedUnit::Code);
    QCOMPARE(app.child<QRadioButton>("optDisp1")->isChecked(), unit == SpeedUnit::Pps);

    // Save writes the name typed into the box, in the directory of the list.
    typeInto(app.child<QLineEdit>("txtFileName"), QStringLiteral("copy.txt"));
    dirtyStatus(app);
    QTest::mouseClick(app.button("cmdWrite"), Qt::LeftButton);
    QCOMPARE(status(app), QString());
    const QByteArray saved = fileBytes(QDir(dir.path()).filePath(QStringLiteral("copy.txt")));
    QCOMPARE(saved, fileBytes(original));
    QCOMPARE(saved.size(), unit == SpeedUnit::Code ? 691 + 2 : 883 + 2);
    QVERIFY(saved.endsWith("\r\n"));

    // Load still reads the file selected in the list, not the typed name.
    typeInto(app.cell(ParameterField::Lmsw, 7), QStringLiteral("ZZ"));
    QTest::mouseClick(app.button("cmdRead"), Qt::LeftButton);
    QVERIFY(gridTable(app) == table);
}

void FileTest::saveRefusals_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("clearFirst");
    QTest::addColumn<QString>("message");
    QTest::newRow("the first blank") << " " << false << "Type a file name";
    QTest::newRow("spaces only") << "    " << false << "Type a file name";
    QTest::newRow("empty") << "" << false << "Type a file name";
    QTest::newRow("a folder part") << "sub/x.txt" << false << "not a plain file name";
    QTest::newRow("out of the folder")
        << "../qx84r-escaped.txt" << false << "not a plain file name";
    QTest::newRow("backslash") << "..\\qx84r-escaped.txt" << false << "not a plain file name";
    QTest::newRow("the parent") << ".." << false << "a folder, not a file name";
    QTest::newRow("cells that would not load back") << "cleared.txt" << true << "CH0 Position";
}

void FileTest::saveRefusals() {
    QFETCH(QString, name);
    QFETCH(bool, clearFirst);
    QFETCH(QString, message);
    QTemporaryDir parent;
    const QString dir = QDir(parent.path()).filePath(QStringLiteral("files"));
    QVERIFY(QDir().mkpath(QDir(dir).filePath(QStringLiteral("sub"))));

    PortlessApp app;
    waitSettled(app);
    writeParameterFile(dir, QStringLiteral("good.txt"), sampleTable(SpeedUnit::Code));
    app.controller.load(dir, QStringLiteral("good.txt"));
    QVERIFY(QFile::remove(QDir(dir).filePath(QStringLiteral("good.txt"))));
    if (clearFirst) QTest::mouseClick(app.button("cmdDataClear"), Qt::LeftButton);
    openDirectory(app, dir, 0);

    if (name != QStringLiteral(" ")) typeInto(app.child<QLineEdit>("txtFileName"), name);
    QCOMPARE(app.child<QLineEdit>("txtFileName")->text(), name);
    QTest::mouseClick(app.button("cmdWrite"), Qt::LeftButton);
    QVERIFY2(status(app).contains(message), qPrintable(status(app)));

    // Nothing was written anywhere.
    QCOMPARE(QDir(dir).entryList(QDir::Files), QStringList());
    QCOMPARE(QDir(QDir(dir).filePath(QStringLiteral("sub"))).entryList(QDir::Files), QStringList());
    QCOMPARE(QDir(parent.path()).entryList(QDir::Files), QStringList());

    // A refused table marks its cells; a refused name marks none.
    bool anyMarked = false;
    for (ParameterField f : kAllFields)
        for (int ch = 0; ch < kChannelCount; ++ch) anyMarked = anyMarked || highlighted(app, f, ch);
    QCOMPARE(anyMarked, clearFirst);
    if (clearFirst) {
        QVERIFY(highlighted(app, ParameterField::Position, 0));
        QVERIFY(highlighted(app, ParameterField::Backlash, 15));
    }
}

void FileTest::failedLoadLeavesTableAndUnitAlone_data() {
    QTest::addColumn<QByteArray>("content");  // of bad.txt; "-" selects nothing
    QTest::addColumn<QString>("message");
    const std::string cod = ParameterFile::encode(sampleTable(SpeedUnit::Code));
    QTest::newRow("nothing selected") << QByteArray("-") << "Select a file in the list first";
    QTest::newRow("header in lower case")
        << QByteArray::fromStdString("cod" + cod.substr(3)) << "unknown header";
    QTest::newRow("cut short") << QByteArray::fromStdString(cod.substr(0, 500)) << "expected 691";
    QTest::newRow("empty") << QByteArray() << "empty";
    QTest::newRow("gone since it was listed") << QByteArray("gone") << "could not open";
}

void FileTest::failedLoadLeavesTableAndUnitAlone() {
    QFETCH(QByteArray, content);
    QFETCH(QString, message);
    QTemporaryDir dir;
    const ChannelTable before = sampleTable(SpeedUnit::Pps, 4);
    PortlessApp app;
    waitSettled(app);
    writeParameterFile(dir.path(), QStringLiteral("good.txt"), before);
    app.controller.load(dir.path(), QStringLiteral("good.txt"));
    QVERIFY(gridTable(app) == before);

    const QString bad = QDir(dir.path()).filePath(QStringLiteral("bad.txt"));
    if (content != "-") {
        QFile file(bad);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    openDirectory(app, dir.path(), content == "-" ? 1 : 2);
    if (content != "-") {
        clickFile(app, QStringLiteral("bad.txt"));
        if (content == "gone") QVERIFY(QFile::remove(bad));
    }
    QTest::mouseClick(app.button("cmdRead"), Qt::LeftButton);
    QVERIFY2(status(app).contains(message), qPrintable(status(app)));
    QVERIFY(gridTable(app) == before);
    QCOMPARE(app.controller.speedUnit(), SpeedUnit::Pps);
    QVERIFY(app.child<QRadioButton>("optDisp1")->isChecked());
}

void FileTest::directoryListLeadsFileListAndSave() {
    QTemporaryDir dir;
    const QString sub = QDir(dir.path()).filePath(QStringLiteral("sub"));
    QVERIFY(QDir().mkpath(sub));
    writeParameterFile(sub, QStringLiteral("inner.txt"), sampleTable(SpeedUnit::Code));
    writeParameterFile(dir.path(), QStringLiteral("outer.txt"), sampleTable(SpeedUnit::Code));

    PortlessApp app;
    waitSettled(app);
    openDirectory(app, dir.path(), 1);
    QCOMPARE(listed(app), QStringList{"outer.txt"});
    clickFile(app, QStringLiteral("outer.txt"));
    QTest::mouseClick(app.button("cmdRead"), Qt::LeftButton);
    QCOMPARE(status(app), QString());

    // Clicking the folder in Dir1 moves File1 there, with nothing selected.
    QTreeView* dirs = app.child<QTreeView>("Dir1");
    auto* model = static_cast<QFileSystemModel*>(dirs->model());
    const QModelIndex subIndex = model->index(QDir(sub).canonicalPath());
    QVERIFY(subIndex.isValid());
    QTRY_VERIFY_WITH_TIMEOUT(dirs->visualRect(subIndex).isValid(), 10000);  // listed by now
    dirs->scrollTo(subIndex);
    const QRect item = dirs->visualRect(subIndex);
    QTest::mouseClick(dirs->viewport(), Qt::LeftButton, {},
                      QPoint(item.left() + 4, item.center().y()));
    QCOMPARE(app.form.filePanel()->directory(), QDir(sub).canonicalPath());
    QListView* files = app.child<QListView>("File1");
    QTRY_COMPARE_WITH_TIMEOUT(files->model()->rowCount(files->rootIndex()), 1, 10000);
    QCOMPARE(listed(app), QStringList{"inner.txt"});
    QCOMPARE(app.form.filePanel()->selectedFileName(), QString());

    // Save writes the typed name into sub, adding no extension.
    typeInto(app.child<QLineEdit>("txtFileName"), QStringLiteral("no-extension"));
    QTest::mouseClick(app.button("cmdWrite"), Qt::LeftButton);
    QCOMPARE(status(app), QString());
    QVERIFY(QFile::exists(QDir(sub).filePath(QStringLiteral("no-extension"))));
}

// Save onto a disk with no space left: one message on the status line, the
// old file byte for byte, no temporary file beside it, and the grid as it was.
void FileTest::saveOnAFullDiskKeepsTheOldFile() {
    SmallTmpfs disk(64 * 1024);  // outlives the window, which watches the folder
    if (!disk.mounted()) QSKIP(disk.whyNot().c_str());
    const QString folder = QString::fromStdString(disk.path());
    const QString target =
        writeParameterFile(folder, QStringLiteral("kept.txt"), sampleTable(SpeedUnit::Code, 2));
    QVERIFY(!target.isEmpty());
    QVERIFY2(disk.fill(), qPrintable(QString::number(disk.freeBytes()) + " bytes still free"));
    const QByteArray old = fileBytes(target);
    QCOMPARE(old.size(), 691 + 2);
    auto entries = [&] {
        return QDir(folder).entryList(
            QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    };
    const QStringList before = entries();

    QTemporaryDir elsewhere;
    const ChannelTable shown = sampleTable(SpeedUnit::Pps, 6);
    PortlessApp app;
    waitSettled(app);
    writeParameterFile(elsewhere.path(), QStringLiteral("shown.txt"), shown);
    app.controller.load(elsewhere.path(), QStringLiteral("shown.txt"));
    QVERIFY(gridTable(app) == shown);

    openDirectory(app, folder, 1);
    typeInto(app.child<QLineEdit>("txtFileName"), QStringLiteral("kept.txt"));
    dirtyStatus(app);
    QTest::mouseClick(app.button("cmdWrite"), Qt::LeftButton);

    const QString message = status(app);
    const QString saved =
        QDir(app.form.filePanel()->directory()).filePath(QStringLiteral("kept.txt"));
    QVERIFY2(
        message.startsWith(QStringLiteral("could not save to ") + saved + QStringLiteral(": ")),
        qPrintable(message));
    QVERIFY2(message.contains(QStringLiteral("No space left on device")), qPrintable(message));
    QVERIFY2(!message.contains(QLatin1Char('\n')), qPrintable(message));
    QCOMPARE(fileBytes(target), old);
    QCOMPARE(entries(), before);
    QVERIFY(gridTable(app) == shown);
    QCOMPARE(app.controller.speedUnit(), SpeedUnit::Pps);
    for (ParameterField f : kAllFields)
        for (int ch = 0; ch < kChannelCount; ++ch) QVERIFY(!highlighted(app, f, ch));
}

void FileTest::clearPutsASpaceInEveryCell() {
    QTemporaryDir dir;
    PortlessApp app;
    waitSettled(app);
    writeParameterFile(dir.path(), QStringLiteral("t.txt"), sampleTable(SpeedUnit::Pps));
    app.controller.load(dir.path(), QStringLiteral("t.txt"));
    dirtyStatus(app);
    QTest::mouseClick(app.button("cmdDataClear"), Qt::LeftButton);
    QCOMPARE(status(app), QString());
    for (ParameterField f : kAllFields) {
        for (int ch = 0; ch < kChannelCount; ++ch) {
            QCOMPARE(app.cell(f, ch)->text(), QStringLiteral(" "));
            QCOMPARE(app.controller.table().cell(f, ch), std::string(" "));
        }
    }
    QCOMPARE(app.controller.speedUnit(), SpeedUnit::Pps);  // the unit stays
}

QTEST_MAIN(FileTest)
#include "FileTest.moc"
