// Where the Traffic window opens: beside the main window, to its right where
// the screen has room, else to its left, else beside the side panel without
// covering it; never past the screen's edges. The rule on a table of screens
// and windows, then the real windows offscreen with the main window at the
// screen's left edge, in its middle and at its right edge (on the default
// screen, where there is no room beside it, and on a wide one).
#include <QScreen>
#include <QTest>

#include "AppFixture.h"
#include "app/Layout.h"
#include "app/TrafficWindow.h"
#include "app/WindowPlacement.h"

using namespace qx84r;
using namespace qx84r::test;

namespace {
// Gives a rectangle as text, so QRect(915, 50, 500, 600) reads "915,50 500x600" in a failed
// comparison and in the messages below.
QString shown(const QRect& r) {
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}
}  // namespace

// The first pair of slots checks besideWindow() on plain numbers; the second checks that the real
// windows end up where that rule would put them.
class PlacementTest : public QObject {
    Q_OBJECT
private slots:
    void rule_data();
    void rule();
    void trafficWindowOpensBesideTheMainWindow_data();
    void trafficWindowOpensBesideTheMainWindow();
};

// `room` is the usable part of the screen, `keep` the side panel that must stay uncovered, `outer`
// the size wanted for the new window.
void PlacementTest::rule_data() {
    QTest::addColumn<QRect>("room");
    QTest::addColumn<QRect>("main");
    QTest::addColumn<QRect>("keep");
    QTest::addColumn<QSize>("outer");
    QTest::addColumn<QRect>("expected");
    const QRect wide(0, 0, 1920, 1040);
    const QRect small(0, 0, 1024, 740);
    const QSize traffic(500, 600);
    // The first free column is 100 + 815 = 915, and 915 + 500 = 1415 fits in 1920.
    QTest::newRow("right of the main window")
        << wide << QRect(100, 50, 815, 630) << QRect(676, 50, 239, 630) << traffic
        << QRect(915, 50, 500, 600);
    // The left would do too, as 552 - 500 = 52 is still on the screen; the right wins at 552 + 815
    // = 1367.
    QTest::newRow("right first, when both sides have room")
        << wide << QRect(552, 50, 815, 630) << QRect(1128, 50, 239, 630) << traffic
        << QRect(1367, 50, 500, 600);
    // The main window ends at 1105 + 815 = 1920, the screen's edge, so the new one goes to 1105 -
    // 500 = 605.
    QTest::newRow("left, when the right has no room")
        << wide << QRect(1105, 50, 815, 630) << QRect(1681, 50, 239, 630) << traffic
        << QRect(605, 50, 500, 600);
    // The room starts at 1920 and not at 0, which catches arithmetic that takes the room's width
    // for its right edge.
    QTest::newRow("on a second screen")
        << QRect(1920, 0, 1440, 1000) << QRect(1920, 0, 815, 630) << QRect(2496, 0, 239, 630)
        << traffic << QRect(2735, 0, 500, 600);
    QTest::newRow("no room beside it: over the grid, at the screen's left edge")
        << small << QRect(200, 0, 815, 630) << QRect(776, 0, 239, 630) << traffic
        << QRect(0, 0, 500, 600);
    QTest::newRow("no room beside it, the window at the left edge")
        << small << QRect(0, 0, 815, 630) << QRect(576, 0, 239, 630) << traffic
        << QRect(0, 0, 500, 600);
    // Only 420 columns lie left of the panel, so the width drops from 500 to 420, still above the
    // minimum of 350.
    QTest::newRow("narrower, to stay clear of the side panel")
        << small << QRect(0, 0, 815, 630) << QRect(420, 0, 395, 630) << traffic
        << QRect(0, 0, 420, 600);
    // The 300 columns left of the panel are below the minimum of 350. Right of it, from 300 + 232
    // = 532 to 1000, there are 468.
    QTest::newRow("a narrow window scrolled to its side panel: right of it")
        << QRect(0, 0, 1000, 700) << QRect(300, 0, 400, 630) << QRect(300, 0, 232, 630) << traffic
        << QRect(532, 0, 468, 600);
    // Neither side of the panel offers 350 columns, so the minimum width wins and 50 columns of
    // the panel are covered.
    QTest::newRow("never narrower than it can be shown")
        << QRect(0, 0, 800, 600) << QRect(0, 0, 800, 600) << QRect(300, 0, 500, 600) << traffic
        << QRect(0, 0, 350, 600);
    QTest::newRow("taller than the screen: as tall as the room")
        << small << QRect(0, 0, 815, 630) << QRect(576, 0, 239, 630) << QSize(500, 900)
        << QRect(0, 0, 500, 740);
    // Starting at 700 it would end at 1300, so the top moves up to 1040 - 600 = 440.
    QTest::newRow("low on the screen: raised to end at its bottom")
        << wide << QRect(100, 700, 815, 630) << QRect(676, 700, 239, 630) << traffic
        << QRect(915, 440, 500, 600);
    QTest::newRow("below a task bar at the top")
        << QRect(0, 40, 1920, 1000) << QRect(100, 0, 815, 630) << QRect(676, 0, 239, 630) << traffic
        << QRect(915, 40, 500, 600);
}

