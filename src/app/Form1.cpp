#include "app/Form1.h"

#include <QAction>
#include <QClipboard>
#include <QCloseEvent>
#include <QDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QShortcut>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>
#include <optional>
#include <ranges>
#include <vector>

#include "app/AppController.h"
#include "app/ButtonPanel.h"
#include "app/ConnectionPanel.h"
#include "app/Controls.h"
#include "app/FileDrops.h"
#include "app/FilePanel.h"
#include "app/GridPanel.h"
#include "app/GuideDialog.h"
#include "app/Layout.h"
#include "app/SheetPrinting.h"
#include "app/SidePanel.h"
#include "app/TrafficWindow.h"
#include "app/WindowPlacement.h"

namespace qx84r {

using layout::toPixels;

int Form1::arrayNumber(ParameterField field) {
    return GridPanel::arrayNumber(field);
}

Form1::Form1(AppController* controller, QWidget* parent)
    : QWidget(parent), controller_(controller) {
    installFontSubstitutes();
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(tr(kAppTitle));
    setFont(controlFont());
    setAttribute(Qt::WA_QuitOnClose);
    new FileDrops(this);
    buildFrame();
    buildPanels();
    for (QPushButton* button : findChildren<QPushButton*>()) {
        button->setAutoDefault(false);
        button->setDefault(false);
    }
    wireTransfers();
    wireQuestions();
    wireKeys();
    wireGridExits();
    wireShowing();
    fitFixedTexts(canvas_, rules());
    connection_->updateLink();
    updateEnabled();
    grid_->styleCells();
    updateMarks();
    side_->updateGolden();
    buttons_->dataRead()->setFocus();
}

void Form1::buildFrame() {
    // Every control sits at its fixed place on a canvas of the designed size.
    // The window shows it whole where the screen has room; on a smaller
    // screen (or a large scale factor) the window shrinks and scrolls, so
    // that every control stays reachable.
    const QSize designed = toPixels(layout::kClient).size();
    canvas_ = new Canvas;
    canvas_->setObjectName(QStringLiteral("canvas"));
    canvas_->setFixedSize(designed);
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("scroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    // Not a stop of the Tab key: it only holds the canvas, and it scrolls to
    // whichever control takes the focus.
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setWidget(canvas_);
    auto* frame = new QVBoxLayout(this);
    frame->setContentsMargins(0, 0, 0, 0);
    frame->addWidget(scroll);
    // Where the screen is too low for the canvas, the vertical scroll bar
    // takes its width from the free width beside it rather than from the
    // canvas (and likewise the other way round), so that a screen that is
    // only too low shows no horizontal scroll bar.
    const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, scroll);
    const QSize room = roomOnScreen();
    QSize size = designed;
    if (size.height() > room.height()) size.rwidth() += bar;
    if (size.width() > room.width()) size.rheight() += bar;
    setMaximumSize(size);
    resize(size.boundedTo(room));
}

void Form1::buildPanels() {
    // Made in the window's reading order, which is also the Tab order.
    QLabel* heading = addLabel(canvas_, QStringLiteral("Label1"), tr("QX84R DATA RAED  WRITE"),
                               toPixels(layout::kHeading));
    heading->setFont(controlFont(12.0, true));
    QLabel* lineNote = addLabel(canvas_, QStringLiteral("Label2"),
                                tr("RS232C   9600 bps, Parity NON , Data 8Bit , Stop 1Bit  "),
                                toPixels(layout::kLineNote));
    lineNote->setFont(controlFont(10.2));
    grid_ = new GridPanel(controller_, canvas_);
    buttons_ = new ButtonPanel(controller_, canvas_);
    addLabel(canvas_, QStringLiteral("Label16"), tr("Data Save and Load as File"),
             toPixels(layout::kFilePanelHeading));
    filePanel_ = new FilePanel(canvas_);
    side_ = new SidePanel(controller_, filePanel_, canvas_);
    connection_ = new ConnectionPanel(controller_, canvas_);
}

void Form1::wireTransfers() {
    // The button that started a transfer takes the focus back when
    // controls turn off under it.
    connect(buttons_->dataRead(), &QPushButton::clicked, this,
            [this] { transferStarter_ = buttons_->dataRead(); });
    connect(buttons_->dataWrite(), &QPushButton::clicked, this,
            [this] { transferStarter_ = buttons_->dataWrite(); });
    connect(connection_->writeChanges(), &QPushButton::clicked, this, [this] {
        transferStarter_ = connection_->writeChanges();
        controller_->requestWriteChanges();
    });
    connect(connection_->verify(), &QPushButton::clicked, this, [this] {
        transferStarter_ = connection_->verify();
        controller_->requestVerify();
    });
    connect(connection_->traffic(), &QPushButton::clicked, this, &Form1::showTraffic);
    connect(connection_->print(), &QPushButton::clicked, this, &Form1::printSheet);
    connect(controller_, &AppController::closeReady, this, &QWidget::close, Qt::QueuedConnection);
}

void Form1::wireQuestions() {
    controller_->setConfirmer([this](const QString& question) {
        QMessageBox box(QMessageBox::Question, tr(kAppTitle), question,
                        QMessageBox::Ok | QMessageBox::Cancel, this);
        box.setObjectName(QStringLiteral("Question"));
        box.setDefaultButton(QMessageBox::Cancel);
        connect(controller_, &AppController::questionChanged, &box, &QMessageBox::setText);
        return box.exec() == QMessageBox::Ok;
    });
    controller_->setChooser([this](const QString& question, const QStringList& choices) {
        return choose(question, choices);
    });
}

int Form1::choose(const QString& question, const QStringList& choices) {
    QMessageBox box(QMessageBox::Question, tr(kAppTitle), question, QMessageBox::NoButton, this);
    box.setObjectName(QStringLiteral("Choice"));
    std::vector<QPushButton*> buttons;
    for (const QString& choice : choices)
        buttons.push_back(box.addButton(choice, QMessageBox::AcceptRole));
    // Cancel is the default and Escape's: nothing goes out unless chosen.
    QPushButton* cancel = box.addButton(QMessageBox::Cancel);
    box.setDefaultButton(cancel);
    box.setEscapeButton(cancel);
    box.exec();
    const auto chosen = std::ranges::find(buttons, box.clickedButton());
    return chosen == buttons.end() ? -1 : static_cast<int>(chosen - buttons.begin());
}

void Form1::wireShowing() {
    connect(controller_, &AppController::flagsChanged, grid_, &GridPanel::styleCells);
    connect(controller_, &AppController::markChanged, this, [this](int field, int channel) {
        if (field < 0 || field >= kFieldCount || channel < 0 || channel >= kChannelCount) return;
        grid_->styleCell(kAllFields[static_cast<size_t>(field)], channel);
        connection_->showSummary();
        updateEnabled();
    });
    connect(controller_, &AppController::marksChanged, this, &Form1::updateMarks);
    connect(controller_, &AppController::busyChanged, this, &Form1::updateEnabled);
    connect(controller_, &AppController::busyChanged, connection_, &ConnectionPanel::showSummary);
    connect(controller_, &AppController::linkStateChanged, connection_,
            &ConnectionPanel::updateLink);
    connect(controller_, &AppController::linkStateChanged, this, &Form1::updateEnabled);
}

// A key of the whole window; one key bound twice would be ambiguous and do nothing.
template <typename Action>
static void addShortcut(QWidget* window, const QList<QKeySequence>& keys, Action action) {
    auto* s = new QShortcut(window);
    s->setContext(Qt::WindowShortcut);
    QList<QKeySequence> distinct;
    for (const QKeySequence& k : keys)
        if (!k.isEmpty() && !distinct.contains(k)) distinct << k;
    s->setKeys(distinct);
    QObject::connect(s, &QShortcut::activated, window, action);
}

void Form1::wireKeys() {
    // Inside a cell, Undo and Redo reach the cell first, which passes them
    // on to the same place.
    addShortcut(this, QKeySequence::keyBindings(QKeySequence::Undo),
                [this] { controller_->undo(); });
    // Take the controller's value: into the cell that has the focus, or into
    // every marked cell.
    addShortcut(this, {kTakeKey}, [this] {
        // On one of several picked cells: into every picked cell that has one.
        const CellAt last = grid_->lastCell();
        if (grid_->picked().isMany() && grid_->picked().contains(last) &&
            focusWidget() == cellEdit(last.field, last.channel)) {
            controller_->takeControllerValues(grid_->takeablePicked());
            return;
        }
        if (const std::optional<CellAt> at = grid_->cellOf(focusWidget()))
            controller_->takeControllerValues({*at});
    });
    addShortcut(this, {kTakeAllKey}, [this] { controller_->takeControllerValues(); });
    addShortcut(this, redoKeys(), [this] { controller_->redo(); });
    addShortcut(this, {QKeySequence(Qt::CTRL | Qt::Key_P)}, [this] { printSheet(); });
    addShortcut(this, {QKeySequence(Qt::Key_F1)}, [this] { showGuide(); });
    // The window's own menu, on any free spot of it.
    canvas_->setContextMenuPolicy(Qt::ActionsContextMenu);
    auto* guideAction = new QAction(tr("Guide to the window"), canvas_);
    guideAction->setShortcut(QKeySequence(Qt::Key_F1));
    guideAction->setShortcutContext(Qt::WidgetShortcut);  // F1 itself is the window's
    connect(guideAction, &QAction::triggered, this, &Form1::showGuide);
    auto* aboutAction = new QAction(AboutDialog::title(), canvas_);
    connect(aboutAction, &QAction::triggered, this, &Form1::showAbout);
    canvas_->addActions({guideAction, aboutAction});
    addShortcut(this, {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C)},
                [this] { QGuiApplication::clipboard()->setText(controller_->copyTable()); });
}

