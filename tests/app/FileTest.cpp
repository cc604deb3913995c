// The file panel, Save, Load and Data Clear, on real files in a temporary
// directory. No controller is needed: the window runs without a port.
#include <QLabel>
#include <QRadioButton>
#include <QTemporaryDir>

#include "AppFixture.h"
#include "FilePanelFixture.h"
#include "SmallTmpfs.h"

using namespace qx84r;
using namespace qx84r::test;

namespace {
// Puts a message on the status line that Save and Load must clear first.
void dirtyStatus(App& app) {
    // With no port open, Data Read can only leave a message. The check below makes sure of it, so
    // an empty status line later shows that the next button cleared it, not that it was empty all
    // along.
    QTest::mouseClick(app.button("cmdDataRead"), Qt::LeftButton);
    QVERIFY(!status(app).isEmpty());
}
}  // namespace

// Each test builds its own temporary folder and its own window, so no test relies on files or grid
// values left by another. A slot whose name ends in _data fills the rows for the slot of the same
// name, which then runs once per row.
class FileTest : public QObject {
    Q_OBJECT
private slots:
    void loadThenSaveGivesTheSameBytes_data();
    void loadThenSaveGivesTheSameBytes();
    void saveRefusals_data();
    void saveRefusals();
    void failedLoadLeavesTableAndUnitAlone_data();
    void failedLoadLeavesTableAndUnitAlone();
    void saveOnAFullDiskKeepsTheOldFile();
    void clearPutsASpaceInEveryCell();
    void theNameBoxOpensAFolder_data();
    void theNameBoxOpensAFolder();
};

// A folder's path in the file name box, with Enter or Save, opens that
// folder (absolute or from the folder shown); anything else is a file's
// name as before.
void FileTest::theNameBoxOpensAFolder_data() {
    QTest::addColumn<QString>("typed");  // "%1": the temporary folder
    QTest::addColumn<QString>("key");    // "Enter" or "Save"
    QTest::addColumn<QString>("opens");  // below the temporary folder; empty: nothing opens
    QTest::newRow("a subfolder, Enter") << "sub"
                                        << "Enter"
                                        << "sub";
    // The blanks around the name must not count: " sub " opens the same folder as "sub".
    QTest::newRow("a subfolder, Save") << " sub "
                                       << "Save"
                                       << "sub";
    // The test puts the path of its folder "top" in place of %1, because the temporary path is
    // known only at run time.
    QTest::newRow("an absolute path") << "%1/sub/deeper"
                                      << "Enter"
                                      << "sub/deeper";
    QTest::newRow("the parent") << ".."
                                << "Save"
                                << "..";
    QTest::newRow("a folder that is not there") << "missing"
                                                << "Save"
                                                << "";
    // The test never creates kept.txt, so Enter on a name that is no folder must leave both the
    // folder shown and the typed text as they were.
    QTest::newRow("a file's name") << "kept.txt"
                                   << "Enter"
                                   << "";
}

