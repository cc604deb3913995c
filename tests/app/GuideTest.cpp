// F1's guide to the window and the About box it leads to (also from the
// window's own context menu): what they say, in English and in Japanese,
// and that the paths they name are the ones the program uses.
#include <QAction>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QTextBrowser>
#include <QTimer>
#include <functional>

#include "AppFixture.h"
#include "Version.h"
#include "app/GuideDialog.h"
#include "app/Language.h"
#include "io/JournalFile.h"

using namespace qx84r;
using namespace qx84r::test;

namespace {
// Runs `look` on the dialog once `form` has one open of the name given
// (the dialogs are modal: this is how a test sees inside them), then closes it.
void whenOpen(Form1& form, const QString& name, std::function<void(QDialog*)> look) {
    auto* poll = new QTimer(&form);
    poll->setInterval(10);
    QObject::connect(poll, &QTimer::timeout, &form, [&form, name, look, poll] {
        QDialog* open = form.openDialog();
        if (!open || open->objectName() != name || !open->isVisible()) return;
        poll->deleteLater();
        look(open);
        open->reject();
    });
    poll->start();
}

QStringList labels(QDialog* dialog) {
    QStringList lines;
    for (const QLabel* label : dialog->findChildren<QLabel*>()) lines << label->text();
    return lines;
}
}  // namespace

class GuideTest : public QObject {
    Q_OBJECT
private slots:
    void f1OpensTheGuideAndItsAboutBox_data();
    void f1OpensTheGuideAndItsAboutBox();
    void theWindowsMenuOffersBoth();
    void inJapanese();
};

void GuideTest::f1OpensTheGuideAndItsAboutBox_data() {
    QTest::addColumn<bool>("journal");
    QTest::newRow("with the journal") << true;
    QTest::newRow("--no-journal") << false;
}

void GuideTest::f1OpensTheGuideAndItsAboutBox() {
    QFETCH(bool, journal);
    App app(QStringLiteral("/nonexistent/qx84r-port"));
    app.controller.setJournal(journal);
    const QString settings = QStringLiteral("/home/engineer/.config/qx84r/qx84r.conf");
    app.form.setSettingsFile(settings);
    app.form.show();
    app.form.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&app.form));

    QString guideText;
    QString guideTitle;
    QStringList about;
    whenOpen(app.form, QStringLiteral("Guide"), [&](QDialog* guide) {
        guideTitle = guide->windowTitle();
        guideText = guide->findChild<QTextBrowser*>(QStringLiteral("txtGuide"))->toPlainText();
        // Its About button opens the About box over it.
        whenOpen(app.form, QStringLiteral("About"), [&](QDialog* box) { about = labels(box); });
        guide->findChild<QPushButton*>(QStringLiteral("cmdAbout"))->click();
    });
    QTest::keyClick(&app.form, Qt::Key_F1);
    QCOMPARE(app.form.openDialog(), nullptr);  // both closed again

    QCOMPARE(guideTitle, QStringLiteral("The QX84R window"));
    for (const QString& paragraph : GuideDialog::paragraphs())
        QVERIFY2(guideText.contains(paragraph), qPrintable(paragraph));
    for (const char* key : {"Ctrl+R", "Ctrl+Shift+R", "F5", "Alt+G", "F1", "Ctrl+P"})
        QVERIFY2(guideText.contains(QLatin1String(key)), key);
    const QString journalFile = QString::fromStdString(JournalFile::path());
    QVERIFY(!qEnvironmentVariableIsEmpty("QX84R_JOURNAL"));
    QCOMPARE(journalFile, qEnvironmentVariable("QX84R_JOURNAL"));  // the tests' own
    QCOMPARE(about, (QStringList{
                        QStringLiteral("qx84r %1").arg(QLatin1String(kVersion)),
                        QStringLiteral("Qt %1").arg(QLatin1String(qVersion())),
                        QStringLiteral("Settings: ") + settings,
                        journal ? QStringLiteral("Journal: ") + journalFile
                                : QStringLiteral("Journal: off for this run (--no-journal)"),
                    }));
}

void GuideTest::theWindowsMenuOffersBoth() {
    App app(QStringLiteral("/nonexistent/qx84r-port"));
    auto* canvas = app.form.findChild<QWidget*>(QStringLiteral("canvas"));
    QStringList entries;
    for (const QAction* a : canvas->actions()) entries << a->text();
    QCOMPARE(entries,
             (QStringList{QStringLiteral("Guide to the window"), QStringLiteral("About qx84r")}));
    QStringList about;
    whenOpen(app.form, QStringLiteral("About"), [&](QDialog* box) { about = labels(box); });
    canvas->actions().at(1)->trigger();
    QCOMPARE(about.size(), 4);
    // Without a store of its own (no Remembered attached) it says so.
    QCOMPARE(about.at(2), QStringLiteral("Settings: not kept in this run"));
}

void GuideTest::inJapanese() {
    const QStringList english = GuideDialog::paragraphs();
    QCOMPARE(Language::install(QStringLiteral("ja")), QString());
    const QStringList japanese = GuideDialog::paragraphs();
    QCOMPARE(japanese.size(), english.size());
    for (qsizetype i = 0; i < english.size(); ++i)
        QVERIFY2(japanese[i] != english[i], qPrintable(english[i]));
    QCOMPARE(japanese.front(), QStringLiteral("QX84R ウィンドウ"));
    // The keys stay as they are.
    QVERIFY(japanese.join(' ').contains(QStringLiteral("Ctrl+Shift+R")));
    QCOMPARE(aboutLines(QStringLiteral("/s"), QStringLiteral("/j"), true).at(3),
             QStringLiteral("ジャーナル: /j"));
}

QTEST_MAIN(GuideTest)
#include "GuideTest.moc"
