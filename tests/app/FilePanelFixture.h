// The window without a port, for the tests of the file panel: Save, Load
// and the folder and file lists, on real files in a temporary directory.
#pragma once

#include <QDir>
#include <QListView>
#include <QString>
#include <QStringList>
#include <QTest>

#include "AppFixture.h"
#include "app/FilePanel.h"

namespace qx84r::test {

// A window without a port, settled: the report that no port opened is in.
struct PortlessApp : App {
    PortlessApp() : App(QStringLiteral("/nonexistent/qx84r-port")) {}
};

inline void waitSettled(const App& app) {
    QTRY_COMPARE_WITH_TIMEOUT(app.controller.linkState(), AppController::LinkState::Closed, 10000);
}

// Points the panel at `dir` and waits until File1 lists `count` files.
inline void openDirectory(const App& app, const QString& dir, int count) {
    FilePanel* panel = app.form.filePanel();
    panel->setDirectory(dir);
    QCOMPARE(panel->directory(), QDir(dir).canonicalPath());
    QListView* files = app.child<QListView>("File1");
    QTRY_COMPARE_WITH_TIMEOUT(files->model()->rowCount(files->rootIndex()), count, 10000);
}

inline QStringList listed(const App& app) {
    QListView* files = app.child<QListView>("File1");
    QStringList names;
    for (int row = 0; row < files->model()->rowCount(files->rootIndex()); ++row)
        names << files->model()->index(row, 0, files->rootIndex()).data().toString();
    names.sort();
    return names;
}

inline void clickFile(const App& app, const QString& name) {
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

inline void typeInto(QLineEdit* edit, const QString& text) {
    edit->setFocus();
    edit->selectAll();
    if (text.isEmpty())
        QTest::keyClick(edit, Qt::Key_Delete);
    else
        QTest::keyClicks(edit, text);
}

inline void showWindow(App& app) {
    app.form.show();
    app.form.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&app.form));
}

}  // namespace qx84r::test