void FileTest::theNameBoxOpensAFolder() {
    QFETCH(QString, typed);
    QFETCH(QString, key);
    QFETCH(QString, opens);
    QTemporaryDir tmp;
    // "top" lies one level below the temporary directory, so the ".." row climbs into a folder
    // that this test still owns.
    const QString top = QDir(tmp.path()).filePath(QStringLiteral("top"));
    QVERIFY(QDir().mkpath(QDir(top).filePath(QStringLiteral("sub/deeper"))));
    PortlessApp app;
    waitSettled(app);
    showWindow(app);
    openDirectory(app, top, 0);
    auto* box = app.child<QLineEdit>("txtFileName");
    // Only the row with %1 goes through arg(), since Qt prints a warning when arg() finds no place
    // marker to fill.
    typeInto(box, typed.contains(QLatin1String("%1")) ? typed.arg(top) : typed);
    // Taken after the window is up and before the key or click, so the comparison at the end sees
    // only what that one action added.
    const QStringList before = QDir(top).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    if (key == QLatin1String("Enter"))
        QTest::keyClick(box, Qt::Key_Return);
    else
        QTest::mouseClick(app.button("cmdWrite"), Qt::LeftButton);
    if (opens.isEmpty()) {
        // The panel reports canonical paths, so the expected path is made canonical too; otherwise
        // a symbolic link in the temporary path would fail the test.
        QCOMPARE(app.form.filePanel()->directory(), QDir(top).canonicalPath());
        QVERIFY(box->text().trimmed() == typed.trimmed());
        return;
    }
    // cleanPath folds the ".." as text: <tmp>/top plus "/.." becomes <tmp>. That equals the
    // canonical path here because the base is already canonical and the folders below it are real
    // ones, not links.
    QCOMPARE(app.form.filePanel()->directory(),
             QDir::cleanPath(QDir(top).canonicalPath() + QLatin1Char('/') + opens));
    // After opening a folder the box goes back to a single space, the same blank it holds when the
    // window starts.
    QCOMPARE(box->text(), QStringLiteral(" "));
    // Nothing was saved.
    QCOMPARE(QDir(top).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before);
    // Handed to the save itself, a folder is still refused as a file's name.
    if (typed == QLatin1String("..")) {
        // The call goes straight to the controller, past the panel that would open the folder. It
        // passes top itself, since the panel now shows the parent.
        app.controller.save(top, typed);
        QVERIFY2(status(app).contains(QStringLiteral("\"..\" is a folder, not a file name")),
                 qPrintable(status(app)));
    }
}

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
    // A second file with another extension: the list must leave it out, which is why openDirectory
    // below waits for one file and not two.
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
    // The table takes 691 bytes in COD and 883 in PPM. The 2 added are the closing CR and LF
    // checked on the next line, so the files are 693 and 885 bytes long.
    QCOMPARE(saved.size(), unit == SpeedUnit::Code ? 691 + 2 : 883 + 2);
    QVERIFY(saved.endsWith("\r\n"));

    // Load still reads the file selected in the list, not the typed name.
    typeInto(app.cell(ParameterField::Lmsw, 7), QStringLiteral("ZZ"));
    // "ZZ" makes the grid differ from the table, so the match below shows that Load filled the
    // cells again.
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
    // The folder sub does exist in this test, so the refusal is about the separator in the name
    // and not about a missing folder.
    QTest::newRow("a folder part") << "sub/x.txt" << false << "not a plain file name";
    QTest::newRow("out of the folder")
        << "../qx84r-escaped.txt" << false << "not a plain file name";
    // On Linux a backslash is an ordinary character in a file name, yet the name must be refused
    // there as well.
    QTest::newRow("backslash") << "..\\qx84r-escaped.txt" << false << "not a plain file name";
    // ".." is a folder that exists: Save opens it (theNameBoxOpensAFolder).
    QTest::newRow("cells that would not load back") << "cleared.txt" << true << "CH0 Position";
}

void FileTest::saveRefusals() {
    QFETCH(QString, name);
    QFETCH(bool, clearFirst);
    QFETCH(QString, message);
    QTemporaryDir parent;
    // The folder sits inside another temporary one, so a file that slipped out through "../" would
    // land in parent, where the checks below look for it.
    const QString dir = QDir(parent.path()).filePath(QStringLiteral("files"));
    QVERIFY(QDir().mkpath(QDir(dir).filePath(QStringLiteral("sub"))));

    PortlessApp app;
    waitSettled(app);
    // Loading a valid table first means that a refusal in the name rows comes from the name and
    // not from the cells. The file is then removed so that any file found later must have come
    // from Save.
    writeParameterFile(dir, QStringLiteral("good.txt"), sampleTable(SpeedUnit::Code));
    app.controller.load(dir, QStringLiteral("good.txt"));
    QVERIFY(QFile::remove(QDir(dir).filePath(QStringLiteral("good.txt"))));
    if (clearFirst) QTest::mouseClick(app.button("cmdDataClear"), Qt::LeftButton);
    openDirectory(app, dir, 0);

    // The row with one space is not typed: the check below then proves that the box starts out
    // with that blank.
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
    // Compared for equality, so it works both ways: a refused name must leave every cell unmarked,
    // and a refused table must mark at least one.
    QCOMPARE(anyMarked, clearFirst);
    if (clearFirst) {
        // The message names CH0 Position, but the marks must not stop at that cell, so one in
        // another column and channel is checked too.
        QVERIFY(highlighted(app, ParameterField::Position, 0));
        QVERIFY(highlighted(app, ParameterField::Backlash, 15));
    }
}