void Form1::wireGridExits() {
    // Out of the grid without walking 176 cells, and back to the cell that
    // was left: Ctrl+Tab to the buttons after the grid, Ctrl+Shift+Tab to the
    // control before it in the Tab order.
    addShortcut(this, {QKeySequence(Qt::CTRL | Qt::Key_Tab)}, [this] {
        if (!grid_->cellOf(focusWidget())) {
            cellEdit(grid_->lastCell().field, grid_->lastCell().channel)
                ->setFocus(Qt::TabFocusReason);
            return;
        }
        const std::initializer_list<QWidget*> after = {buttons_->dataRead(), buttons_->dataWrite(),
                                                       buttons_->dataClear(), side_->save()};
        for (QWidget* w : after) {
            if (w->isEnabled()) {
                w->setFocus(Qt::TabFocusReason);
                return;
            }
        }
    });
    // Shift+Tab comes as Backtab, with or without Shift among the modifiers.
    addShortcut(this,
                {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab),
                 QKeySequence(Qt::CTRL | Qt::Key_Backtab),
                 QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Tab)},
                [this] { leaveGridBackwards(); });
}

void Form1::leaveGridBackwards() {
    if (!grid_->cellOf(focusWidget())) {
        cellEdit(grid_->lastCell().field, grid_->lastCell().channel)->setFocus(Qt::TabFocusReason);
        return;
    }
    const QWidget* first = grid_->firstCell();
    for (QWidget* w = first->previousInFocusChain(); w != first; w = w->previousInFocusChain()) {
        if (!grid_->cellOf(w) && (w->focusPolicy() & Qt::TabFocus) && w->isEnabled() &&
            w->isVisibleTo(this) && isAncestorOf(w)) {
            w->setFocus(Qt::BacktabFocusReason);
            return;
        }
    }
}

