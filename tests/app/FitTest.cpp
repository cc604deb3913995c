// The window at the scale it runs at: ctest runs this at QT_SCALE_FACTOR 1,
// 1.5 and 2, once on a 1366 x 768 screen at 1.5 (144 dpi on a small laptop)
// and in Japanese at 1 and 1.5. Every cell shows the widest value its column
// can hold whole in each state it can be in, every label and button shows
// its whole text, a file name's underscore shows whole, the window uses the
// screen's free width before it scrolls sideways, and the Traffic window
// opens inside the screen.
#include <QAbstractButton>
#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTemporaryDir>
#include <functional>

#include "ModelRig.h"
#include "app/FilePanel.h"
#include "app/Language.h"
#include "app/TrafficWindow.h"
#include "table/Baseline.h"
#include "table/CellRule.h"

using namespace qx84r;
using namespace qx84r::test;

namespace {
using F = ParameterField;

// The value of `field` that is widest in `metrics`: at each place the widest
// character the cell rule allows there. (A Position of "+8888888" is out of
// range, but no value of the column is wider.)
QString widestValue(F field, SpeedUnit unit, const QFontMetrics& metrics) {
    auto widest = [&](const QString& choices) {
        QChar best = choices.front();
        for (QChar c : choices)
            if (metrics.horizontalAdvance(c) > metrics.horizontalAdvance(best)) best = c;
        return best;
    };
    const QString digits = QStringLiteral("0123456789");
    switch (cellForm(field, unit)) {
        case CellForm::Signed24:
            return widest(QStringLiteral("+-")) + QString(7, widest(digits));
        case CellForm::HexByte:
            return QString(2, widest(QStringLiteral("0123456789ABCDEF")));
        case CellForm::Fixed:
            return QString(nominalWidth(field, unit), widest(digits));
    }
    return {};
}

// A valid value of every cell that differs from every widest value.
ChannelTable controllerTable(SpeedUnit unit) {
    ChannelTable t;
    t.setSpeedUnit(unit);
    for (F f : kAllFields)
        for (int ch = 0; ch < kChannelCount; ++ch) {
            switch (cellForm(f, unit)) {
                case CellForm::Signed24:
                    t.setCell(f, ch, "+0000001");
                    break;
                case CellForm::HexByte:
                    t.setCell(f, ch, "01");
                    break;
                case CellForm::Fixed:
                    t.setCell(f, ch, std::string(nominalWidth(f, unit) - 1, '0') + "1");
                    break;
            }
        }
    return t;
}

// Empty when `cell` shows all of `text`, else what it shows of it. A line
// edit scrolls its text only when the text does not fit, so a cell that fits
// looks the same with the cursor at the start as at the end. The text goes
// to the cell alone: the controller sees no edit and the cell keeps its state.
QString cutOff(QLineEdit* cell, const QString& text) {
    cell->setText(text);
    cell->setCursorPosition(0);
    const QImage atStart = cell->grab().toImage();
    cell->setCursorPosition(static_cast<int>(text.size()));
    const QImage atEnd = cell->grab().toImage();
    cell->setCursorPosition(0);
    if (atStart == atEnd) return {};
    return QStringLiteral("%1: \"%2\" is %3 px wide, the cell %4 px")
        .arg(cell->accessibleName(), text)
        .arg(cell->fontMetrics().horizontalAdvance(text))
        .arg(cell->width());
}

// The room a button gives its text, as its style lays it out.
int textRoom(const QAbstractButton* button) {
    QStyleOptionButton option;
    option.initFrom(button);
    option.text = button->text();
    const bool radio = qobject_cast<const QRadioButton*>(button) != nullptr;
    return button->style()
        ->subElementRect(radio ? QStyle::SE_RadioButtonContents : QStyle::SE_PushButtonContents,
                         &option, button)
        .width();
}

QString withoutMnemonic(QString text) {
    for (qsizetype i = 0; i < text.size(); ++i)
        if (text[i] == QLatin1Char('&')) text.remove(i, 1);
    return text;
}

// The label shows its whole text (wrapped, where it wraps), or cuts it
// with an ellipsis and has the whole text in its tool tip. Else says how.
QString cutText(const QLabel* label) {
    const QString text = label->text();
    const QRect room = label->contentsRect();
    const QFontMetrics metrics = label->fontMetrics();
    bool whole;
    if (label->wordWrap()) {
        const QRect needed = metrics.boundingRect(QRect(0, 0, room.width(), 100000),
                                                  Qt::TextWordWrap | Qt::AlignLeft, text);
        whole = needed.width() <= room.width() && needed.height() <= room.height();
    } else {
        whole = metrics.horizontalAdvance(text) <= room.width();
    }
    const bool elided =
        text.endsWith(QChar(0x2026)) && label->toolTip().startsWith(text.chopped(1));
    if (whole || elided) return {};
    return QStringLiteral("%1 \"%2\": %3 px in %4 px")
        .arg(label->objectName(), text)
        .arg(metrics.horizontalAdvance(text))
        .arg(room.width());
}

}  // namespace

class FitTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void widestValueShowsWholeInEveryStateOfItsCell_data();
    void widestValueShowsWholeInEveryStateOfItsCell();
    void everyLabelAndButtonShowsItsWholeText();
    void changesSummaryShowsWholeInEveryState();
    void gridOriginShowsItsLastLine_data();
    void gridOriginShowsItsLastLine();
    void windowUsesTheFreeWidthBeforeScrollingSideways();
    void trafficWindowOpensInsideTheScreen();
    void fileNamesShowTheirLowestStrokes();
};

void FitTest::initTestCase() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    QVERIFY(screen);
    qInfo("scale %.2f, screen %dx%d logical pixels, available %dx%d", screen->devicePixelRatio(),
          screen->geometry().width(), screen->geometry().height(),
          screen->availableGeometry().width(), screen->availableGeometry().height());
}

void FitTest::widestValueShowsWholeInEveryStateOfItsCell_data() {
    QTest::addColumn<SpeedUnit>("unit");
    QTest::addColumn<QString>("state");
    for (SpeedUnit unit : {SpeedUnit::Code, SpeedUnit::Pps}) {
        const QString name = QString::fromLatin1(unitName(unit).data());
        // What the controller holds is not known: no marks.
        QTest::newRow(qPrintable(name + " plain")) << unit << QStringLiteral("plain");
        // Read, then changed in the grid.
        QTest::newRow(qPrintable(name + " marked")) << unit << QStringLiteral("marked");
        // A value the cell rule refuses, left in the cell.
        QTest::newRow(qPrintable(name + " refused")) << unit << QStringLiteral("refused");
        QTest::newRow(qPrintable(name + " refused and marked"))
            << unit << QStringLiteral("refused marked");
        // Read in the other unit: the speeds are not known in this one.
        QTest::newRow(qPrintable(name + " unknown")) << unit << QStringLiteral("unknown");
    }
}

void FitTest::widestValueShowsWholeInEveryStateOfItsCell() {
    QFETCH(SpeedUnit, unit);
    QFETCH(QString, state);
    const SpeedUnit other = unit == SpeedUnit::Code ? SpeedUnit::Pps : SpeedUnit::Code;
    Rig rig;
    Form1 form(&rig.controller);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    const bool read = state.contains(QLatin1String("marked")) || state == QLatin1String("unknown");
    if (read) {
        rig.wire->load(controllerTable(state == QLatin1String("unknown") ? other : unit));
        rig.controller.setSpeedUnit(state == QLatin1String("unknown") ? other : unit);
        rig.open();
        QSignalSpy ended(&rig.controller, &AppController::transferEnded);
        rig.controller.requestRead();
        QTRY_COMPARE_WITH_TIMEOUT(ended.size(), 1, kModelBoundMs);
        QCOMPARE(rig.controller.status(), QString());
    }
    rig.controller.setSpeedUnit(unit);
    QCOMPARE(rig.controller.speedUnit(), unit);

    QStringList cut;
    int checked = 0;
    for (F f : kAllFields) {
        if (state == QLatin1String("unknown") && !isSpeed(f)) continue;
        for (int ch = 0; ch < kChannelCount; ++ch) {
            QLineEdit* cell = form.cellEdit(f, ch);
            const QString widest = widestValue(f, unit, cell->fontMetrics());
            if (state.contains(QLatin1String("refused"))) {
                rig.controller.editCell(f, ch, QStringLiteral("?"));
                rig.controller.leaveCell(f, ch, true);
                QVERIFY2(rig.controller.isFlagged(f, ch), qPrintable(cell->accessibleName()));
            } else if (state == QLatin1String("marked")) {
                rig.controller.editCell(f, ch, widest);
            }
            QCOMPARE(rig.controller.isMarked(f, ch), state.contains(QLatin1String("marked")));
            QCOMPARE(rig.controller.isUnknown(f, ch), state == QLatin1String("unknown"));
            // Marked cells keep the font of every other cell: no bold.
            QCOMPARE(cell->font(), form.cellEdit(F::Rate, 0)->font());
            QVERIFY(!cell->font().bold());
            if (const QString what = cutOff(cell, widest); !what.isEmpty()) cut << what;
            ++checked;
        }
    }
    QVERIFY(checked > 0);
    QVERIFY2(cut.isEmpty(), qPrintable(QStringLiteral("%1 of %2 cells cut their value: %3")
                                           .arg(cut.size())
                                           .arg(checked)
                                           .arg(cut.join(QStringLiteral("; ")))));
}

