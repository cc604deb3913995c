// Editing the grid like a spreadsheet: moving with the keys, copying and
// pasting blocks, undo and redo of each kind of step, checks on leaving a
// cell. In process against the simulator's model. The port and folder the
// window remembers between runs: RememberedTest.cpp.
#include <QAccessible>
#include <QAccessibleInterface>
#include <QClipboard>
#include <QComboBox>
#include <QRadioButton>
#include <QSignalSpy>

#include "AppFixture.h"
#include "ModelRig.h"
#include "table/GridText.h"

using namespace qx84r;
using namespace qx84r::test;

namespace {
using F = ParameterField;

// Compared both ways in aBadValueIsFlaggedOnLeavingTheCell: a flagged cell's base colour must
// equal it and a mended one's must not, so it has to match the shade the window paints.
const QColor kRefused(255, 170, 170);

// The window on the model, shown and active so that the focus moves as it
// would for an operator; the grid holds sampleTable(Code, 1) and the link is
// open.
struct Grid {
    // Declared before the form because members are built in this order and destroyed in reverse:
    // the form holds a pointer to the rig's controller, which must exist first and go last.
    Rig rig;
    Form1 form{&rig.controller};
    // The reference that the tests compare the controller's table with. It is const, so a test
    // that expects a change works on a copy of it.
    const ChannelTable start = sampleTable(SpeedUnit::Code, 1);

    // Filling the grid counts as an undo step of its own, "the Load of grid.txt", so each test
    // starts with one step already on the stack. Activation is asynchronous, which is why each
    // test then waits for the window before it uses the keys.
    Grid() {
        rig.open();
        rig.loadIntoGrid(start);
        form.show();
        form.activateWindow();
    }
    QLineEdit* cell(F f, int ch) const { return form.cellEdit(f, ch); }
    QString text(F f, int ch) const {
        return QString::fromStdString(rig.controller.table().cell(f, ch));
    }
    // Gives `f`/`ch` the focus as a Tab would (its whole text selected).
    void focus(F f, int ch) const { cell(f, ch)->setFocus(Qt::TabFocusReason); }
    // The key goes to whatever has the focus at the moment of the call, not to a fixed cell, so a
    // run of presses follows the focus from cell to cell.
    void press(int key, Qt::KeyboardModifiers mods = Qt::NoModifier) const {
        QTest::keyClick(QApplication::focusWidget(), static_cast<Qt::Key>(key), mods);
    }
    QString status() const { return rig.controller.status(); }
    // Needs at least one message, since last() may not be called on an empty list.
    QString lastMessage() const { return rig.controller.messages().last(); }
};

// The keys of a key list in the tests' short form: R L U D arrows, E Enter,
// S Shift+Enter, H Home, N End.
void pressAll(const Grid& grid, const QString& keys) {
    struct Key {
        char letter;
        int key;
        Qt::KeyboardModifiers mods;
    };
    static const Key kKeys[] = {
        {'R', Qt::Key_Right, {}},  {'L', Qt::Key_Left, {}},
        {'U', Qt::Key_Up, {}},     {'D', Qt::Key_Down, {}},
        {'E', Qt::Key_Return, {}}, {'S', Qt::Key_Return, Qt::ShiftModifier},
        {'H', Qt::Key_Home, {}},   {'N', Qt::Key_End, {}},
    };
    for (QChar letter : keys) {
        // A letter outside Latin-1 turns into 0 here, which matches no entry and so counts as
        // unknown.
        const auto k = std::ranges::find(kKeys, letter.toLatin1(), &Key::letter);
        // On failure this returns from the helper alone, before the end iterator is dereferenced.
        // The test is marked as failed, but its caller carries on.
        QVERIFY2(k != std::end(kKeys), "unknown key letter");
        grid.press(k->key, k->mods);
    }
}

// The cell and channel of the widget with the focus, as "CH3 Rate".
QString focusedCell(const Grid& grid) {
    // Finds the cell by comparing widget pointers over all 176 cells. With the focus elsewhere the
    // control's object name is returned, so one string comparison can cover cells and buttons, and
    // a failure shows where the focus really went.
    for (F f : kAllFields)
        for (int ch = 0; ch < kChannelCount; ++ch)
            if (QApplication::focusWidget() == grid.cell(f, ch))
                return QString::fromStdString(cellLabel(f, ch));
    return QApplication::focusWidget() ? QApplication::focusWidget()->objectName()
                                       : QStringLiteral("(nothing)");
}

// Takes the table by value, so the caller's table, usually grid.start, stays as it was.
ChannelTable withCell(ChannelTable table, F f, int ch, const std::string& text) {
    table.setCell(f, ch, text);
    return table;
}
}  // namespace