QLineEdit* Form1::cellEdit(ParameterField field, int channel) const {
    return grid_->cell(field, channel);
}

const CellSelection& Form1::pickedCells() const {
    return grid_->picked();
}

std::vector<CellAt> Form1::takeablePicked() const {
    return grid_->takeablePicked();
}

void Form1::updateEnabled() {
    ControlStates states = buttons_->states();
    for (const ControlStates& more : {side_->states(), connection_->states()})
        states.insert(states.end(), more.begin(), more.end());
    grid_->setReadOnly(controller_->isWriting());

    // A control that is disabled while it has the focus hands the focus on to
    // the next one in the tab order, a grid cell, where the next key press
    // would overwrite a value. So everything that turns on does so first; then
    // the focus moves somewhere harmless (the button that started the
    // transfer, or Data Read, or during a write the window itself, which
    // takes no keys); only then is anything turned off.
    for (const auto& [widget, on] : states)
        if (on) widget->setEnabled(true);
    if (QWidget* focused = focusWidget()) {
        bool losesFocus = false;
        for (const auto& [widget, on] : states)
            losesFocus =
                losesFocus || (!on && (focused == widget || widget->isAncestorOf(focused)));
        if (losesFocus) {
            QWidget* harmless = transferStarter_ && transferStarter_->isEnabled()
                                    ? transferStarter_
                                    : buttons_->dataRead();
            if (harmless->isEnabled())
                harmless->setFocus(Qt::OtherFocusReason);
            else
                setFocus(Qt::OtherFocusReason);
        }
    }
    for (const auto& [widget, on] : states)
        if (!on) widget->setEnabled(false);
}

