/*
 * Gives a screen reader its own view of a NamedComboBox. The first box made installs a factory for
 * the whole program; when Qt asks for a widget's interface, the factory matches the class name and
 * hands back an AccessibleNamedBox. That object keeps no state: each answer is read from the live
 * box, so it follows changes of text, editability and list.
 */
#include "app/NamedComboBox.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QLineEdit>

namespace qx84r {

namespace {

// The box as a screen reader sees it: its name, its value, the list it opens
// and, when it can be typed into, its line edit; it opens its list as Qt's
// own combo box does.
class AccessibleNamedBox : public QAccessibleWidget {
public:
    explicit AccessibleNamedBox(QWidget* box) : QAccessibleWidget(box, QAccessible::ComboBox) {}

    // Only the value is answered here; the name and the other texts stay with QAccessibleWidget.
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Value) return box()->currentText();
        return QAccessibleWidget::text(t);
    }
    int childCount() const override { return box()->isEditable() ? 2 : 1; }
    // The numbering has to agree with childCount(), since indexOfChild() finds a child by walking
    // it: 0 is the list, 1 the line edit of an editable box, anything else null.
    QAccessibleInterface* child(int index) const override {
        if (index == 0) return QAccessible::queryAccessibleInterface(box()->view());
        if (index == 1 && box()->isEditable())
            return QAccessible::queryAccessibleInterface(box()->lineEdit());
        return nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        for (int i = 0; i < childCount(); ++i)
            if (this->child(i) == child) return i;
        return -1;
    }
    QAccessibleInterface* focusChild() const override {
        if (box()->view()->isVisible()) return child(0);
        return box()->isEditable() ? child(1) : nullptr;
    }
    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.editable = box()->isEditable();
        s.expandable = true;
        s.expanded = box()->view()->isVisible();
        s.hasPopup = true;
        return s;
    }
    QStringList actionNames() const override {
        return QStringList{showMenuAction(), pressAction()} + QAccessibleWidget::actionNames();
    }
    // Both actions toggle the list; the others go to the base class.
    void doAction(const QString& name) override {
        if (name == showMenuAction() || name == pressAction()) {
            if (box()->view()->isVisible())
                box()->hidePopup();
            else
                box()->showPopup();
            return;
        }
        QAccessibleWidget::doAction(name);
    }

private:
    QComboBox* box() const { return static_cast<QComboBox*>(widget()); }
};

QAccessibleInterface* namedBoxFactory(const QString& className, QObject* object) {
    // Null lets Qt go on to its other factories.
    if (className != QLatin1String(NamedComboBox::staticMetaObject.className())) return nullptr;
    auto* box = qobject_cast<NamedComboBox*>(object);
    return box ? new AccessibleNamedBox(box) : nullptr;
}

}  // namespace

NamedComboBox::NamedComboBox(QWidget* parent) : QComboBox(parent) {
    // A function-local static is initialised once, so later boxes install nothing.
    static const bool installed = [] {
        QAccessible::installFactory(&namedBoxFactory);
        return true;
    }();
    (void)installed;
}

}  // namespace qx84r