// QtTest runs each private slot as a test, and a slot ending in _data supplies the rows for its
// namesake. Each test builds its own Grid, so tables and undo steps do not carry over. The
// clipboard is shared by them all, so a test that pastes sets it first.
class EditingTest : public QObject {
    Q_OBJECT
private slots:
    void keysMoveBetweenCells_data();
    void keysMoveBetweenCells();
    void escapePutsBackTheTextTheCellHadOnEntry();
    void ctrlTabLeavesTheGridForTheButtonsAndComesBack();
    void ctrlTabAndCtrlShiftTabLeaveTheGridBothWays_data();
    void ctrlTabAndCtrlShiftTabLeaveTheGridBothWays();
    void tabReachesEveryNamedControlOnceAndShiftTabGoesBack();
    void mnemonicsPressTheirButtons_data();
    void mnemonicsPressTheirButtons();
    void copiesOneCellOrTheWholeTable();
    void pastedBlocks_data();
    void pastedBlocks();
    void undoAndRedoTakeOneStepAtATimeAndSendNothing_data();
    void undoAndRedoTakeOneStepAtATimeAndSendNothing();
    void typingInTwoCellsIsTwoSteps();
    void undoWaitsWhileATransferRuns();
    void aBadValueIsFlaggedOnLeavingTheCell();
};

void EditingTest::keysMoveBetweenCells_data() {
    QTest::addColumn<int>("field");
    QTest::addColumn<int>("channel");
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("lands");
    // The field travels as its index because the column holds an int. The test turns it back with
    // kAllFields[index], so fieldIndex and the order of kAllFields must agree.
    auto row = [](const char* name, F f, int ch, const char* keys, const char* lands) {
        QTest::newRow(name) << fieldIndex(f) << ch << keys << lands;
    };
    // A cell entered by Tab has its whole text selected: both edges at once.
    row("right from a whole selection", F::Position, 0, "R", "CH0 Forward DGLS");
    row("left from a whole selection", F::Rate, 3, "L", "CH3 LSPD");
    // Three presses cross three cells, LMSW, Jog and ByteF, so a cell entered by an arrow must let
    // the next arrow straight through, just as one entered by Tab does.
    row("right along a row", F::Rate, 3, "RRR", "CH3 ByteF");
    row("left stops at the row's start", F::Position, 5, "L", "CH5 Position");
    row("right stops at the row's end", F::Backlash, 5, "R", "CH5 Backlash");
    // The Rate text has two characters: End puts the cursor at 2 and two Lefts bring it to 0,
    // still inside the cell. The next row adds a third Left, which finds no room and moves to
    // LSPD.
    row("left inside the text moves the cursor", F::Rate, 2, "NLL", "CH2 Rate");
    row("left at the text's start leaves", F::Rate, 2, "NLLL", "CH2 LSPD");
    // The mirror case: Home puts the cursor at 0, two Rights bring it to 2 at the end of the text,
    // and only the third in the next row goes on to LMSW.
    row("right inside the text moves the cursor", F::Rate, 2, "HRR", "CH2 Rate");
    row("right at the text's end leaves", F::Rate, 2, "HRRR", "CH2 LMSW");
    // Channels 0 to 1 to 2 and back to 1, so the row ends on CH1 and not where it began.
    row("down and up", F::Jog, 0, "DDU", "CH1 Jog");
    row("up stops at the top", F::Jog, 0, "U", "CH0 Jog");
    row("down stops at the bottom", F::Jog, 15, "D", "CHF Jog");
    // Home and Right leave the cursor at 1 with nothing selected. Unlike Left and Right, Down
    // changes the cell wherever the cursor stands.
    row("down from the middle of the text", F::Position, 7, "HRD", "CH8 Position");
    // Channel labels are one hex digit, so the row below channel 9 is CHA.
    row("enter goes down", F::Lmsw, 9, "E", "CHA LMSW");
    row("shift enter goes up", F::Lmsw, 9, "S", "CH8 LMSW");
    row("enter stops at the bottom", F::Lmsw, 15, "E", "CHF LMSW");
}

void EditingTest::keysMoveBetweenCells() {
    QFETCH(int, field);
    QFETCH(int, channel);
    QFETCH(QString, keys);
    QFETCH(QString, lands);
    Grid grid;
    // Without an active window QApplication::focusWidget() is null, and press() would have no cell
    // to send its keys to.
    QVERIFY(QTest::qWaitForWindowActive(&grid.form));
    grid.focus(kAllFields[static_cast<size_t>(field)], channel);
    pressAll(grid, keys);
    QCOMPARE(focusedCell(grid), lands);
    // Moving changes no text.
    QVERIFY(grid.rig.controller.table() == grid.start);
}

