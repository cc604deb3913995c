// The file panel's folder and file lists: what Dir1 and File1 show as the
// operator moves about and as the disk changes, choosing a file, the Tab
// order, and the folder shown at start; on real files in a temporary
// directory, the window without a port. (The tests keep the class name
// FileTest of the file panel's tests they came from.)
#include <QComboBox>
#include <QFileSystemModel>
#include <QFileSystemWatcher>
#include <QListView>
#include <QMap>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeView>

#include "AppFixture.h"
#include "FilePanelFixture.h"
#include "app/FilePanel.h"

using namespace qx84r;
using namespace qx84r::test;

namespace {
// Clicks `folder` in Dir1, once Dir1 lists it.
void clickFolder(const App& app, const QString& folder) {
    QTreeView* dirs = app.child<QTreeView>("Dir1");
    auto* model = static_cast<QFileSystemModel*>(dirs->model());
    const QString path = QDir(folder).canonicalPath();
    QTRY_VERIFY2_WITH_TIMEOUT(dirs->visualRect(model->index(path)).isValid(), qPrintable(path),
                              10000);
    const QModelIndex index = model->index(path);
    dirs->scrollTo(index);
    const QRect item = dirs->visualRect(index);
    QTest::mouseClick(dirs->viewport(), Qt::LeftButton, {},
                      QPoint(item.left() + 4, item.center().y()));
}

// Chooses the drive Drive1 shows once more, in its drop-down list.
void chooseDriveAgain(const App& app) {
    auto* drives = app.child<QComboBox>("Drive1");
    const int shown = drives->currentIndex();
    QVERIFY(shown >= 0);
    drives->showPopup();
    QAbstractItemView* popup = drives->view();
    QTRY_VERIFY(popup->isVisible());
    QCOMPARE(popup->currentIndex().row(), shown);
    QTest::keyClick(popup, Qt::Key_Return);
    QTRY_VERIFY(!popup->isVisible());
    QCOMPARE(drives->currentIndex(), shown);
}

// Files of every kind around the *.txt files a folder list must show:
//   top/     top.txt  readme.md  .hidden.txt  archive.txt/
//   top/a/   mid.txt  NOTES.TXT  sub.txt/
//   top/a/b/ deep.txt
struct FolderTree {
    QTemporaryDir tmp;
    // The files File1 shows, by folder below the top ("" for the top).
    const QMap<QString, QStringList> listed{
        {QString(), {"top.txt"}},
        {QStringLiteral("a"), {"NOTES.TXT", "mid.txt"}},
        {QStringLiteral("a/b"), {"deep.txt"}},
    };

    FolderTree() {
        QDir top(tmp.path());
        for (const char* folder : {"archive.txt", "a/sub.txt", "a/b"})
            QVERIFY(top.mkpath(QLatin1String(folder)));
        for (const char* file :
             {"top.txt", "readme.md", ".hidden.txt", "a/mid.txt", "a/NOTES.TXT", "a/b/deep.txt"}) {
            QFile f(top.filePath(QLatin1String(file)));
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
    }
    QString path(const QString& folder) const {
        return QDir(QDir(tmp.path()).filePath(folder)).canonicalPath();
    }
};

// Changes a folder every `periodMs` while the test waits: a new file, a line
// added to another, and the file made five rounds before removed.
class FolderChurn {
public:
    FolderChurn(const QString& dir, int periodMs) : dir_(dir) {
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            auto name = [this](int k) {
                return dir_.filePath(QStringLiteral("churn-%1.txt").arg(k));
            };
            QFile(name(round_)).open(QIODevice::WriteOnly);
            QFile log(dir_.filePath(QStringLiteral("running.log")));
            if (log.open(QIODevice::Append)) log.write("tick\n");
            if (round_ >= 5) QFile::remove(name(round_ - 5));
            ++round_;
        });
        timer_.start(periodMs);
    }
    int rounds() const { return round_; }

private:
    QDir dir_;
    QTimer timer_;
    int round_ = 0;
};

