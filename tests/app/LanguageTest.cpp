// The window in Japanese: the language it chooses, and what it then shows,
// from its own texts to the sentences of the Qt-free core. (That every text
// has a translation is checked by tests/app/translations_test.sh.)
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "AppFixture.h"
#include "app/Language.h"
#include "app/Remembered.h"
#include "app/StartController.h"
#include "table/CellRule.h"
#include "table/Phrase.h"

using namespace qx84r;
using namespace qx84r::test;

class LanguageTest : public QObject {
    Q_OBJECT
private slots:
    void choosesTheLanguage_data();
    void choosesTheLanguage();
    // In this order: the English core first, then Japanese for the rest of the run.
    void withoutATranslationTheCoreSaysEnglish();
    void theWindowAndTheCoreSpeakJapanese();
    void theLinkSpeaksJapanese();
    void thePortsOriginSpeaksJapanese_data();
    void thePortsOriginSpeaksJapanese();
    void inventoryProblemsSpeakJapanese_data();
    void inventoryProblemsSpeakJapanese();
};

void LanguageTest::choosesTheLanguage_data() {
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QStringList>("user");
    QTest::addColumn<QString>("language");
    QTest::newRow("LANG=ja_JP.UTF-8") << QString() << QStringList{"ja-JP", "ja"} << "ja";
    QTest::newRow("Japanese after an unknown one")
        << QString() << QStringList{"de-DE", "ja-JP"} << "ja";
    QTest::newRow("English first") << QString() << QStringList{"en-US", "ja-JP"} << "en";
    QTest::newRow("none of ours") << QString() << QStringList{"de-DE", "fr"} << "en";
    QTest::newRow("C locale") << QString() << QStringList{"C"} << "en";
    QTest::newRow("nothing known") << QString() << QStringList{} << "en";
    QTest::newRow("--lang en beats LANG=ja") << "en" << QStringList{"ja-JP"} << "en";
    QTest::newRow("--lang ja beats LANG=en") << "ja" << QStringList{"en-US"} << "ja";
}

void LanguageTest::choosesTheLanguage() {
    QFETCH(QString, chosen);
    QFETCH(QStringList, user);
    QFETCH(QString, language);
    QCOMPARE(Language::choose(chosen, user), language);
}

void LanguageTest::withoutATranslationTheCoreSaysEnglish() {
    QCOMPARE(cellRuleProblem(ParameterField::Position, SpeedUnit::Code, "abc"),
             std::string("\"abc\" is not a whole number"));
    // Values go in once: a value holding a place marker stays as it is.
    QCOMPARE(say(QX84R_TEXT("test", "%1 and %2"), {"%2", "b"}), std::string("%2 and b"));
    QCOMPARE(say(QX84R_TEXT("test", "100% of %1; %3 stays"), {"x"}),
             std::string("100% of x; %3 stays"));
}

void LanguageTest::theWindowAndTheCoreSpeakJapanese() {
    QCOMPARE(Language::install(QStringLiteral("ja")), QString());
    App app(QStringLiteral("/nonexistent/qx84r-port"));
    app.form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&app.form));

    QCOMPARE(app.form.windowTitle(), QStringLiteral("QX84R データ読込・書込"));
    QCOMPARE(app.button("cmdDataRead")->text(), QStringLiteral("データ読込"));
    QCOMPARE(app.button("cmdWrite")->text(), QStringLiteral("保存"));
    // The buttons' keys are the English ones: Alt+R is Data Read, Alt+L Load.
    for (const char* name : {"cmdDataRead", "cmdRead"}) {
        QSignalSpy clicked(app.button(name), &QAbstractButton::clicked);
        app.form.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&app.form));
        QTest::keyClick(&app.form, name == QByteArray("cmdRead") ? Qt::Key_L : Qt::Key_R,
                        Qt::AltModifier);
        QTRY_COMPARE(clicked.size(), 1);
    }
    QCOMPARE(app.form.findChild<QLabel*>(QStringLiteral("Label3"))->text(), QStringLiteral("CH"));

    // A sentence of the window and one of the core, said in the window.
    app.controller.requestWriteChanges();
    QCOMPARE(app.controller.status(),
             QStringLiteral("ポートが開いていません。ポートを選んで「接続」を押してください"));
    app.controller.editCell(ParameterField::Position, 0, QStringLiteral("abc"));
    app.controller.leaveCell(ParameterField::Position, 0, true);
    QVERIFY2(app.controller.status().contains(QStringLiteral("\"abc\" は整数ではありません")),
             qPrintable(app.controller.status()));

    // Qt's own texts in the dialogs.
    QMessageBox box(QMessageBox::Question, QString(), QString(),
                    QMessageBox::Ok | QMessageBox::Cancel);
    QCOMPARE(box.button(QMessageBox::Cancel)->text(), QStringLiteral("キャンセル"));
}