void EditingTest::escapePutsBackTheTextTheCellHadOnEntry() {
    Grid grid;
    QVERIFY(QTest::qWaitForWindowActive(&grid.form));
    grid.focus(F::Rate, 4);
    // The focus came as by Tab, so the old text is selected and the 7 replaces it all. The next
    // check shows that the model follows each keystroke and does not wait for the cell to be left.
    QTest::keyClicks(grid.cell(F::Rate, 4), "7");
    QCOMPARE(grid.text(F::Rate, 4), QStringLiteral("7"));
    grid.press(Qt::Key_Escape);
    // The widget and the model are checked apart, since putting back only the shown text would
    // leave the 7 in the table.
    QCOMPARE(grid.cell(F::Rate, 4)->text(), QString::fromStdString(grid.start.cell(F::Rate, 4)));
    QVERIFY(grid.rig.controller.table() == grid.start);
    // The typing that Escape took back left no step: the last is the Load.
    grid.rig.controller.undo();
    QCOMPARE(grid.lastMessage(), QStringLiteral("Undid the Load of grid.txt"));
}

void EditingTest::ctrlTabLeavesTheGridForTheButtonsAndComesBack() {
    Grid grid;
    QVERIFY(QTest::qWaitForWindowActive(&grid.form));
    grid.focus(F::Rate, 5);
    grid.press(Qt::Key_Tab, Qt::ControlModifier);
    QCOMPARE(focusedCell(grid), QStringLiteral("cmdDataRead"));
    grid.press(Qt::Key_Tab, Qt::ControlModifier);
    // The way back leads to the cell that was left, not to the first one, so the window has to
    // remember the last cell with the focus.
    QCOMPARE(focusedCell(grid), QStringLiteral("CH5 Rate"));
    // Tab itself keeps the row-by-row order.
    grid.press(Qt::Key_Tab);
    QCOMPARE(focusedCell(grid), QStringLiteral("CH5 LMSW"));
}

void EditingTest::ctrlTabAndCtrlShiftTabLeaveTheGridBothWays_data() {
    QTest::addColumn<QString>("from");  // a cell's label or a control's object name
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("mods");
    QTest::addColumn<QString>("lands");
    // Modifiers are carried as plain ints, like the keys, to fit the int columns; the test casts
    // them back.
    const int ctrl = int(Qt::ControlModifier);
    const int ctrlShift = int(Qt::ControlModifier | Qt::ShiftModifier);
    // Ctrl+Shift+Tab reaches a widget as Backtab with both modifiers (X11,
    // Windows) or as Tab with both; the message list is the control before
    // the grid in the Tab order (it wraps round to CH0 Position).
    QTest::newRow("Ctrl+Tab from a cell")
        << "CH5 Rate" << int(Qt::Key_Tab) << ctrl << "cmdDataRead";
    QTest::newRow("Ctrl+Shift+Backtab from a cell")
        << "CH5 Rate" << int(Qt::Key_Backtab) << ctrlShift << "txtMessages";
    QTest::newRow("Ctrl+Shift+Tab from a cell")
        << "CH5 Rate" << int(Qt::Key_Tab) << ctrlShift << "txtMessages";
    // Starts at the very first cell, where going back one stop and leaving the grid backwards end
    // at the same control.
    QTest::newRow("Ctrl+Backtab from the first cell")
        << "CH0 Position" << int(Qt::Key_Backtab) << ctrl << "txtMessages";
    QTest::newRow("Ctrl+Tab from a button back to the cell")
        << "cmdDataWrite" << int(Qt::Key_Tab) << ctrl << "CH5 Rate";
    QTest::newRow("Ctrl+Shift+Tab from the messages back to the cell")
        << "txtMessages" << int(Qt::Key_Backtab) << ctrlShift << "CH5 Rate";
    QTest::newRow("Ctrl+Shift+Tab from the port box back to the cell")
        << "cboPort" << int(Qt::Key_Backtab) << ctrlShift << "CH5 Rate";
}

void EditingTest::ctrlTabAndCtrlShiftTabLeaveTheGridBothWays() {
    QFETCH(QString, from);
    QFETCH(int, key);
    QFETCH(int, mods);
    QFETCH(QString, lands);
    Grid grid;
    QVERIFY(QTest::qWaitForWindowActive(&grid.form));
    // The grid was last left at CH5 Rate.
    grid.focus(F::Rate, 5);
    // A cell's label starts with a capital CH and none of the object names in the rows does, so
    // the prefix tells the two kinds of starting point apart. A row that starts on a control keeps
    // CH5 Rate as the cell to return to.
    if (from.startsWith(QLatin1String("CH"))) {
        for (F f : kAllFields)
            for (int ch = 0; ch < kChannelCount; ++ch)
                if (QString::fromStdString(cellLabel(f, ch)) == from) grid.focus(f, ch);
    } else {
        QWidget* w = grid.form.findChild<QWidget*>(from);
        QVERIFY(w);
        w->setFocus(Qt::TabFocusReason);
    }
    // Makes sure the starting point really took the focus; otherwise the key would be tried from
    // somewhere else and the result would mean nothing.
    QCOMPARE(focusedCell(grid), from);
    grid.press(key, Qt::KeyboardModifiers(mods));
    QCOMPARE(focusedCell(grid), lands);
}

