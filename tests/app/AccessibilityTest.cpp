// What a screen reader is told about the window, read through QAccessible
// in process, as an assistive technology would query it: every control has
// a name, each grid cell says which cell it is and what it holds.
#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleInterface>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QTest>

#include "AppFixture.h"

using namespace qx84r;
using namespace qx84r::test;

namespace {

QAccessibleInterface* accessible(QObject* o) {
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(o);
    if (iface == nullptr) qFatal("no accessible interface for %s", qPrintable(o->objectName()));
    return iface;
}

QString said(QObject* o, QAccessible::Text what) {
    return accessible(o)->text(what);
}

}  // namespace

class AccessibilityTest : public QObject {
    Q_OBJECT
private slots:
    void everyCellSaysWhichCellItIsAndWhatItHolds();
    void everyControlHasAName();
    void theStatusLineAndTheMessagesAreNamedAsSuch();
    void boxesAreNamedByWhatTheyAreFor_data();
    void boxesAreNamedByWhatTheyAreFor();
    void theLinkLabelIsCutVisiblyAndToldWhole();
};

void AccessibilityTest::everyCellSaysWhichCellItIsAndWhatItHolds() {
    App app(QStringLiteral("/nonexistent/qx84r-port"));
    app.form.show();
    app.controller.editCell(ParameterField::Rate, 3, QStringLiteral("1F"));
    for (ParameterField f : kAllFields) {
        for (int ch = 0; ch < kChannelCount; ++ch) {
            QLineEdit* cell = app.cell(f, ch);
            const QString label = QString::fromStdString(cellLabel(f, ch));
            QCOMPARE(accessible(cell)->role(), QAccessible::EditableText);
            QCOMPARE(said(cell, QAccessible::Name), label);
            QCOMPARE(said(cell, QAccessible::Value), cell->text());
        }
    }
    QCOMPARE(said(app.cell(ParameterField::Rate, 3), QAccessible::Name),
             QStringLiteral("CH3 Rate"));
    QCOMPARE(said(app.cell(ParameterField::Rate, 3), QAccessible::Value), QStringLiteral("1F"));
    QCOMPARE(said(app.cell(ParameterField::Hspd, 12), QAccessible::Name),
             QStringLiteral("CHC HSPD"));
}

void AccessibilityTest::everyControlHasAName() {
    App app(QStringLiteral("/nonexistent/qx84r-port"));
    app.form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&app.form));

    // A button is said by its caption, without the mnemonic's &.
    for (QAbstractButton* b : app.form.findChildren<QAbstractButton*>()) {
        if (!b->isVisibleTo(&app.form)) continue;
        QString caption = b->text();
        caption.remove(QLatin1Char('&'));
        const QString name = said(b, QAccessible::Name);
        QVERIFY2(!name.isEmpty(), qPrintable(b->objectName()));
        if (b->accessibleName().isEmpty())
            QVERIFY2(name == caption, qPrintable(b->objectName() + QStringLiteral(": ") + name));
    }
    QCOMPARE(said(app.button("cmdDataRead"), QAccessible::Name),
             app.button("cmdDataRead")->text().remove('&'));

    // Every other control a user can reach has a name of its own.
    QList<QWidget*> controls;
    for (QWidget* w : app.form.findChildren<QWidget*>()) {
        if (!w->isVisibleTo(&app.form)) continue;
        if (qobject_cast<QLineEdit*>(w) || qobject_cast<QComboBox*>(w) ||
            qobject_cast<QAbstractItemView*>(w) || qobject_cast<QPlainTextEdit*>(w))
            controls << w;
    }
    QVERIFY(controls.size() > kFieldCount * kChannelCount);
    for (QWidget* w : controls) {
        // A combo box's own line edit is part of the box, which is named.
        if (qobject_cast<QComboBox*>(w->parentWidget())) continue;
        const QString what = QStringLiteral("%1 (%2)").arg(
            w->objectName(), QString::fromLatin1(w->metaObject()->className()));
        const QString name = said(w, QAccessible::Name);
        QVERIFY2(!name.isEmpty(), qPrintable(what + QStringLiteral(" has no accessible name")));
        // Qt on Linux says a box's value as its name and tells what it is
        // for through its label, the name given here; elsewhere it says
        // that name. Either way the box must have one besides its value.
        if (auto* box = qobject_cast<QComboBox*>(w))
            QVERIFY2(
                !box->accessibleName().isEmpty() && box->accessibleName() != box->currentText(),
                qPrintable(what + QStringLiteral(" has no name besides its value")));
    }
    for (QProgressBar* bar : app.form.findChildren<QProgressBar*>())
        QVERIFY2(!said(bar, QAccessible::Name).isEmpty(), qPrintable(bar->objectName()));
}

