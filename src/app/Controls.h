// Making the main window's controls at their fixed places on its canvas,
// and the states the panels ask them to be in.
#pragma once

#include <QLabel>
#include <QRect>
#include <QString>
#include <Qt>
#include <utility>
#include <vector>

#include "app/Layout.h"

class QPushButton;
class QWidget;

namespace qx84r {

// A push button whose `source` text (English, untranslated, in the window's
// translation context) has a mnemonic: Alt and the letter after its "&"
// press it. A translation without one (the Japanese, whose "(&R)" would not
// fit the button) keeps the English letter as a key of its own, so that the
// keys are the same in every language.
QPushButton* mnemonicButton(const char* source, QWidget* canvas);
// The same, named `name` and placed at `place`.
QPushButton* mnemonicButton(const char* name, const char* source, layout::Twips place,
                            QWidget* canvas);

QPushButton* addButton(QWidget* canvas, const QString& name, const QString& text,
                       const QRect& place, const QString& tip = {});
QLabel* addLabel(QWidget* canvas, const QString& name, const QString& text, const QRect& place,
                 Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignTop);

// Which controls a panel has on and off as things stand.
using ControlStates = std::vector<std::pair<QWidget*, bool>>;

}  // namespace qx84r