void EditingTest::tabReachesEveryNamedControlOnceAndShiftTabGoesBack() {
    Grid grid;
    QVERIFY(QTest::qWaitForWindowActive(&grid.form));
    // What has the focus, as the control it belongs to (a box's line edit is
    // the box).
    auto focused = [] {
        QWidget* w = QApplication::focusWidget();
        if (w && qobject_cast<QComboBox*>(w->parentWidget())) w = w->parentWidget();
        return w;
    };
    // Notes the focus before each press, beginning with Data Read itself, and stops when the focus
    // is back there. The limit of 500 lies well above the 194 stops expected and ends the loop if
    // Tab gets caught in a ring without Data Read.
    auto walk = [&](Qt::Key key) {
        QList<QWidget*> stops;
        QWidget* start = grid.form.findChild<QWidget*>(QStringLiteral("cmdDataRead"));
        start->setFocus(Qt::TabFocusReason);
        do {
            stops << focused();
            grid.press(key);
        } while (focused() != start && stops.size() < 500);
        return stops;
    };
    const QList<QWidget*> forward = walk(Qt::Key_Tab);
    QVERIFY2(forward.size() < 500, "Tab never comes back to Data Read");
    // A set drops duplicates, so equal sizes mean that no control was visited twice.
    QCOMPARE(QSet<QWidget*>(forward.begin(), forward.end()).size(), forward.size());
    QStringList names;
    for (QWidget* w : forward) {
        QVERIFY(w);
        // Every stop is a control a screen reader can name; none is a
        // container that only holds others.
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(w);
        // Must hold before the name and role are asked for, as both go through this pointer.
        QVERIFY2(iface, qPrintable(w->objectName()));
        const QString what = QStringLiteral("%1 (%2)").arg(
            w->objectName(), QString::fromLatin1(w->metaObject()->className()));
        QVERIFY2(!iface->text(QAccessible::Name).isEmpty(),
                 qPrintable(what + QStringLiteral(" is a Tab stop without a name")));
        for (QAccessible::Role container :
             {QAccessible::Client, QAccessible::Pane, QAccessible::Grouping, QAccessible::Window,
              QAccessible::Border, QAccessible::NoRole})
            QVERIFY2(iface->role() != container,
                     qPrintable(what + QStringLiteral(" is a container as a Tab stop")));
        names << w->objectName();
    }
    // After the grid: the transfer buttons, the unit, the file panel, the
    // connection panel (Write Changes has nothing to write) and last the
    // message list, from which Tab goes on to the grid again.
    // (Read back after Data Write under the unit; Compare beside Load; Print
    // under Traffic.)
    QCOMPARE(forward.size(), kFieldCount * kChannelCount + 18);
    // The first 18 names are the controls outside the grid; the last two are the first cells of
    // the grid, which shows that Tab goes on from the message list into it. Of the unit's radio
    // buttons only the checked one, optDisp0, is a stop.
    QCOMPARE(
        names.mid(0, 20),
        QStringList({"cmdDataRead", "cmdDataWrite", "cmdDataClear", "optDisp0",   "chkReadBack",
                     "txtFileName", "Drive1",       "Dir1",         "File1",      "cmdWrite",
                     "cmdRead",     "cmdCompare",   "cboPort",      "cmdConnect", "cmdTraffic",
                     "cmdVerify",   "cmdPrint",     "txtMessages",  "Text1_0",    "Text2_0"}));
    // Shift+Tab walks the same stops the other way round.
    QList<QWidget*> backward = walk(Qt::Key_Backtab);
    // Both walks start at Data Read, so that entry stays in place and the rest is turned round:
    // forward A B C D gives backward A D C B, and reversing from the second entry gives A B C D
    // again.
    std::reverse(backward.begin() + 1, backward.end());
    QCOMPARE(backward, forward);
}

void EditingTest::mnemonicsPressTheirButtons_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("key");
    QTest::newRow("Data Read") << "cmdDataRead" << int(Qt::Key_R);
    QTest::newRow("Data Write") << "cmdDataWrite" << int(Qt::Key_W);
    QTest::newRow("Data Clear") << "cmdDataClear" << int(Qt::Key_E);
    QTest::newRow("Save") << "cmdWrite" << int(Qt::Key_S);
    QTest::newRow("Load") << "cmdRead" << int(Qt::Key_L);
    QTest::newRow("Connect") << "cmdConnect" << int(Qt::Key_N);
}