void PlacementTest::rule() {
    QFETCH(QRect, room);
    QFETCH(QRect, main);
    QFETCH(QRect, keep);
    QFETCH(QSize, outer);
    QFETCH(QRect, expected);
    // The width of 350 decides the narrow rows above; no row gets down to the height of 200.
    const QSize narrowest(350, 200);
    const QRect placed = besideWindow(main, keep, outer, narrowest, room);
    QCOMPARE(shown(placed), shown(expected));
}

void PlacementTest::trafficWindowOpensBesideTheMainWindow_data() {
    QTest::addColumn<double>(
        "across");  // where the main window's left edge is, 0 .. 1 of the free width
    QTest::newRow("main window at the left edge") << 0.0;
    QTest::newRow("in the middle") << 0.5;
    QTest::newRow("at the right edge") << 1.0;
}

void PlacementTest::trafficWindowOpensBesideTheMainWindow() {
    QFETCH(double, across);
    // Placement needs no open link, so a port that does not exist will do.
    App app(QStringLiteral("/nonexistent/qx84r-port"));
    const QRect room = app.form.screen()->availableGeometry();
    // Zero when the window is wider than the screen; the three rows then all start at the left
    // edge. With 1920 and 815 columns it is 1105, and the middle row moves to 552.
    const int free = std::max(0, room.width() - app.form.frameGeometry().width());
    app.form.move(room.left() + static_cast<int>(free * across), room.top());
    app.form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&app.form));
    app.form.showTraffic();
    TrafficWindow* traffic = app.form.trafficWindow();
    QVERIFY(traffic);
    QVERIFY(QTest::qWaitForWindowExposed(traffic));

    const QRect main = app.form.frameGeometry();
    const QRect placed = traffic->frameGeometry();
    // The side panel as the window shows it, on the screen.
    const QWidget* canvas = app.child(QStringLiteral("canvas"));
    const QRect sideOnCanvas =
        layout::toPixels(layout::kConnectionArea).united(layout::toPixels(layout::kFilePanelBox));
    const QWidget* view = canvas->parentWidget();
    // Clipped to the visible part of the canvas, because a panel scrolled out of view may be
    // covered. If none of it shows, the rectangle is empty and intersects nothing.
    const QRect side = QRect(canvas->mapToGlobal(sideOnCanvas.topLeft()), sideOnCanvas.size())
                           .intersected(QRect(view->mapToGlobal(QPoint(0, 0)), view->size()));
    const QString where = QStringLiteral("Traffic %1, main %2, side panel %3, screen %4")
                              .arg(shown(placed), shown(main), shown(side), shown(room));
    QVERIFY2(room.contains(placed), qPrintable(where));
    QVERIFY2(!placed.intersects(side), qPrintable(where));
    const int wanted = traffic->sizeHint().width();
    // right() is the last column inside a rectangle, so a window placed beside the main one ends
    // at main.right() + wanted. When neither side has room, only the two checks above apply.
    if (main.right() + wanted < room.right())
        QVERIFY2(placed.left() > main.right(), qPrintable(QStringLiteral("not right: ") + where));
    else if (main.left() - wanted >= room.left())
        QVERIFY2(placed.right() < main.left(), qPrintable(QStringLiteral("not left: ") + where));
}

QTEST_MAIN(PlacementTest)
#include "PlacementTest.moc"