void FileTest::failedLoadLeavesTableAndUnitAlone_data() {
    QTest::addColumn<QByteArray>("content");  // of bad.txt; "-" selects nothing
    QTest::addColumn<QString>("message");
    const std::string cod = ParameterFile::encode(sampleTable(SpeedUnit::Code));
    QTest::newRow("nothing selected") << QByteArray("-") << "Select a file in the list first";
    // Only the case of the first three letters changes. The length stays right, so the header
    // alone causes the refusal.
    QTest::newRow("header in lower case")
        << QByteArray::fromStdString("cod" + cod.substr(3)) << "unknown header";
    QTest::newRow("cut short") << QByteArray::fromStdString(cod.substr(0, 500)) << "expected 691";
    QTest::newRow("empty") << QByteArray() << "empty";
    // The text "gone" is written to bad.txt like any other content, but the test deletes the file
    // before Load can read it.
    QTest::newRow("gone since it was listed") << QByteArray("gone") << "could not open";
}

void FileTest::failedLoadLeavesTableAndUnitAlone() {
    QFETCH(QByteArray, content);
    QFETCH(QString, message);
    QTemporaryDir dir;
    // The grid starts in PPM while the damaged files are cut from a COD table, so a failed load
    // that still switched the unit would show.
    const ChannelTable before = sampleTable(SpeedUnit::Pps, 4);
    PortlessApp app;
    waitSettled(app);
    writeParameterFile(dir.path(), QStringLiteral("good.txt"), before);
    app.controller.load(dir.path(), QStringLiteral("good.txt"));
    QVERIFY(gridTable(app) == before);

    const QString bad = QDir(dir.path()).filePath(QStringLiteral("bad.txt"));
    if (content != "-") {
        // The file object ends with this block, which flushes and closes bad.txt before the panel
        // lists it.
        QFile file(bad);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    openDirectory(app, dir.path(), content == "-" ? 1 : 2);
    if (content != "-") {
        clickFile(app, QStringLiteral("bad.txt"));
        // The file goes only after the click, because clickFile needs its row in the list.
        if (content == "gone") QVERIFY(QFile::remove(bad));
    }
    QTest::mouseClick(app.button("cmdRead"), Qt::LeftButton);
    QVERIFY2(status(app).contains(message), qPrintable(status(app)));
    QVERIFY(gridTable(app) == before);
    QCOMPARE(app.controller.speedUnit(), SpeedUnit::Pps);
    QVERIFY(app.child<QRadioButton>("optDisp1")->isChecked());
}

// Save onto a disk with no space left: one message on the status line, the
// old file byte for byte, no temporary file beside it, and the grid as it was.
void FileTest::saveOnAFullDiskKeepsTheOldFile() {
    SmallTmpfs disk(64 * 1024);  // outlives the window, which lists the folder
    if (!disk.mounted()) QSKIP(disk.whyNot().c_str());
    const QString folder = QString::fromStdString(disk.path());
    // The old file must be written before fill() uses up the space that it needs.
    const QString target =
        writeParameterFile(folder, QStringLiteral("kept.txt"), sampleTable(SpeedUnit::Code, 2));
    QVERIFY(!target.isEmpty());
    QVERIFY2(disk.fill(), qPrintable(QString::number(disk.freeBytes()) + " bytes still free"));
    const QByteArray old = fileBytes(target);
    QCOMPARE(old.size(), 691 + 2);
    // Hidden and system entries are included so that a leftover temporary file with a leading dot
    // would be seen. Sorting by name makes the two lists comparable.
    auto entries = [&] {
        return QDir(folder).entryList(
            QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    };
    const QStringList before = entries();

    QTemporaryDir elsewhere;
    // The grid holds a PPM table and kept.txt a COD one, so even a partial overwrite of the old
    // file could not pass as unchanged.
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
    // Built from the panel's own directory, since the message names the path as the panel gives
    // it, which may differ from the path of the mount.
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
    // The cells are valid and only the disk failed, so none may be marked as refused.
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
            // The text box and the controller's table are checked separately, since a clear that
            // reached only one of them would leave the screen and the data apart.
            QCOMPARE(app.cell(f, ch)->text(), QStringLiteral(" "));
            QCOMPARE(app.controller.table().cell(f, ch), std::string(" "));
        }
    }
    QCOMPARE(app.controller.speedUnit(), SpeedUnit::Pps);  // the unit stays
}

// The macro supplies main() with the application object that widgets need. The moc file is
// included below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(FileTest)
#include "FileTest.moc"