// The process's working directory, for the lifetime of the object.
class WorkingDirectory {
public:
    explicit WorkingDirectory(const QString& dir) : saved_(QDir::currentPath()) {
        QDir::setCurrent(dir);
    }
    ~WorkingDirectory() { QDir::setCurrent(saved_); }

private:
    QString saved_;
};

// Dir1's current item is the panel's folder, and in sight.
bool dir1ShowsItsFolder(const App& app) {
    QTreeView* dirs = app.child<QTreeView>("Dir1");
    auto* model = static_cast<QFileSystemModel*>(dirs->model());
    const QModelIndex current = dirs->currentIndex();
    if (!current.isValid() || model->filePath(current) != app.form.filePanel()->directory())
        return false;
    const QRect item = dirs->visualRect(current);
    const QRect viewport = dirs->viewport()->rect();
    return item.isValid() && item.top() >= 0 && item.bottom() <= viewport.bottom() &&
           item.left() < viewport.right();
}
}  // namespace

class FileTest : public QObject {
    Q_OBJECT
private slots:
    void directoryListLeadsFileListAndSave();
    void fileListFollowsEveryMove_data();
    void fileListFollowsEveryMove();
    void fileListIsReadWhenTheFolderIsChosen_data();
    void fileListIsReadWhenTheFolderIsChosen();
    void onlyChoosingAFileSetsTheName_data();
    void onlyChoosingAFileSetsTheName();
    void tabOrderFollowsTheReadingOrder();
    void dir1ShowsItsFolderAtStart_data();
    void dir1ShowsItsFolderAtStart();
    void foldersAreReadAnew_data();
    void foldersAreReadAnew();
};

namespace {
// The folders Dir1 lists in `dir` as it stands now (its model is new after
// each reading anew), sorted.
QStringList subfolders(const App& app, const QString& dir) {
    QTreeView* dirs = app.child<QTreeView>("Dir1");
    auto* model = static_cast<QFileSystemModel*>(dirs->model());
    const QModelIndex parent = model->index(QDir(dir).canonicalPath());
    QStringList names;
    for (int row = 0; row < model->rowCount(parent); ++row)
        names << model->index(row, 0, parent).data().toString();
    names.sort();
    return names;
}
}  // namespace

// Dir1 and File1 do not watch the disk: F5, or a click on the folder
// already chosen, reads them anew; a folder that is gone gives way to the
// one above it.
void FileTest::foldersAreReadAnew_data() {
    QTest::addColumn<QString>("change");  // "made", "removed", "the folder itself removed"
    QTest::addColumn<QString>("how");     // "F5" or "click"
    for (const char* change : {"made", "removed"})
        for (const char* how : {"F5", "click"})
            QTest::addRow("a folder %s, %s", change, how) << change << how;
    QTest::newRow("the folder itself removed, F5") << "the folder itself removed"
                                                   << "F5";
}