void EditingTest::mnemonicsPressTheirButtons() {
    QFETCH(QString, button);
    QFETCH(int, key);
    Grid grid;
    QVERIFY(QTest::qWaitForWindowActive(&grid.form));
    // No two controls share a letter: Qt would only move the focus between them.
    QStringList letters;
    for (QAbstractButton* b : grid.form.findChildren<QAbstractButton*>()) {
        // Gives a sequence such as Alt+R for a text with a marked letter and an empty one for a
        // text without, so buttons that have no mnemonic do not count as duplicates of each other.
        const QKeySequence mnemonic = QKeySequence::mnemonic(b->text());
        if (!mnemonic.isEmpty()) letters << mnemonic.toString();
    }
    QCOMPARE(QSet<QString>(letters.begin(), letters.end()).size(), letters.size());
    // Keeps the check above from passing merely because few or no mnemonics were found.
    QVERIFY(letters.size() >= 9);

    auto* b = grid.form.findChild<QPushButton*>(button);
    QVERIFY(b);
    // Set up before the key is pressed, as a spy records only the signals sent after it was made.
    QSignalSpy clicked(b, &QAbstractButton::clicked);
    // From inside a cell, where the letter alone would be typed.
    grid.focus(F::Rate, 5);
    const QString before = grid.cell(F::Rate, 5)->text();
    grid.press(key, Qt::AltModifier);
    QTRY_COMPARE(clicked.size(), 1);  // a mnemonic clicks as a mouse does, once released
    // Shows that the letter was not typed into the cell. Data Clear is left out because its own
    // action changes the table.
    if (button != QLatin1String("cmdDataClear")) QCOMPARE(grid.cell(F::Rate, 5)->text(), before);
}