void Form1::updateMarks() {
    grid_->styleCells();
    side_->update();
    connection_->showSummary();
    updateEnabled();
}

void Form1::openFile(const QString& path) {
    const QFileInfo file(path);
    const QString folder = file.absolutePath();
    if (QFileInfo(folder).isDir()) filePanel_->setDirectory(folder);
    filePanel_->fileNameBox()->setText(file.fileName());
    controller_->load(folder, file.fileName());
}

void Form1::fileDropped(const QString& path) {
    if (controller_->isWriting()) return;
    const QString edits = controller_->unsavedEdits();
    if (!edits.isEmpty()) {
        if (!askToLoseEdits(QStringLiteral("DropOverEdits"),
                            tr("The grid holds edits that were neither written to the controller "
                               "nor saved (%1). Load %2 in their place?")
                                .arg(edits, QFileInfo(path).fileName()),
                            tr("&Load and lose them")))
            return;
    }
    openFile(path);
}

void Form1::printSheet() {
    // A sheet shows a grid at rest: not one a read or a write is changing.
    if (controller_->isBusy()) return;
    SheetPrinting::print(controller_, this, printChooser_);
}

void Form1::showTraffic() {
    const bool first = !trafficWindow_;
    if (first) trafficWindow_ = new TrafficWindow(controller_->traffic()->model(), this);
    if (first) {
        // Beside the main window, so that little of either is hidden and
        // nothing of the side panel; never past the screen's edges (nor its
        // task bar): a window taller or wider than the room is made to fit.
        if (const QScreen* where = screen()) {
            const QRect frame = frameGeometry();
            // The frame the window manager adds, as the main window has it.
            const QSize decoration = frame.size() - size();
            const QRect placed = besideWindow(
                frame, sidePanelOnScreen(), trafficWindow_->size() + decoration,
                trafficWindow_->minimumSizeHint() + decoration, where->availableGeometry());
            trafficWindow_->resize(placed.size() - decoration);
            trafficWindow_->move(placed.topLeft());
        }
    }
    trafficWindow_->show();
    trafficWindow_->raise();
    trafficWindow_->activateWindow();
}

QRect Form1::sidePanelOnScreen() const {
    const QRect side = toPixels(layout::kConnectionArea).united(toPixels(layout::kFilePanelBox));
    const QWidget* view = canvas_->parentWidget();  // the scroll area's viewport
    const QRect shown = QRect(canvas_->mapToGlobal(side.topLeft()), side.size())
                            .intersected(QRect(view->mapToGlobal(QPoint(0, 0)), view->size()));
    if (!shown.isEmpty()) return shown;
    // Scrolled out of sight: nothing to keep clear but the window's right edge.
    const QRect frame = frameGeometry();
    return {frame.right() + 1, frame.top(), 0, frame.height()};
}