void FileTest::foldersAreReadAnew() {
    QFETCH(QString, change);
    QFETCH(QString, how);
    QTemporaryDir parent;
    const QString dir = QDir(parent.path()).filePath(QStringLiteral("files"));
    QVERIFY(QDir().mkpath(QDir(dir).filePath(QStringLiteral("old"))));
    QVERIFY(QFile(QDir(dir).filePath(QStringLiteral("first.txt"))).open(QIODevice::WriteOnly));
    PortlessApp app;
    showWindow(app);
    openDirectory(app, dir, 1);
    QTRY_COMPARE_WITH_TIMEOUT(subfolders(app, dir), QStringList{QStringLiteral("old")}, 10000);

    QStringList folders{QStringLiteral("old")};
    QStringList files{QStringLiteral("first.txt")};
    QString after = QDir(dir).canonicalPath();
    if (change == QLatin1String("made")) {
        QVERIFY(QDir().mkpath(QDir(dir).filePath(QStringLiteral("new"))));
        QVERIFY(QFile(QDir(dir).filePath(QStringLiteral("new.txt"))).open(QIODevice::WriteOnly));
        folders << QStringLiteral("new");
        files << QStringLiteral("new.txt");
    } else if (change == QLatin1String("removed")) {
        QVERIFY(QDir(dir).rmdir(QStringLiteral("old")));
        folders.clear();
    } else {
        after = QDir(parent.path()).canonicalPath();
        QVERIFY(QDir(dir).removeRecursively());
        folders = QStringList{};
        files.clear();
    }
    folders.sort();
    files.sort();
    if (how == QLatin1String("F5"))
        QTest::keyClick(&app.form, Qt::Key_F5);
    else
        clickFolder(app, dir);
    QTRY_COMPARE_WITH_TIMEOUT(app.form.filePanel()->directory(), after, 10000);
    if (after == QDir(dir).canonicalPath())
        QTRY_COMPARE_WITH_TIMEOUT(subfolders(app, dir), folders, 10000);
    else
        QTRY_COMPARE_WITH_TIMEOUT(subfolders(app, after), folders, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(listed(app), files, 10000);
    // The tree still shows its folder, open, as the current one.
    QTreeView* dirs = app.child<QTreeView>("Dir1");
    auto* model = static_cast<QFileSystemModel*>(dirs->model());
    QTRY_COMPARE_WITH_TIMEOUT(QDir(model->filePath(dirs->currentIndex())).canonicalPath(), after,
                              10000);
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

// File1 lists the *.txt files of Dir1's folder and nothing else, whatever
// way Dir1 got there. Steps: a folder below the top, clicked in Dir1, or
// "drive": the drive already shown chosen again, which moves nothing.
void FileTest::fileListFollowsEveryMove_data() {
    QTest::addColumn<QString>("start");
    QTest::addColumn<QStringList>("steps");
    QTest::newRow("one up") << "a/b" << QStringList{"a"};
    QTest::newRow("up to the top") << "a/b" << QStringList{"", "a"};
    QTest::newRow("up and down again") << "a/b" << QStringList{"", "a", "a/b", "a"};
    QTest::newRow("the drive again") << "a/b" << QStringList{"drive", "a", "drive", ""};
    QTest::newRow("down from the top") << "" << QStringList{"a", "a/b", "drive", ""};
}

void FileTest::fileListFollowsEveryMove() {
    QFETCH(QString, start);
    QFETCH(QStringList, steps);
    FolderTree tree;
    PortlessApp app;
    showWindow(app);
    FilePanel* panel = app.form.filePanel();
    openDirectory(app, tree.path(start), int(tree.listed[start].size()));

    QString at = start;
    for (const QString& step : steps) {
        if (step == QLatin1String("drive")) {
            chooseDriveAgain(app);
        } else {
            clickFolder(app, tree.path(step));
            at = step;
        }
        const QString where = QStringLiteral("after %1, in \"%2\"").arg(step, at);
        QVERIFY2(panel->directory() == tree.path(at),
                 qPrintable(where + ": " + panel->directory()));
        QTRY_VERIFY2_WITH_TIMEOUT(!panel->isListing(), qPrintable(where), 10000);
        QVERIFY2(listed(app) == tree.listed[at], qPrintable(where + ": " + listed(app).join(", ")));
    }
}

// File1 shows a folder as it was when it was chosen; changes made since
// show up once it is chosen again, by a click on it in Dir1 or by going
// elsewhere and back.
void FileTest::fileListIsReadWhenTheFolderIsChosen_data() {
    QTest::addColumn<QString>("change");  // "created" or "removed"
    QTest::addColumn<bool>("viaParent");  // chosen again through its parent
    QTest::newRow("a file created, the folder clicked again") << "created" << false;
    QTest::newRow("a file removed, the folder clicked again") << "removed" << false;
    QTest::newRow("a file created, back from the parent") << "created" << true;
}

void FileTest::fileListIsReadWhenTheFolderIsChosen() {
    QFETCH(QString, change);
    QFETCH(bool, viaParent);
    QTemporaryDir parent;
    const QString dir = QDir(parent.path()).filePath(QStringLiteral("files"));
    QVERIFY(QDir().mkpath(dir));
    for (const char* name : {"first.txt", "second.txt"})
        QVERIFY(QFile(QDir(dir).filePath(QLatin1String(name))).open(QIODevice::WriteOnly));

    PortlessApp app;
    showWindow(app);
    openDirectory(app, dir, 2);
    QStringList expected = listed(app);
    // The event a watcher of the folder would react to, heard by one of the
    // test's own.
    QFileSystemWatcher probe({dir});
    QSignalSpy changed(&probe, &QFileSystemWatcher::directoryChanged);
    if (change == QLatin1String("created")) {
        QVERIFY(QFile(QDir(dir).filePath(QStringLiteral("third.txt"))).open(QIODevice::WriteOnly));
        expected << QStringLiteral("third.txt");
    } else {
        QVERIFY(QFile::remove(QDir(dir).filePath(QStringLiteral("first.txt"))));
        expected.removeOne(QStringLiteral("first.txt"));
    }
    QTRY_VERIFY_WITH_TIMEOUT(!changed.isEmpty(), 10000);
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    QVERIFY(!app.form.filePanel()->isListing());
    QCOMPARE(listed(app), QStringList({"first.txt", "second.txt"}));

    if (viaParent) {
        clickFolder(app, parent.path());
        QTRY_COMPARE_WITH_TIMEOUT(listed(app), QStringList(), 10000);
    }
    clickFolder(app, dir);
    QCOMPARE(app.form.filePanel()->directory(), QDir(dir).canonicalPath());
    QTRY_COMPARE_WITH_TIMEOUT(listed(app), expected, 10000);
}

// The name box takes a file's name only when a file is chosen: a click on
// it, or a key that moves to it. The focus coming to the list chooses
// nothing. Actions: "tab" (Tab from Dir1 into File1), "click NAME",
// "click below" (on the list under its last file), "down", "type TEXT".
void FileTest::onlyChoosingAFileSetsTheName_data() {
    QTest::addColumn<QStringList>("actions");
    QTest::addColumn<QString>("name");      // in the box afterwards
    QTest::addColumn<QString>("selected");  // in File1 afterwards
    QTest::newRow("Tab into the list") << QStringList{"tab"} << "typed.txt"
                                       << "";
    QTest::newRow("a click below the files") << QStringList{"click below"} << "typed.txt"
                                             << "";
    QTest::newRow("Tab, then down to the first file") << QStringList{"tab", "down"} << "alpha.txt"
                                                      << "alpha.txt";
    QTest::newRow("a click on a file") << QStringList{"click beta.txt"} << "beta.txt"
                                       << "beta.txt";
    QTest::newRow("a click, then down") << QStringList{"click beta.txt", "down"} << "gamma.txt"
                                        << "gamma.txt";
    QTest::newRow("the chosen file clicked again")
        << QStringList{"click beta.txt", "type other.txt", "click beta.txt"} << "beta.txt"
        << "beta.txt";
    QTest::newRow("a name typed after the choice")
        << QStringList{"click beta.txt", "type other.txt", "tab"} << "other.txt"
        << "beta.txt";
}

void FileTest::onlyChoosingAFileSetsTheName() {
    QFETCH(QStringList, actions);
    QFETCH(QString, name);
    QFETCH(QString, selected);
    QTemporaryDir dir;
    for (const char* file : {"alpha.txt", "beta.txt", "gamma.txt"})
        QVERIFY(QFile(QDir(dir.path()).filePath(QLatin1String(file))).open(QIODevice::WriteOnly));
    PortlessApp app;
    showWindow(app);
    openDirectory(app, dir.path(), 3);
    QLineEdit* box = app.child<QLineEdit>("txtFileName");
    QListView* files = app.child<QListView>("File1");
    typeInto(box, QStringLiteral("typed.txt"));

    for (const QString& action : actions) {
        if (action == QLatin1String("tab")) {
            app.child<QTreeView>("Dir1")->setFocus(Qt::OtherFocusReason);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(files));
        } else if (action == QLatin1String("down")) {
            QTest::keyClick(files, Qt::Key_Down);
        } else if (action == QLatin1String("click below")) {
            QTest::mouseClick(files->viewport(), Qt::LeftButton, {},
                              QPoint(10, files->viewport()->height() - 4));
            QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(files));
        } else if (action.startsWith(QLatin1String("click "))) {
            clickFile(app, action.mid(6));
        } else if (action.startsWith(QLatin1String("type "))) {
            typeInto(box, action.mid(5));
        }
    }
    QCOMPARE(box->text(), name);
    QCOMPARE(app.form.filePanel()->selectedFileName(), selected);
}