void FitTest::everyLabelAndButtonShowsItsWholeText() {
    App app(QStringLiteral("/nonexistent/qx84r-port"));
    app.form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&app.form));
    QStringList cut;
    int checked = 0;
    for (QLabel* label : app.form.findChildren<QLabel*>()) {
        if (label->text().isEmpty() || !label->isVisible()) continue;
        ++checked;
        if (const QString why = cutText(label); !why.isEmpty()) cut << why;
    }
    for (QAbstractButton* button : app.form.findChildren<QAbstractButton*>()) {
        if (!button->isVisible() || button->text().isEmpty()) continue;
        ++checked;
        const QString text = withoutMnemonic(button->text());
        const int width = button->fontMetrics().horizontalAdvance(text);
        const bool elided = text.endsWith(QChar(0x2026)) && !button->toolTip().isEmpty();
        if (width > textRoom(button) && !elided)
            cut << QStringLiteral("%1 \"%2\": %3 px in %4 px")
                       .arg(button->objectName(), text)
                       .arg(width)
                       .arg(textRoom(button));
    }
    for (QGroupBox* box : app.form.findChildren<QGroupBox*>()) {
        ++checked;
        // The title sits on the frame, inside a margin at either side.
        const int room = box->width() - 16;
        const int width = box->fontMetrics().horizontalAdvance(box->title());
        if (width > room)
            cut << QStringLiteral("%1 \"%2\": %3 px in %4 px")
                       .arg(box->objectName(), box->title())
                       .arg(width)
                       .arg(room);
    }
    // Column headers (Label4 .. Label13, left to right) keep apart: a header
    // that needed more room than its place must not run into the next.
    for (int n = 4; n < 13; ++n) {
        const auto* a = app.form.findChild<QLabel*>(QStringLiteral("Label%1").arg(n));
        const auto* b = app.form.findChild<QLabel*>(QStringLiteral("Label%1").arg(n + 1));
        QVERIFY(a && b);
        if (Form1::textSpan(a).second >= Form1::textSpan(b).first)
            cut << QStringLiteral("\"%1\" runs into \"%2\"").arg(a->text(), b->text());
    }
    QVERIFY(checked > 30);
    QVERIFY2(cut.isEmpty(),
             qPrintable(QStringLiteral("cut texts: ") + cut.join(QStringLiteral("; "))));
}

// The side panel's statement in its widest forms: the most cells that can
// differ or be unknown beside the writes not read back, and those alone.
void FitTest::changesSummaryShowsWholeInEveryState() {
    App app(QStringLiteral("/nonexistent/qx84r-port"));
    app.form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&app.form));
    auto* label = app.form.findChild<QLabel*>(QStringLiteral("lblChanges"));
    QVERIFY(label);
    const ChannelTable grid = controllerTable(SpeedUnit::Pps);
    ChannelTable other = grid;  // every value ends in 2 instead of 1
    for (F f : kAllFields)
        for (int ch = 0; ch < kChannelCount; ++ch)
            other.setCell(f, ch, grid.cell(f, ch).substr(0, grid.cell(f, ch).size() - 1) + "2");
    // Every cell but the speeds read and differing, the speeds not known,
    // `written` cells written since (in pass order), none at all.
    auto state = [&](bool readOthers, int written) {
        Baseline b;
        for (int i = 0; i < kCellCount; ++i) {
            const CellAt cell = cellAt(i);
            if (readOthers && !isSpeed(cell.field))
                b.learn(cell, other.cell(cell.field, cell.channel), SpeedUnit::Pps, SpeedUnit::Pps);
            if (i < written)
                b.wrote(cell, grid.cell(cell.field, cell.channel), SpeedUnit::Pps, SpeedUnit::Pps,
                        "x");
        }
        return QString::fromStdString(b.summary(grid));
    };
    QStringList cut;
    for (const QString& text :
         {state(true, 0), state(true, kCellCount - 1), state(true, kCellCount),
          state(false, kCellCount - 1), state(false, kCellCount), state(false, 1)}) {
        label->setText(text);
        if (const QString why = cutText(label); !why.isEmpty()) cut << why;
    }
    QVERIFY2(cut.isEmpty(),
             qPrintable(QStringLiteral("cut texts: ") + cut.join(QStringLiteral("; "))));
}