void AccessibilityTest::theStatusLineAndTheMessagesAreNamedAsSuch() {
    App app(QStringLiteral("/nonexistent/qx84r-port"));
    app.form.show();
    // A cell left with a value that breaks the cell rule puts its reason on
    // the status line.
    app.controller.editCell(ParameterField::Rate, 3, QStringLiteral("XYZ"));
    app.controller.leaveCell(ParameterField::Rate, 3, true);
    const QString status = app.controller.status();
    QVERIFY(status.startsWith(QStringLiteral("CH3 Rate")));

    QLabel* statusLine = app.child<QLabel>(QStringLiteral("Label17"));
    QVERIFY(statusLine != nullptr);
    QCOMPARE(said(statusLine, QAccessible::Name), QStringLiteral("Status"));
    QCOMPARE(said(statusLine, QAccessible::Description), status);

    // The message list is read-only text that holds every message, the
    // status line's among them.
    QPlainTextEdit* messages = app.child<QPlainTextEdit>(QStringLiteral("txtMessages"));
    QVERIFY(messages != nullptr);
    QCOMPARE(said(messages, QAccessible::Name), QStringLiteral("Messages"));
    QVERIFY(accessible(messages)->state().readOnly);
    QVERIFY2(said(messages, QAccessible::Value).contains(status),
             qPrintable(said(messages, QAccessible::Value)));
}

void AccessibilityTest::boxesAreNamedByWhatTheyAreFor_data() {
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("label");  // the label it is labelled by, if any
    QTest::newRow("port") << "cboPort"
                          << "Port"
                          << "lblConnection";
    QTest::newRow("drive") << "Drive1"
                           << "Drive" << QString();
}

void AccessibilityTest::boxesAreNamedByWhatTheyAreFor() {
    QFETCH(QString, box);
    QFETCH(QString, name);
    QFETCH(QString, label);
    App app(QStringLiteral("/nonexistent/qx84r-port"));
    app.form.show();
    auto* combo = app.child<QComboBox>(box);
    QVERIFY(combo);
    QVERIFY(!combo->currentText().isEmpty());
    QAccessibleInterface* iface = accessible(combo);
    QCOMPARE(iface->role(), QAccessible::ComboBox);
    // Named by what it is for, on every platform; the value is what it shows.
    QCOMPARE(iface->text(QAccessible::Name), name);
    QCOMPARE(iface->text(QAccessible::Value), combo->currentText());
    QCOMPARE(iface->state().editable, combo->isEditable());
    // It still opens its list for an assistive technology, and has it as a child.
    QVERIFY(iface->actionInterface());
    QVERIFY(iface->actionInterface()->actionNames().contains(
        QAccessibleActionInterface::showMenuAction()));
    QVERIFY(iface->childCount() >= 1);
    QCOMPARE(iface->child(0), QAccessible::queryAccessibleInterface(combo->view()));
    QCOMPARE(iface->indexOfChild(iface->child(0)), 0);
    if (combo->isEditable()) {
        QCOMPARE(iface->child(1), QAccessible::queryAccessibleInterface(combo->lineEdit()));
        QCOMPARE(said(combo->lineEdit(), QAccessible::Name), name);
    }
    if (!label.isEmpty()) {
        QStringList labelledBy;
        for (const auto& [other, relation] : iface->relations(QAccessible::Label))
            labelledBy << other->object()->objectName();
        QCOMPARE(labelledBy, QStringList{label});
    }
}

void AccessibilityTest::theLinkLabelIsCutVisiblyAndToldWhole() {
    // A port name that the label's two lines cannot hold.
    const QString port = QStringLiteral("/nonexistent/") + QString(90, QLatin1Char('p'));
    App app(port);
    app.form.show();
    QTRY_COMPARE_WITH_TIMEOUT(app.controller.linkState(), AppController::LinkState::Closed, 10000);
    auto* label = app.child<QLabel>(QStringLiteral("lblLinkState"));
    const QString whole = app.controller.linkDescription();
    QVERIFY2(whole.endsWith(QStringLiteral(": not open (no such device)")), qPrintable(whole));
    // Shown: as much as two lines hold, then the ellipsis.
    QVERIFY2(label->text().endsWith(QChar(0x2026)), qPrintable(label->text()));
    QVERIFY(whole.startsWith(label->text().chopped(1)));
    const QRect needed = label->fontMetrics().boundingRect(
        QRect(0, 0, label->contentsRect().width(), 100000), Qt::TextWordWrap, label->text());
    QVERIFY(needed.height() <= label->contentsRect().height());
    // The tool tip and a screen reader have all of it, with the link's message.
    const QString told = whole + QLatin1Char('\n') + app.controller.linkMessage();
    QCOMPARE(label->toolTip(), told);
    QCOMPARE(said(label, QAccessible::Name), QStringLiteral("Connection"));
    QCOMPARE(said(label, QAccessible::Description), told);
}

QTEST_MAIN(AccessibilityTest)
#include "AccessibilityTest.moc"