void FileTest::tabOrderFollowsTheReadingOrder() {
    PortlessApp app;
    showWindow(app);
    const QStringList order{"txtFileName", "Drive1", "Dir1", "File1"};
    app.child<QLineEdit>("txtFileName")->setFocus(Qt::OtherFocusReason);
    QTRY_COMPARE(QApplication::focusWidget()->objectName(), order.first());
    for (int i = 1; i < order.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget()->objectName(), order[i]);
    }
    for (int i = int(order.size()) - 2; i >= 0; --i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(QApplication::focusWidget()->objectName(), order[i]);
    }
}

// A window started in a folder far down Dir1's tree scrolls Dir1 to it, also
// while the folder is big and other programs keep writing into it.
void FileTest::dir1ShowsItsFolderAtStart_data() {
    QTest::addColumn<int>("files");
    QTest::addColumn<bool>("busy");
    QTest::newRow("a small folder") << 3 << false;
    QTest::newRow("a big folder") << 5000 << false;
    QTest::newRow("a busy folder") << 3 << true;
    QTest::newRow("a big, busy folder") << 5000 << true;
}

void FileTest::dir1ShowsItsFolderAtStart() {
    QFETCH(int, files);
    QFETCH(bool, busy);
    QTemporaryDir top;
    // Siblings before and after it, more than Dir1 has room for.
    for (int i = 0; i < 40; ++i)
        QVERIFY(QDir(top.path()).mkdir(QStringLiteral("folder%1").arg(i, 2, 10, QLatin1Char('0'))));
    const QString here = QDir(top.path()).filePath(QStringLiteral("folder30"));
    for (int i = 0; i < files; ++i)
        QVERIFY(QFile(QDir(here).filePath(QStringLiteral("p%1.txt").arg(i)))
                    .open(QIODevice::WriteOnly));
    std::unique_ptr<FolderChurn> churn;
    if (busy) churn = std::make_unique<FolderChurn>(here, 20);

    std::unique_ptr<PortlessApp> app;
    {
        WorkingDirectory cwd(here);
        app = std::make_unique<PortlessApp>();
    }
    showWindow(*app);
    QCOMPARE(app->form.filePanel()->directory(), QDir(here).canonicalPath());
    QTRY_VERIFY_WITH_TIMEOUT(dir1ShowsItsFolder(*app), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(!app->form.filePanel()->isListing(), 10000);
    // (The helper's own files come and go: at least the folder's own ones.)
    QVERIFY(busy ? listed(*app).size() >= files : listed(*app).size() == files);
    // And stays in sight once Dir1 has settled, also while the folder keeps
    // changing: ten more rounds of the other program's writes.
    QTRY_VERIFY_WITH_TIMEOUT(!app->form.filePanel()->isRevealing(), 10000);
    QVERIFY(dir1ShowsItsFolder(*app));
    if (churn) {
        const int rounds = churn->rounds();
        QTRY_VERIFY_WITH_TIMEOUT(churn->rounds() >= rounds + 10, 10000);
    }
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    QVERIFY(dir1ShowsItsFolder(*app));
    if (churn) QVERIFY(churn->rounds() > 10);
}

QTEST_MAIN(FileTest)
#include "FolderListsTest.moc"