// The line under the file panel after a Load or a Save, with a short and a
// long file name, with edits neither written nor saved after it (a cell, or
// the unit, whose sentence is longer): the text fits its box (a name too
// long cut with an ellipsis, the whole text in the tool tip), and its last
// line, the edits not written or saved, always shows whole.
void FitTest::gridOriginShowsItsLastLine_data() {
    QTest::addColumn<bool>("save");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("edit");  // "", "cell" or "unit"
    const QString longName =
        QStringLiteral("press-line-2-") + QStringLiteral("spindle").repeated(8) + ".txt";
    const QString grid = QStringLiteral("grid.txt");
    QTest::newRow("loaded") << false << grid << QString();
    QTest::newRow("loaded, a long name") << false << longName << QString();
    QTest::newRow("saved, a long name") << true << longName << QString();
    QTest::newRow("saved, then a cell edited") << true << grid << QStringLiteral("cell");
    QTest::newRow("saved, a long name, then a cell edited")
        << true << longName << QStringLiteral("cell");
    QTest::newRow("loaded, a long name, then a cell edited")
        << false << longName << QStringLiteral("cell");
    QTest::newRow("saved, a long name, then the unit changed")
        << true << longName << QStringLiteral("unit");
}

void FitTest::gridOriginShowsItsLastLine() {
    QFETCH(bool, save);
    QFETCH(QString, name);
    QFETCH(QString, edit);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    App app(QStringLiteral("/nonexistent/qx84r-port"));
    app.form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&app.form));
    auto* origin = app.child<QLabel>(QStringLiteral("lblGridOrigin"));
    QVERIFY(origin);
    const QString loaded = save ? QStringLiteral("first.txt") : name;
    writeParameterFile(dir.path(), loaded, sampleTable(SpeedUnit::Code));
    app.controller.load(dir.path(), loaded);
    if (save) app.controller.save(dir.path(), name);
    QVERIFY2(QFile::exists(dir.filePath(name)), qPrintable(app.controller.status()));
    if (edit == QLatin1String("cell"))
        app.controller.editCell(ParameterField::Jog, 3, QStringLiteral("00"));
    if (edit == QLatin1String("unit")) app.controller.setSpeedUnit(SpeedUnit::Pps);
    QCoreApplication::processEvents();
    const QString whole = app.controller.gridOrigin();
    QVERIFY2(whole.contains(name), qPrintable(whole));
    // The edits neither written nor saved: a line of their own (in any language).
    QCOMPARE(whole.count(QLatin1Char('\n')), edit.isEmpty() ? 0 : 1);
    QCOMPARE(origin->toolTip(), whole);
    QCOMPARE(origin->accessibleDescription(), whole);
    const QFontMetrics metrics = origin->fontMetrics();
    const QRect room = origin->contentsRect();
    const QRect needed = metrics.boundingRect(QRect(0, 0, room.width(), 100000),
                                              Qt::TextWordWrap | Qt::AlignLeft, origin->text());
    QVERIFY2(needed.height() <= room.height() && needed.width() <= room.width(),
             qPrintable(QStringLiteral("\"%1\" needs %2x%3 px, has %4x%5")
                            .arg(origin->text())
                            .arg(needed.width())
                            .arg(needed.height())
                            .arg(room.width())
                            .arg(room.height())));
    if (!edit.isEmpty()) {
        const QString last = whole.split(QLatin1Char('\n')).last();
        QVERIFY2(origin->text().endsWith(last), qPrintable(origin->text()));
    } else if (origin->text() != whole) {
        QVERIFY2(origin->text().endsWith(QChar(0x2026)), qPrintable(origin->text()));
    }
}

