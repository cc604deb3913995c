// What the tests of the window's knowledge of the controller share: Write
// Changes run to its end on the model, the marked cells, the window's
// buttons, the refusal highlight.
#pragma once

#include <QColor>
#include <QList>
#include <QMetaType>
#include <QPushButton>
#include <QSignalSpy>
#include <QStringList>

#include "AppFixture.h"
#include "ModelRig.h"
#include "table/CellOrder.h"

namespace qx84r::test {
using F = ParameterField;
using LinkState = AppController::LinkState;

// The refusal highlight, as the window draws it.
inline const QColor kRefused(255, 170, 170);

// Runs Write Changes to its end and returns the lines it sent.
inline QStringList writeChanges(Rig& rig) {
    const auto before = rig.sent().size();
    QSignalSpy ended(&rig.controller, &AppController::transferEnded);
    rig.controller.requestWriteChanges();
    if (rig.controller.isWritingChanges())
        [&] { QTRY_COMPARE_WITH_TIMEOUT(ended.size(), 1, kModelBoundMs); }();
    return rig.sent().mid(before);
}

inline QList<CellAt> marked(const AppController& controller) {
    const std::vector<CellAt> cells = controller.markedCells();
    return QList<CellAt>(cells.begin(), cells.end());
}

inline QPushButton* button(const Form1& form, const char* name) {
    return form.findChild<QPushButton*>(QString::fromLatin1(name));
}

}  // namespace qx84r::test

Q_DECLARE_METATYPE(qx84r::ParameterField)
