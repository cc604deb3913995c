/*
 * Builds push buttons and labels as children of the canvas, which deletes them with itself. The
 * longer mnemonicButton adds name and place to what the shorter one makes; addButton and addLabel
 * take their text as given.
 */
#include "app/Controls.h"

#include <QCoreApplication>
#include <QKeySequence>
#include <QPushButton>
#include <QShortcut>

namespace qx84r {

QPushButton* mnemonicButton(const char* source, QWidget* canvas) {
    auto* button = new QPushButton(QCoreApplication::translate("qx84r::Form1", source), canvas);
    if (QKeySequence::mnemonic(button->text()).isEmpty()) {
        // The key comes from the untranslated text: "Co&nnect" gives Alt+N.
        auto* key = new QShortcut(QKeySequence::mnemonic(QString::fromUtf8(source)), button);
        QObject::connect(key, &QShortcut::activated, button, [button] {
            // animateClick shows the press and emits clicked, so the key runs the same handlers as
            // the mouse.
            if (button->isEnabled()) button->animateClick();
        });
    }
    return button;
}

QPushButton* mnemonicButton(const char* name, const char* source, layout::Twips place,
                            QWidget* canvas) {
    QPushButton* button = mnemonicButton(source, canvas);
    button->setObjectName(QString::fromLatin1(name));
    button->setGeometry(layout::toPixels(place));
    return button;
}

QPushButton* addButton(QWidget* canvas, const QString& name, const QString& text,
                       const QRect& place, const QString& tip) {
    auto* button = new QPushButton(text, canvas);
    button->setObjectName(name);
    if (!tip.isEmpty()) button->setToolTip(tip);
    button->setGeometry(place);
    return button;
}

QLabel* addLabel(QWidget* canvas, const QString& name, const QString& text, const QRect& place,
                 Qt::Alignment alignment) {
    auto* label = new QLabel(text, canvas);
    label->setObjectName(name);
    // Without this, QLabel guesses the format and could take text with tags for markup.
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(alignment);
    label->setGeometry(place);
    return label;
}

}  // namespace qx84r