void FitTest::windowUsesTheFreeWidthBeforeScrollingSideways() {
    App app(QStringLiteral("/nonexistent/qx84r-port"));
    app.form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&app.form));
    auto* scroll = app.form.findChild<QScrollArea*>(QStringLiteral("scroll"));
    QVERIFY(scroll);
    const QWidget* canvas = scroll->widget();
    const QRect room = app.form.screen()->availableGeometry();
    const QRect frame = app.form.frameGeometry();
    // The window stays on the screen.
    QVERIFY2(room.contains(frame) || frame.size().width() > room.width(),
             qPrintable(QStringLiteral("frame %1,%2 %3x%4 outside %5x%6")
                            .arg(frame.x())
                            .arg(frame.y())
                            .arg(frame.width())
                            .arg(frame.height())
                            .arg(room.width())
                            .arg(room.height())));
    const int bar = scroll->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, scroll);
    const int decoration = frame.width() - app.form.width();
    const bool roomForEverything = room.width() - decoration >= canvas->width() + bar + 16;
    if (!roomForEverything) QSKIP("this screen is narrower than the window and a scroll bar");
    // Wide enough: the whole width shows, also with a vertical scroll bar.
    QTRY_VERIFY(!scroll->horizontalScrollBar()->isVisible());
    QCOMPARE(scroll->viewport()->width() >= canvas->width(), true);
    QWidget* connect = app.child(QStringLiteral("cmdConnect"));
    const QRect shown(connect->mapTo(scroll->viewport(), QPoint(0, 0)), connect->size());
    QVERIFY2(scroll->viewport()->rect().left() <= shown.left() &&
                 shown.right() <= scroll->viewport()->rect().right(),
             "Connect is cut off at the right");
}

void FitTest::trafficWindowOpensInsideTheScreen() {
    App app(QStringLiteral("/nonexistent/qx84r-port"));
    app.form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&app.form));
    app.form.showTraffic();
    TrafficWindow* traffic = app.form.trafficWindow();
    QVERIFY(traffic);
    QVERIFY(QTest::qWaitForWindowExposed(traffic));
    const QRect room = traffic->screen()->availableGeometry();
    const QRect frame = traffic->frameGeometry();
    QVERIFY2(room.contains(frame),
             qPrintable(QStringLiteral("the Traffic window at %1,%2 %3x%4 runs past %5,%6 %7x%8")
                            .arg(frame.x())
                            .arg(frame.y())
                            .arg(frame.width())
                            .arg(frame.height())
                            .arg(room.x())
                            .arg(room.y())
                            .arg(room.width())
                            .arg(room.height())));
}

void FitTest::fileNamesShowTheirLowestStrokes() {
    // The same name with "_" and with a space: where the two rows differ is
    // the underscore's ink. All of it shows, with a pixel of the row to
    // spare below it (ink on the row's last pixel is cut by a lower text or
    // the next row), at the scale and in the font the window runs with.
    App app(QStringLiteral("/nonexistent/qx84r-port"));
    app.form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&app.form));
    auto* list = app.form.findChild<QListView*>(QStringLiteral("File1"));
    QVERIFY(list);
    auto rowImage = [&](const QString& name) {
        QTemporaryDir dir;
        QFile file(QDir(dir.path()).filePath(name));
        if (!file.open(QIODevice::WriteOnly)) return QImage();
        file.close();
        app.form.filePanel()->setDirectory(dir.path());
        // Listed in the background: a bound that only catches a hang.
        if (!QTest::qWaitFor(
                [&] {
                    return list->model()->rowCount() == 1 &&
                           list->model()->index(0, 0).data().toString() == name;
                },
                kReadBoundMs))
            return QImage();
        const QImage shot = list->viewport()->grab().toImage();
        const qreal scale = shot.devicePixelRatio();
        const QRect row = list->visualRect(list->model()->index(0, 0));
        return shot.copy(QRect((QPointF(row.topLeft()) * scale).toPoint(),
                               (QSizeF(row.size()) * scale).toSize()));
    };
    const QImage underscore = rowImage(QStringLiteral("A_mod.txt"));
    const QImage space = rowImage(QStringLiteral("A mod.txt"));
    QVERIFY2(!underscore.isNull() && !space.isNull(), "the file list did not list the file");
    QCOMPARE(underscore.size(), space.size());
    int lowest = -1;
    for (int y = 0; y < underscore.height(); ++y)
        for (int x = 0; x < underscore.width(); ++x)
            if (underscore.pixel(x, y) != space.pixel(x, y)) lowest = y;
    QVERIFY2(lowest >= 0, "the underscore shows no ink at all");
    QVERIFY2(lowest < underscore.height() - 1,
             qPrintable(QStringLiteral("the underscore's ink reaches row %1 of a row %2 px high "
                                       "(font %3, %4 px)")
                            .arg(lowest)
                            .arg(underscore.height())
                            .arg(QFontInfo(list->font()).family())
                            .arg(QFontInfo(list->font()).pixelSize())));
}

// ctest runs it once more in Japanese (QX84R_TEST_LANG=ja), whose texts are
// wider than the English ones.
int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QString language = qEnvironmentVariable("QX84R_TEST_LANG");
    if (!language.isEmpty()) {
        if (const QString why = Language::install(language); !why.isEmpty())
            qFatal("%s", qPrintable(why));
    }
    FitTest test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "FitTest.moc"