std::vector<QRect> Form1::rules() {
    std::vector<QRect> taken;
    const int rule = layout::toPixels(layout::kRuleWidthTwips);
    for (const layout::Twips& box : {layout::kGridBox, layout::kFilePanelBox}) {
        const QRect r = toPixels(box);
        taken.emplace_back(r.left() - rule / 2, r.top(), rule, r.height());
        taken.emplace_back(r.right() - rule / 2, r.top(), rule, r.height());
        taken.emplace_back(r.left(), r.top() - rule / 2, r.width(), rule);
        taken.emplace_back(r.left(), r.bottom() - rule / 2, r.width(), rule);
    }
    return taken;
}

void Form1::Canvas::paintEvent(QPaintEvent* event) {
    QWidget::paintEvent(event);
    QPainter painter(this);
    const int width = layout::toPixels(layout::kRuleWidthTwips);
    painter.setPen(QPen(palette().color(QPalette::ToolTipText), width, Qt::SolidLine, Qt::SquareCap,
                        Qt::MiterJoin));
    painter.setBrush(Qt::NoBrush);
    for (const layout::Twips& box : {layout::kGridBox, layout::kFilePanelBox}) {
        // The rule is centred on the box's edge, as a drawn line would be.
        const QRect r = toPixels(box);
        painter.drawRect(r.adjusted(0, 0, -1, -1));
    }
}

QSize Form1::roomOnScreen() const {
    const QScreen* where = screen();
    if (!where) return toPixels(layout::kClient).size();
    // Leave room for the window manager's frame and title bar.
    return where->availableGeometry().size() - QSize(16, 48);
}

void Form1::endOnRequest(const QString& name) {
    if (endedBy_.isEmpty()) {
        endedBy_ = name;
        controller_->stopOnRequest(name);
    }
    // Nobody may be there to answer a question that is open: it is
    // cancelled (a choice, a close's question, "End of Program"), so that
    // nothing goes out unasked and the program does not wait on it.
    for (QDialog* dialog : findChildren<QDialog*>())
        if (dialog->isVisible() && dialog->isModal()) dialog->reject();
    close();
}

bool Form1::confirmEnd() {
    const QString edits = controller_->unsavedEdits();
    if (edits.isEmpty()) {
        // The close cannot be refused: however the box is dismissed, the program ends.
        QMessageBox box(QMessageBox::NoIcon, tr(kAppTitle), tr("End of Program"), QMessageBox::Ok,
                        this);
        box.setObjectName(QStringLiteral("EndOfProgram"));
        box.exec();
        return true;
    }
    return askToLoseEdits(QStringLiteral("UnsavedEdits"),
                          tr("End of Program\n\nThe grid holds edits that were neither written to "
                             "the controller nor saved (%1). They are lost when the program ends.")
                              .arg(edits),
                          tr("&End and lose them"));
}

bool Form1::askToLoseEdits(const QString& name, const QString& question, const QString& goOn) {
    // Edits that were neither written nor saved are not lost unasked:
    // Cancel (and Escape) go back to the window.
    QMessageBox box(QMessageBox::Warning, tr(kAppTitle), question, QMessageBox::NoButton, this);
    box.setObjectName(name);
    QPushButton* ahead = box.addButton(goOn, QMessageBox::DestructiveRole);
    QPushButton* back = box.addButton(QMessageBox::Cancel);
    box.setDefaultButton(back);
    box.setEscapeButton(back);
    box.exec();
    return box.clickedButton() == ahead;
}

void Form1::closeEvent(QCloseEvent* event) {
    // A running write is never cut short: the window closes once it has ended
    // (AppController::closeReady), with its progress shown until then.
    if (!closing_ && controller_->deferClose()) {
        event->ignore();
        return;
    }
    if (!closing_) {
        // Nobody may be there to answer after a signal; one that comes
        // while the question is open ends the program as well.
        if (endedBy_.isEmpty() && !confirmEnd() && endedBy_.isEmpty()) {
            event->ignore();
            return;
        }
        closing_ = true;
        controller_->shutDown();
        if (trafficWindow_) trafficWindow_->close();
    }
    event->accept();
}

}  // namespace qx84r