void EditingTest::copiesOneCellOrTheWholeTable() {
    Grid grid;
    QVERIFY(QTest::qWaitForWindowActive(&grid.form));
    QClipboard* clipboard = QGuiApplication::clipboard();

    // No selection: the whole cell.
    grid.focus(F::Position, 3);
    // End drops the selection that the focus brought along, which would otherwise be what gets
    // copied.
    grid.press(Qt::Key_End);
    QVERIFY(!grid.cell(F::Position, 3)->hasSelectedText());
    grid.press(Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(clipboard->text(), grid.text(F::Position, 3));
    // A selection: only that, as a line edit copies.
    grid.press(Qt::Key_Left, Qt::ShiftModifier);
    grid.press(Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(clipboard->text(), grid.text(F::Position, 3).right(1));

    grid.press(Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
    // The two tabs between Jog and Backlash are an empty heading: the column there has cells but
    // no title. Leaving one out would shift Backlash against its values.
    QString expected = QStringLiteral(
        "CH NO\tPosition\tForward DGLS\tBackward DGSL\tHSPD\tMSPD\tLSPD\tRate\tLMSW\tJog\t\t"
        "Backlash\r\n");
    for (int ch = 0; ch < kChannelCount; ++ch) {
        // One upper-case hex digit, so channel 10 is written as CHA.
        expected += QStringLiteral("CH%1").arg(QString::number(ch, 16).toUpper());
        for (F f : kAllFields) expected += QLatin1Char('\t') + grid.text(f, ch);
        // The last line ends in CR LF as well, so the text has 17 line ends: the headings and 16
        // channels.
        expected += QStringLiteral("\r\n");
    }
    QCOMPARE(clipboard->text(), expected);
    QCOMPARE(grid.lastMessage(), QStringLiteral("Copied the whole table to the clipboard"));
}

void EditingTest::pastedBlocks_data() {
    QTest::addColumn<int>("field");
    QTest::addColumn<int>("channel");
    QTest::addColumn<QString>("clipboard");
    // The cells expected to change, as "CH3 Rate=1A"; empty for a refusal.
    QTest::addColumn<QStringList>("changes");
    QTest::addColumn<QString>("refusal");
    auto row = [](const char* name, F f, int ch, const char* clip, QStringList changes,
                  const char* refusal = "") {
        QTest::newRow(name) << fieldIndex(f) << ch << QString::fromUtf8(clip) << changes
                            << QString::fromUtf8(refusal);
    };
    // Each entry is channel, field label and new text, split at the commas by pastedBlocks. The
    // channel is decimal, so CHE is written as 14.
    const QStringList block{"3,Rate,1A", "3,LMSW,2B", "3,Jog,3C",
                            "4,Rate,4D", "4,LMSW,5E", "4,Jog,6F"};
    // The final line end closes the second row and does not begin a third.
    row("3 by 2 with LF", F::Rate, 3, "1A\t2B\t3C\n4D\t5E\t6F\n", block);
    row("3 by 2 with CR LF, no last line end", F::Rate, 3, "1A\t2B\t3C\r\n4D\t5E\t6F", block);
    // The short second row leaves CH4 LMSW as it was: a missing value is not a blank one.
    row("ragged rows fill what they have", F::Rate, 3, "1A\t2B\n4D\n",
        {"3,Rate,1A", "3,LMSW,2B", "4,Rate,4D"});
    // The tightest fit: two rows from channel 14 end exactly at channel 15, in the last column.
    row("a column down to the last channel", F::Backlash, 14, "+0001\n+0002\n",
        {"14,Backlash,+0001", "15,Backlash,+0002"});
    row("a single value pastes into the cell", F::Rate, 3, "3C\n", {"3,Rate,3C"});
    // Jog is the ninth of 11 fields, which leaves 3 columns, and channel 3 leaves 16 - 3 = 13
    // rows. A block too wide by one is refused whole, not cut to fit.
    row("one column too many", F::Jog, 3, "01\t02\t03\t04\n", {},
        "Nothing was pasted: a block of 1 row by 4 columns does not fit from CH3 Jog, where the "
        "grid has room for 13 rows by 3 columns");
    // Channel 14 leaves 16 - 14 = 2 rows for three values, and Rate, the seventh field, leaves 5
    // columns.
    row("one row too many", F::Rate, 14, "01\n02\n03\n", {},
        "Nothing was pasted: a block of 3 rows by 1 column does not fit from CHE Rate, where the "
        "grid has room for 2 rows by 5 columns");
}

void EditingTest::pastedBlocks() {
    QFETCH(int, field);
    QFETCH(int, channel);
    QFETCH(QString, clipboard);
    QFETCH(QStringList, changes);
    QFETCH(QString, refusal);
    Grid grid;
    QVERIFY(QTest::qWaitForWindowActive(&grid.form));
    const auto sentBefore = grid.rig.sent().size();
    QGuiApplication::clipboard()->setText(clipboard);
    grid.focus(kAllFields[static_cast<size_t>(field)], channel);
    grid.press(Qt::Key_V, Qt::ControlModifier);

    // Starts from the unchanged table, so a refusal row, whose list of changes is empty, expects
    // every cell to be as before.
    ChannelTable expected = grid.start;
    for (const QString& change : changes) {
        const QStringList parts = change.split(QLatin1Char(','));
        // Looks the field up by its label and uses the result unchecked, so the label in a row
        // must be spelt exactly as fieldLabel gives it.
        const auto f = std::ranges::find_if(
            kAllFields, [&](F x) { return QString::fromUtf8(fieldLabel(x).data()) == parts[1]; });
        expected.setCell(*f, parts[0].toInt(), parts[2].toStdString());
    }
    QVERIFY(grid.rig.controller.table() == expected);
    // Rows that paste have an empty refusal, so this also checks that a successful paste leaves
    // the status empty.
    QCOMPARE(grid.status(), refusal);
    if (changes.size() > 1) {
        // One step: a single undo takes the whole block back, nothing sent.
        grid.press(Qt::Key_Z, Qt::ControlModifier);
        QVERIFY(grid.rig.controller.table() == grid.start);
        grid.press(Qt::Key_Y, Qt::ControlModifier);
        QVERIFY(grid.rig.controller.table() == expected);
    }
    // Counted from before the paste, so it covers the paste, the undo and the redo together.
    QCOMPARE(grid.rig.sent().size(), sentBefore);
}

void EditingTest::undoAndRedoTakeOneStepAtATimeAndSendNothing_data() {
    QTest::addColumn<QString>("step");
    QTest::newRow("typing in a cell") << "typing";
    QTest::newRow("a paste") << "paste";
    QTest::newRow("Data Clear") << "clear";
    QTest::newRow("Load of a file in the other unit") << "load";
    QTest::newRow("a Data Read") << "read";
    QTest::newRow("the whole table pasted back") << "table";
    QTest::newRow("a change of unit alone") << "unit";
}

void EditingTest::undoAndRedoTakeOneStepAtATimeAndSendNothing() {
    QFETCH(QString, step);
    Grid grid;
    QVERIFY(QTest::qWaitForWindowActive(&grid.form));
    AppController& controller = grid.rig.controller;
    // Made with a different number from the start table, so that a read or a paste of it is a
    // visible change.
    const ChannelTable other = sampleTable(SpeedUnit::Code, 6);
    QString what;
    if (step == QLatin1String("typing")) {
        grid.focus(F::Hspd, 2);
        // Two separate keystrokes in one visit to the cell must end up as a single step, which the
        // Tab then closes.
        QTest::keyClicks(grid.cell(F::Hspd, 2), "4");
        QTest::keyClicks(grid.cell(F::Hspd, 2), "E");
        grid.press(Qt::Key_Tab);
        what = QStringLiteral("the edit of CH2 HSPD");
    } else if (step == QLatin1String("paste")) {
        // Two rows by two columns from Jog also fill the column without a title beside it, which
        // makes the 4 cells named in the message.
        QGuiApplication::clipboard()->setText(QStringLiteral("11\t22\n33\t44\n"));
        grid.focus(F::Jog, 0);
        grid.press(Qt::Key_V, Qt::ControlModifier);
        what = QStringLiteral("the paste of 4 cells at CH0 Jog");
    } else if (step == QLatin1String("clear")) {
        QTest::mouseClick(grid.form.findChild<QPushButton*>("cmdDataClear"), Qt::LeftButton);
        what = QStringLiteral("Data Clear");
    } else if (step == QLatin1String("load")) {
        // The file is in PPS while the grid is in Code, so undoing this step has to bring back the
        // unit as well as the cells.
        writeParameterFile(grid.rig.dir.path(), QStringLiteral("pps.txt"),
                           sampleTable(SpeedUnit::Pps, 3));
        controller.load(grid.rig.dir.path(), QStringLiteral("pps.txt"));
        QCOMPARE(controller.speedUnit(), SpeedUnit::Pps);
        what = QStringLiteral("the Load of pps.txt");
    } else if (step == QLatin1String("read")) {
        // Puts the other table into the simulated unit, so that the read brings back something the
        // grid does not hold yet.
        grid.rig.wire->load(other);
        QSignalSpy ended(&controller, &AppController::transferEnded);
        controller.requestRead();
        QTRY_COMPARE_WITH_TIMEOUT(ended.size(), 1, kModelBoundMs);
        QVERIFY(controller.table() == other);
        what = QStringLiteral("the Data Read");
    } else if (step == QLatin1String("unit")) {
        // The change of unit is a step by itself, though no cell was edited by hand.
        grid.form.findChild<QRadioButton*>("optDisp1")->click();
        QCOMPARE(controller.speedUnit(), SpeedUnit::Pps);
        what = QStringLiteral("the change of unit to PPS");
    } else {
        // The whole table, as Ctrl+Shift+C copied it, pasted at the first cell.
        QGuiApplication::clipboard()->setText(QString::fromStdString(tableAsTabText(other)));
        grid.focus(F::Position, 0);
        grid.press(Qt::Key_V, Qt::ControlModifier);
        QVERIFY(controller.table() == other);
        what = QStringLiteral("the paste of 176 cells at CH0 Position");
    }
    const ChannelTable done = controller.table();
    // If the step had changed nothing, the undo check below would pass without undo doing
    // anything.
    QVERIFY(!(done == grid.start));
    // Taken after the step, because a Data Read sends commands of its own; only undo and redo must
    // send nothing.
    const auto sent = grid.rig.sent().size();

    grid.press(Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(grid.lastMessage(), QStringLiteral("Undid ") + what);
    QVERIFY(controller.table() == grid.start);
    QCOMPARE(controller.speedUnit(), SpeedUnit::Code);
    QVERIFY(grid.form.findChild<QRadioButton*>("optDisp0")->isChecked());
    // Compares the shown text with the model in each cell, as an undo that restored only the table
    // would leave old text on the screen.
    for (F f : kAllFields)
        for (int ch = 0; ch < kChannelCount; ++ch)
            QCOMPARE(grid.cell(f, ch)->text(), grid.text(f, ch));
    // Ctrl+Shift+Z and Ctrl+Y both redo; the second is tried after one more undo.
    grid.press(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(grid.lastMessage(), QStringLiteral("Redid ") + what);
    QVERIFY(controller.table() == done);
    grid.press(Qt::Key_Z, Qt::ControlModifier);
    grid.press(Qt::Key_Y, Qt::ControlModifier);
    QVERIFY(controller.table() == done);
    // Further back: the step, the Load that filled the grid, then nothing.
    grid.press(Qt::Key_Z, Qt::ControlModifier);
    QVERIFY(controller.table() == grid.start);
    grid.press(Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(grid.lastMessage(), QStringLiteral("Undid the Load of grid.txt"));
    // Before the Load the grid held a default-made table, so undoing the first step of all leads
    // back to that.
    QVERIFY(controller.table() == ChannelTable());
    grid.press(Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(grid.status(), QStringLiteral("Nothing to undo"));
    QCOMPARE(grid.rig.sent().size(), sent);
}

void EditingTest::typingInTwoCellsIsTwoSteps() {
    Grid grid;
    QVERIFY(QTest::qWaitForWindowActive(&grid.form));
    grid.focus(F::Rate, 1);
    QTest::keyClicks(grid.cell(F::Rate, 1), "5C");
    // After the typing the cursor is at the end of the text with nothing selected, so one Right
    // leaves the cell and closes the first step.
    grid.press(Qt::Key_Right);  // to CH1 LMSW
    QTest::keyClicks(grid.cell(F::Lmsw, 1), "5D");
    // Undo from inside the cell being typed into ends its typing first.
    grid.press(Qt::Key_Z, Qt::ControlModifier);
    // Only the LMSW typing is gone; had the two cells been joined into one step, the 5C would be
    // gone too.
    QVERIFY(grid.rig.controller.table() == withCell(grid.start, F::Rate, 1, "5C"));
    QCOMPARE(grid.cell(F::Lmsw, 1)->text(), QString::fromStdString(grid.start.cell(F::Lmsw, 1)));
    grid.press(Qt::Key_Z, Qt::ControlModifier);
    QVERIFY(grid.rig.controller.table() == grid.start);
    // New typing forgets what was undone.
    QTest::keyClicks(grid.cell(F::Lmsw, 1), "5E");
    grid.press(Qt::Key_Y, Qt::ControlModifier);
    // Both steps had been undone and could have been redone until the new typing began.
    QCOMPARE(grid.status(), QStringLiteral("Nothing to redo"));
}

void EditingTest::undoWaitsWhileATransferRuns() {
    Grid grid;
    QVERIFY(QTest::qWaitForWindowActive(&grid.form));
    AppController& controller = grid.rig.controller;
    // Stands in for typing and leaving the cell, straight on the controller. Leaving is what
    // closes the edit, so there is a finished step to undo.
    controller.editCell(F::Rate, 0, QStringLiteral("10"));
    controller.leaveCell(F::Rate, 0, true);
    const ChannelTable edited = withCell(grid.start, F::Rate, 0, "10");
    QVERIFY(controller.table() == edited);
    // The hold point is counted from what has been sent so far, so it falls inside the write that
    // follows and not in the traffic before it.
    grid.rig.hold->holdAt(static_cast<int>(grid.rig.sent().size()) + 10);
    QSignalSpy ended(&controller, &AppController::transferEnded);
    controller.requestWrite();
    // Undo is tried only once the write is known to be held midway; otherwise the transfer might
    // not have begun or might already be over.
    QTRY_VERIFY_WITH_TIMEOUT(grid.rig.hold->reached(), kModelBoundMs);
    controller.undo();
    QCOMPARE(controller.status(),
             QStringLiteral("Nothing can be undone while a transfer runs; undo once it has ended"));
    QVERIFY(controller.table() == edited);
    // Cancelled while still held, then released so that the transfer can come to its end. The wait
    // for transferEnded matters, as undo is refused until then.
    controller.cancelTransfer();
    grid.rig.hold->release();
    QTRY_COMPARE_WITH_TIMEOUT(ended.size(), 1, kModelBoundMs);
    controller.undo();
    // The refused undo did not use up the step: the edit is still there to be taken back.
    QVERIFY(controller.table() == grid.start);
}

void EditingTest::aBadValueIsFlaggedOnLeavingTheCell() {
    Grid grid;
    QVERIFY(QTest::qWaitForWindowActive(&grid.form));
    AppController& controller = grid.rig.controller;
    QLineEdit* rate = grid.cell(F::Rate, 2);
    grid.focus(F::Rate, 2);
    QTest::keyClicks(rate, "ZZ");
    QVERIFY(!controller.isFlagged(F::Rate, 2));  // not while typing
    grid.press(Qt::Key_Tab);
    QVERIFY(controller.isFlagged(F::Rate, 2));
    QCOMPARE(controller.flagReason(F::Rate, 2),
             QStringLiteral("CH2 Rate: \"ZZ\" is not two hex digits"));
    QCOMPARE(rate->palette().color(QPalette::Base), kRefused);
    QCOMPARE(controller.status(), controller.flagReason(F::Rate, 2));
    QVERIFY(rate->toolTip().contains(QStringLiteral("not two hex digits")));
    // Mended and left: the highlight goes.
    grid.focus(F::Rate, 2);
    // Lower-case hex digits are accepted too. The focus selected the old ZZ, so this replaces it.
    QTest::keyClicks(rate, "1f");
    grid.press(Qt::Key_Down);
    QVERIFY(!controller.isFlagged(F::Rate, 2));
    QVERIFY(rate->palette().color(QPalette::Base) != kRefused);
    // The reason shown in the status has to go together with the highlight.
    QCOMPARE(controller.status(), QString());

    // Cells only passed through are not judged, even blank ones.
    QTest::mouseClick(grid.form.findChild<QPushButton*>("cmdDataClear"), Qt::LeftButton);
    grid.focus(F::Position, 0);
    // Each blank cell lets the arrow through at once, so this passes three fields to the right and
    // then three channels down without typing anything.
    pressAll(grid, QStringLiteral("RRRDDD"));
    for (F f : kAllFields)
        for (int ch = 0; ch < kChannelCount; ++ch) QVERIFY(!controller.isFlagged(f, ch));
    // A pasted bad value is flagged at once, a blank one is not.
    QGuiApplication::clipboard()->setText(QStringLiteral("5\t \n"));
    grid.focus(F::Rate, 9);
    grid.press(Qt::Key_V, Qt::ControlModifier);
    // The single 5 is one hex digit short. The focus has not left the cell, so it is the paste
    // itself that brings on the check.
    QVERIFY(controller.isFlagged(F::Rate, 9));
    QVERIFY(!controller.isFlagged(F::Lmsw, 9));
}

// Supplies main() with the application object that the widgets need. The class is declared in a
// source file and not in a header, so its moc output has to be included after it.
QTEST_MAIN(EditingTest)
#include "EditingTest.moc"