void LanguageTest::theLinkSpeaksJapanese() {
    App app(QStringLiteral("/nonexistent/qx84r-port"));
    QTRY_COMPARE_WITH_TIMEOUT(app.controller.linkState(), AppController::LinkState::Closed, 10000);
    // The reason alone, the whole sentence of the link's error with its
    // joints, and the window's sentence around the reason.
    QCOMPARE(app.controller.linkReason(), QStringLiteral("デバイスがありません"));
    const QString message = app.controller.linkMessage();
    QVERIFY2(message.startsWith(QStringLiteral("/nonexistent/qx84r-port を開けませんでした: "
                                               "デバイスがありません。ポート名と、アダプタがつな"
                                               "がっていることを確かめてください (")),
             qPrintable(message));
    QCOMPARE(app.controller.status(),
             QStringLiteral("ポートが開いていません (デバイスがありません)。ポートを選んで"
                            "「接続」を押してください"));
}

void LanguageTest::thePortsOriginSpeaksJapanese_data() {
    QTest::addColumn<bool>("given");       // --port
    QTest::addColumn<bool>("remembered");  // a port opened in an earlier run
    QTest::addColumn<QString>("origin");
    QTest::newRow("given on the command line") << true << true << "コマンドラインで指定";
    QTest::newRow("last used") << false << true << "前回使用";
    QTest::newRow("default") << false << false << "既定";
}

void LanguageTest::thePortsOriginSpeaksJapanese() {
    QFETCH(bool, given);
    QFETCH(bool, remembered);
    QFETCH(QString, origin);
    QTemporaryDir dir;
    const QString store = dir.filePath(QStringLiteral("settings.ini"));
    if (remembered) {
        QSettings settings(store, QSettings::IniFormat);
        settings.setValue(QStringLiteral("port/lastOpened"), QStringLiteral("/nonexistent/last"));
    }
    const QString port = QStringLiteral("/nonexistent/qx84r-port");
    const Remembered::StartPort start =
        Remembered(store).startPort(given ? std::optional(port) : std::nullopt, port);
    QCOMPARE(start.origin, origin);
    // Beside the port in the connection panel while it is the port in use.
    AppController controller;
    controller.setPortOrigin(start.origin);
    controller.start(start.port);
    Form1 form(&controller);
    QTRY_COMPARE_WITH_TIMEOUT(controller.linkState(), AppController::LinkState::Closed, 10000);
    auto* state = form.findChild<QLabel*>(QStringLiteral("lblLinkState"));
    QVERIFY2(state->text().startsWith(start.port + QStringLiteral(" (") + origin + u')'),
             qPrintable(state->text()));
}

void LanguageTest::inventoryProblemsSpeakJapanese_data() {
    QTest::addColumn<QString>("text");     // the inventory; empty: no file at all
    QTest::addColumn<QString>("problem");  // with PATH for the inventory's path
    // A file that cannot be read says so itself: no second "not read" before it.
    QTest::newRow("no inventory") << QString() << QStringLiteral("台帳 PATH を読めませんでした: ");
    QTest::newRow("bad inventory")
        << "[controllers.a]\nport = \"/dev/null\"\nprot = 1\n"
        << QStringLiteral(
               "台帳を読めませんでした: PATH:3: controllers.a.prot: 不明なキーです。"
               "キーは port、golden、ignore、unit、timeout、tags です");
}

void LanguageTest::inventoryProblemsSpeakJapanese() {
    QFETCH(QString, text);
    QFETCH(QString, problem);
    QTemporaryDir dir;
    const QString inventory = dir.filePath(QStringLiteral("controllers.toml"));
    if (!text.isEmpty()) {
        QFile file(inventory);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(text.toUtf8());
    }
    const StartController start = startController(inventory, QStringLiteral("a"));
    QVERIFY2(start.problem.startsWith(QString(problem).replace(QStringLiteral("PATH"), inventory)),
             qPrintable(start.problem));
    QVERIFY2(start.problem.endsWith(QStringLiteral("。ポートを選んで「接続」を押してください")),
             qPrintable(start.problem));
    QCOMPARE(start.reason, QStringLiteral("台帳を読めませんでした"));
}

QTEST_MAIN(LanguageTest)
#include "LanguageTest.moc"
