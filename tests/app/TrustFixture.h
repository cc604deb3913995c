// The window on a simulator, for the tests of what the operator can rely on:
// the link open, and a table in the grid the way the operator would put it.
#pragma once

#include <QTemporaryDir>
#include <QTest>

#include "AppFixture.h"

namespace qx84r::test {

using LinkState = AppController::LinkState;

inline void waitOpen(const App& app) {
    QTRY_COMPARE_WITH_TIMEOUT(app.controller.linkState(), LinkState::Open, 10000);
}

// Puts `table` into the grid the way the operator would: by loading its file.
inline void loadIntoGrid(App& app, const QTemporaryDir& dir, const ChannelTable& table) {
    writeParameterFile(dir.path(), QStringLiteral("grid.txt"), table);
    app.controller.load(dir.path(), QStringLiteral("grid.txt"));
    QVERIFY(gridTable(app) == table);
}

}  // namespace qx84r::test
