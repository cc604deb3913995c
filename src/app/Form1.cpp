#include "app/Form1.h"

#include <QAbstractItemView>
#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGroupBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QShortcut>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTime>
#include <QVBoxLayout>
#include <algorithm>
#include <functional>
#include <optional>
#include <ranges>
#include <utility>
#include <vector>

#include "app/AppController.h"
#include "app/FileDrops.h"
#include "app/FilePanel.h"
#include "app/Layout.h"
#include "app/NamedComboBox.h"
#include "app/SheetPrinting.h"
#include "app/TrafficWindow.h"
#include "io/QtText.h"

namespace qx84r {

namespace {
using layout::toPixels;

const QString kControlFont = QStringLiteral("ＭＳ Ｐゴシック");
constexpr qreal kControlPoints = 9.0;
constexpr qreal kStatusPoints = 10.8;

QFont controlFont(qreal points = kControlPoints, bool bold = false) {
    QFont font;
    font.setFamilies(Form1::fontFamilies());
    font.setPointSizeF(points);
    font.setBold(bold);
    return font;
}

// The smallest size a fixed text is shrunk to before it is cut.
constexpr qreal kSmallestPoints = 7.0;

// A button's text as it shows: without the "&" that marks its shortcut key.
QString shownText(const QString& text) {
    QString out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == QLatin1Char('&') && i + 1 < text.size()) ++i;
        out += text[i];
    }
    return out;
}

// The room a button gives its text.
int textRoom(const QAbstractButton* button) {
    QStyleOptionButton option;
    option.initFrom(button);
    option.text = button->text();
    const bool radio = qobject_cast<const QRadioButton*>(button) != nullptr;
    QRect room = button->style()->subElementRect(
        radio ? QStyle::SE_RadioButtonContents : QStyle::SE_PushButtonContents, &option, button);
    return room.width();
}

// A push button whose `source` text (English, untranslated) has a mnemonic:
// Alt and the letter after its "&" press it. A translation without one (the
// Japanese, whose "(&R)" would not fit the button) keeps the English letter
// as a key of its own, so that the keys are the same in every language.
QPushButton* mnemonicButton(const char* source, QWidget* parent) {
    auto* button = new QPushButton(Form1::tr(source), parent);
    if (QKeySequence::mnemonic(button->text()).isEmpty()) {
        auto* key = new QShortcut(QKeySequence::mnemonic(QString::fromUtf8(source)), button);
        QObject::connect(key, &QShortcut::activated, button, [button] {
            if (button->isEnabled()) button->animateClick();
        });
    }
    return button;
}

// Redo: the platform's keys, and Ctrl+Shift+Z and Ctrl+Y on every platform.
// Take the controller's value, into one cell or into every marked one.
const QKeySequence kTakeKey(Qt::CTRL | Qt::Key_R);
const QKeySequence kTakeAllKey(Qt::CTRL | Qt::SHIFT | Qt::Key_R);

QList<QKeySequence> redoKeys() {
    return QKeySequence::keyBindings(QKeySequence::Redo) +
           QList<QKeySequence>{QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z),
                               QKeySequence(Qt::CTRL | Qt::Key_Y)};
}

bool isRedoKey(const QKeyEvent* event) {
    const QKeySequence pressed(QKeyCombination(event->modifiers() & ~Qt::KeypadModifier,
                                               static_cast<Qt::Key>(event->key())));
    return redoKeys().contains(pressed);
}

// A grid cell, edited like a spreadsheet's. It selects its whole text when
// it gets the focus, also by a click, so that what is typed replaces the
// text (a cleared cell's single space included) instead of landing beside
// it; a drag that selects part of the text keeps that selection.
//
// Keys: the arrows leave the cell when the cursor is at the text's edge (Left
// at the start, Right at the end, a whole selection counting as both; Up
// and Down always), Enter goes down and Shift+Enter up, Escape puts back the
// text the cell had when it got the focus. Undo and redo are the window's,
// not the cell's own; Copy without a selection copies the whole cell; a
// pasted block of cells goes to the window.
class CellEdit : public QLineEdit {
public:
    struct Hooks {
        std::function<void(int downBy, int rightBy)> move;
        std::function<void(const QString& text)> edited;  // as textEdited
        std::function<void(bool edited)> left;            // the cell lost the focus
        std::function<std::optional<QString>(const QString& text)> paste;
        std::function<void()> undo;
        std::function<void()> redo;
        std::function<void(Qt::FocusReason reason)> focused;
        std::function<void(QMenu* menu)> extendMenu;
        // A mouse button went down on the cell (before it takes the focus).
        std::function<void(Qt::MouseButton, Qt::KeyboardModifiers)> pressed;
        // Shift with an arrow key: the picked block grows by rows and columns.
        std::function<void(int downBy, int rightBy)> extend;
    };
    CellEdit(QWidget* parent, Hooks hooks) : QLineEdit(parent), hooks_(std::move(hooks)) {
        connect(this, &QLineEdit::textEdited, this, [this](const QString& text) {
            if (hooks_.edited) hooks_.edited(text);
        });
    }

protected:
    void focusInEvent(QFocusEvent* event) override {
        QLineEdit::focusInEvent(event);
        if (!focusOnlyVisited(event)) atFocus_ = text();
        selectAll();
        selectOnRelease_ = event->reason() == Qt::MouseFocusReason;
        if (hooks_.focused) hooks_.focused(event->reason());
    }
    void focusOutEvent(QFocusEvent* event) override {
        QLineEdit::focusOutEvent(event);
        if (focusOnlyVisited(event)) return;
        if (hooks_.left) hooks_.left(text() != atFocus_);
        atFocus_ = text();
    }
    void mousePressEvent(QMouseEvent* event) override {
        if (hooks_.pressed) hooks_.pressed(event->button(), event->modifiers());
        QLineEdit::mousePressEvent(event);
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        QLineEdit::mouseReleaseEvent(event);
        if (selectOnRelease_ && !hasSelectedText()) selectAll();
        selectOnRelease_ = false;
    }
    void keyPressEvent(QKeyEvent* event) override {
        const auto mods = event->modifiers() & ~Qt::KeypadModifier;
        const bool whole = hasSelectedText() && selectedText() == text();
        const bool atStart = whole || (!hasSelectedText() && cursorPosition() == 0);
        const bool atEnd = whole || (!hasSelectedText() && cursorPosition() == text().size());
        if (event->matches(QKeySequence::Undo)) {
            hooks_.undo();
        } else if (isRedoKey(event)) {
            hooks_.redo();
        } else if (event->matches(QKeySequence::Copy) && !hasSelectedText()) {
            QGuiApplication::clipboard()->setText(text());
        } else if (event->matches(QKeySequence::Paste)) {
            if (isReadOnly()) return;
            if (const std::optional<QString> one =
                    hooks_.paste(QGuiApplication::clipboard()->text())) {
                insert(*one);
            }
        } else if (event->key() == Qt::Key_Escape && mods == Qt::NoModifier) {
            if (text() != atFocus_ && !isReadOnly()) {
                setText(atFocus_);
                hooks_.edited(atFocus_);
            }
            selectAll();
        } else if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
                   (mods == Qt::NoModifier || mods == Qt::ShiftModifier)) {
            hooks_.move(mods == Qt::ShiftModifier ? -1 : 1, 0);
        } else if (event->key() == Qt::Key_Up && mods == Qt::NoModifier) {
            hooks_.move(-1, 0);
        } else if (event->key() == Qt::Key_Down && mods == Qt::NoModifier) {
            hooks_.move(1, 0);
        } else if (mods == Qt::ShiftModifier && hooks_.extend &&
                   (event->key() == Qt::Key_Up || event->key() == Qt::Key_Down ||
                    (whole && (event->key() == Qt::Key_Left || event->key() == Qt::Key_Right)))) {
            const int key = event->key();
            hooks_.extend(key == Qt::Key_Down ? 1
                          : key == Qt::Key_Up ? -1
                                              : 0,
                          key == Qt::Key_Right  ? 1
                          : key == Qt::Key_Left ? -1
                                                : 0);
        } else if (event->key() == Qt::Key_Left && mods == Qt::NoModifier && atStart) {
            hooks_.move(0, -1);
        } else if (event->key() == Qt::Key_Right && mods == Qt::NoModifier && atEnd) {
            hooks_.move(0, 1);
        } else {
            QLineEdit::keyPressEvent(event);
        }
    }

    void contextMenuEvent(QContextMenuEvent* event) override {
        const std::unique_ptr<QMenu> menu(createStandardContextMenu());
        if (hooks_.extendMenu) hooks_.extendMenu(menu.get());
        menu->exec(event->globalPos());
    }

    void paintEvent(QPaintEvent* event) override {
        QLineEdit::paintEvent(event);
        // One of several picked cells: the highlight's colour laid over it.
        if (property(kPickedProperty).toBool()) {
            QPainter picked(this);
            QColor tint = palette().color(QPalette::Highlight);
            tint.setAlpha(70);
            picked.fillRect(rect(), tint);
        }
        // A cell that differs from the file compared: a filled corner at the
        // top right, orange, apart from the borders below.
        if (property(kComparedProperty).toBool()) {
            QPainter corner(this);
            corner.setRenderHint(QPainter::Antialiasing);
            corner.setPen(Qt::NoPen);
            corner.setBrush(QColor(230, 110, 0));
            const int side = std::max(5, height() / 3);
            const QPoint top = rect().topRight() + QPoint(1, 0);
            corner.drawPolygon(QPolygon({top, top - QPoint(side, 0), top + QPoint(0, side)}));
        }
        // A marked cell: a border drawn over the frame, inside the cell's
        // own rectangle, so that the text keeps all of its room. A cell
        // whose value on the controller is not known: a dashed one, in the
        // text's colour, so that it shows on a light and a dark theme alike.
        const bool marked = property(kMarkedProperty).toBool();
        if (!marked && !property(kUnknownProperty).toBool()) return;
        QPainter painter(this);
        const QColor edge = palette().color(QPalette::Text);
        const int width =
            std::clamp(style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, this), 1, 2);
        QPen pen(edge);
        if (!marked) {
            pen.setDashPattern({2.0, 2.0});
            pen.setCapStyle(Qt::FlatCap);
        }
        for (int i = 0; i < width; ++i) {
            painter.setPen(pen);
            painter.drawRect(rect().adjusted(i, i, -1 - i, -1 - i));
        }
    }

private:
    // Focus that only went to a menu, a question or another window and comes
    // back here: the cell is not left.
    static bool focusOnlyVisited(const QFocusEvent* event) {
        return event->reason() == Qt::PopupFocusReason ||
               event->reason() == Qt::ActiveWindowFocusReason;
    }

    Hooks hooks_;
    QString atFocus_;  // the text when the cell got the focus
    bool selectOnRelease_ = false;
};

// An editable port chooser that lists the controller's ports anew each time it opens.
class PortChooser : public NamedComboBox {
public:
    PortChooser(const AppController* controller, QWidget* parent)
        : NamedComboBox(parent), controller_(controller) {}
    void refresh() {
        const QString typed = currentText();
        clear();
        for (const PortChoice& port : controller_->availablePorts()) {
            addItem(port.label());
            QString tip = port.description;
            if (!port.device.isEmpty())
                tip += (tip.isEmpty() ? QString() : QStringLiteral("\n")) +
                       Form1::tr(
                           "Connects as %1, the name that stays the same after a "
                           "re-plug")
                           .arg(port.name);
            if (!tip.isEmpty()) setItemData(count() - 1, tip, Qt::ToolTipRole);
        }
        setEditText(typed);
    }
    void showPopup() override {
        refresh();
        // The list as wide as its longest entry: none cut short.
        view()->setMinimumWidth(view()->sizeHintForColumn(0) + 2 * view()->frameWidth() +
                                style()->pixelMetric(QStyle::PM_ScrollBarExtent));
        QComboBox::showPopup();
    }
    // A text chosen or set that is longer than the box shows its beginning
    // (the controller's name, the URL's scheme); a typed one stays as typed.
    void showBeginning() {
        if (lineEdit() != nullptr) lineEdit()->setCursorPosition(0);
    }

private:
    const AppController* controller_;
};
}  // namespace

// --- StatusLine ---

StatusLine::StatusLine(QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setFont(controlFont(kStatusPoints));
}

void StatusLine::setStatus(const QString& text) {
    full_ = text;
    QLabel::setText(text);
    setToolTip(text);
    setAccessibleDescription(text);
    fit();
}

void StatusLine::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    fit();
}

void StatusLine::fit() {
    // The one size always; a text too long for the box is cut visibly
    // (the message list beside the grid has it whole, as does the tool tip).
    const QString shown = fitWrapped(full_, *this);
    if (text() != shown) QLabel::setText(shown);
}

QString fitWrapped(const QString& full, const QLabel& label) {
    const QRect box = label.contentsRect();
    const QFontMetrics metrics(label.font());
    auto fits = [&](const QString& text) {
        const QRect needed = metrics.boundingRect(QRect(0, 0, box.width(), 100000),
                                                  Qt::TextWordWrap | Qt::AlignLeft, text);
        return needed.height() <= box.height() && needed.width() <= box.width();
    };
    if (fits(full)) return full;
    const QString ellipsis(QChar(0x2026));
    qsizetype low = 0, high = full.size();
    while (low < high) {
        const qsizetype mid = (low + high + 1) / 2;
        if (fits(full.left(mid).trimmed() + ellipsis))
            low = mid;
        else
            high = mid - 1;
    }
    return full.left(low).trimmed() + ellipsis;
}

// --- Form1 ---

QStringList Form1::fontFamilies() {
    QStringList wanted{kControlFont};
#ifdef _WIN32
    // A Windows without the Japanese font: its Japanese UI fonts, then the
    // system's own UI font, which every Windows since Vista has.
    wanted << QStringLiteral("Meiryo UI") << QStringLiteral("Yu Gothic UI")
           << QStringLiteral("Segoe UI")
           // Wine without fonts of its own offers the system's: those of Linux.
           << QStringLiteral("IPAPGothic") << QStringLiteral("DejaVu Sans");
#else
    wanted << QStringLiteral("IPAPGothic") << QStringLiteral("Sans Serif");
#endif
    // Only families the system has: asked for one it lacks, Windows' own
    // font engine may hand the line edits a font that draws no text at all
    // (empty cells after a read). The system's UI font closes the list.
    QStringList families;
    for (const QString& family : wanted) {
        // Listed is not enough: a family that the system only maps onto
        // another font (Wine does so for the Japanese names) does not match
        // exactly, or cannot draw a digit.
        const QFont font(family);
        if (QFontDatabase::hasFamily(family) && QFontInfo(font).exactMatch() &&
            QFontMetrics(font).inFont(QLatin1Char('0')))
            families << family;
    }
    const QString system = QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
    if (!families.contains(system)) families << system;
    return families;
}

void Form1::installFontSubstitutes() {
    // For a font asked for by the design's name alone.
    QStringList others = fontFamilies();
    others.removeAll(kControlFont);
    QFont::insertSubstitutions(kControlFont, others);
}

int Form1::arrayNumber(ParameterField field) {
    constexpr std::array<int, kFieldCount> kNumbers = {1, 2, 3, 5, 7, 9, 10, 11, 12, 13, 14};
    return kNumbers[static_cast<size_t>(fieldIndex(field))];
}

Form1::Form1(AppController* controller, QWidget* parent)
    : QWidget(parent), controller_(controller) {
    installFontSubstitutes();
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(tr(kAppTitle));
    setFont(controlFont());
    setAttribute(Qt::WA_QuitOnClose);
    new FileDrops(this);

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

    QLabel* heading = addLabel(QStringLiteral("Label1"), tr("QX84R DATA RAED  WRITE"),
                               toPixels(layout::kHeading));
    heading->setFont(controlFont(12.0, true));
    QLabel* lineNote = addLabel(QStringLiteral("Label2"),
                                tr("RS232C   9600 bps, Parity NON , Data 8Bit , Stop 1Bit  "),
                                toPixels(layout::kLineNote));
    lineNote->setFont(controlFont(10.2));

    buildGrid();
    buildButtons();

    addLabel(QStringLiteral("Label14"),
             tr("Speed write data is accepted by both unit. ( Code and PPS ) "),
             toPixels(layout::kFirstNote));
    addLabel(QStringLiteral("Label15"),
             tr("But speed read data by code is't correct only written by PPS unit."),
             toPixels(layout::kSecondNote));
    addLabel(QStringLiteral("Label16"), tr("Data Save and Load as File"),
             toPixels(layout::kFilePanelHeading));

    filePanel_ = new FilePanel(canvas_);

    // The buttons' texts with the mnemonic's "&" (Alt and the letter); Qt
    // underlines the letter and shows the rest of the text as it stands.
    saveButton_ = mnemonicButton(QT_TRANSLATE_NOOP("qx84r::Form1", "&Save"), canvas_);
    saveButton_->setObjectName(QStringLiteral("cmdWrite"));
    saveButton_->setGeometry(toPixels(layout::kSave));
    loadButton_ = mnemonicButton(QT_TRANSLATE_NOOP("qx84r::Form1", "&Load"), canvas_);
    loadButton_->setObjectName(QStringLiteral("cmdRead"));
    loadButton_->setGeometry(toPixels(layout::kLoad));
    compareButton_ = mnemonicButton(QT_TRANSLATE_NOOP("qx84r::Form1", "Co&mpare"), canvas_);
    compareButton_->setObjectName(QStringLiteral("cmdCompare"));
    compareButton_->setToolTip(
        tr("Hold the file chosen in the list against the grid without loading it"));
    compareButton_->setGeometry(toPixels(layout::kCompare));
    compareSummary_ = addLabel(QStringLiteral("lblCompare"), {}, toPixels(layout::kCompareSummary));
    compareSummary_->setAccessibleName(tr("Compare"));
    compareSummary_->setWordWrap(true);
    takeFileValuesButton_ = addButton(
        QStringLiteral("cmdTakeFileValues"), tr("Take the file's values"),
        toPixels(layout::kTakeFileValues),
        tr("Every cell that differs from the file compared takes its value, as one step"));
    endCompareButton_ = addButton(QStringLiteral("cmdEndCompare"), tr("End Compare"),
                                  toPixels(layout::kEndCompare));
    gridOrigin_ = addLabel(QStringLiteral("lblGridOrigin"), {}, toPixels(layout::kGridOrigin));
    gridOrigin_->setAccessibleName(tr("Grid"));
    gridOrigin_->setFont(controlFont(8.0));
    gridOrigin_->setWordWrap(true);
    goldenStatement_ =
        addLabel(QStringLiteral("lblGolden"), {}, toPixels(layout::kGoldenStatement));
    goldenStatement_->setAccessibleName(tr("Golden file"));
    compareGoldenButton_ =
        mnemonicButton(QT_TRANSLATE_NOOP("qx84r::Form1", "Compare with &golden"), canvas_);
    compareGoldenButton_->setObjectName(QStringLiteral("cmdCompareGolden"));
    compareGoldenButton_->setGeometry(toPixels(layout::kCompareGolden));
    compareGoldenButton_->setToolTip(
        tr("Hold the controller's golden file against the grid without loading it"));

    buildConnectionPanel();

    for (QPushButton* button : findChildren<QPushButton*>()) {
        button->setAutoDefault(false);
        button->setDefault(false);
    }

    // Asking.
    connect(dataReadButton_, &QPushButton::clicked, controller_, &AppController::requestRead);
    connect(dataWriteButton_, &QPushButton::clicked, controller_, &AppController::requestWrite);
    connect(dataClearButton_, &QPushButton::clicked, controller_, &AppController::clearTable);
    connect(saveButton_, &QPushButton::clicked, this, [this] {
        if (filePanel_->openTypedFolder()) return;  // a folder's path: Save opens it
        controller_->save(filePanel_->directory(), filePanel_->fileNameText());
    });
    connect(loadButton_, &QPushButton::clicked, this,
            [this] { controller_->load(filePanel_->directory(), filePanel_->selectedFileName()); });
    connect(compareButton_, &QPushButton::clicked, this, [this] {
        controller_->compare(filePanel_->directory(), filePanel_->selectedFileName());
    });
    connect(compareGoldenButton_, &QPushButton::clicked, controller_,
            &AppController::compareWithGolden);
    connect(controller_, &AppController::goldenChanged, this, &Form1::updateGolden);
    connect(takeFileValuesButton_, &QPushButton::clicked, controller_,
            [this] { controller_->takeComparedValues(); });
    connect(endCompareButton_, &QPushButton::clicked, controller_, &AppController::endCompare);
    connect(controller_, &AppController::comparisonChanged, this, &Form1::updateCompare);
    connect(controller_, &AppController::gridOriginChanged, this, &Form1::updateOrigin);
    connect(controller_, &AppController::cellChanged, this, &Form1::updateOrigin);
    connect(controller_, &AppController::speedUnitChanged, this, &Form1::updateOrigin);
    connect(codeOption_, &QRadioButton::toggled, this, [this](bool on) {
        if (on) controller_->setSpeedUnit(SpeedUnit::Code);
    });
    connect(ppsOption_, &QRadioButton::toggled, this, [this](bool on) {
        if (on) controller_->setSpeedUnit(SpeedUnit::Pps);
    });
    connect(connectButton_, &QPushButton::clicked, this,
            [this] { controller_->connectPort(portChooser_->currentText()); });
    connect(portChooser_->lineEdit(), &QLineEdit::returnPressed, this, [this] {
        if (connectButton_->isEnabled()) controller_->connectPort(portChooser_->currentText());
    });
    connect(portChooser_, &QComboBox::editTextChanged, this, &Form1::describeLink);
    connect(cancelButton_, &QPushButton::clicked, controller_, &AppController::cancelTransfer);
    connect(trafficButton_, &QPushButton::clicked, this, &Form1::showTraffic);
    connect(printButton_, &QPushButton::clicked, this, &Form1::printSheet);
    connect(dataReadButton_, &QPushButton::clicked, this,
            [this] { transferStarter_ = dataReadButton_; });
    connect(dataWriteButton_, &QPushButton::clicked, this,
            [this] { transferStarter_ = dataWriteButton_; });
    connect(writeChangesButton_, &QPushButton::clicked, this, [this] {
        transferStarter_ = writeChangesButton_;
        controller_->requestWriteChanges();
    });
    connect(verifyButton_, &QPushButton::clicked, this, [this] {
        transferStarter_ = verifyButton_;
        controller_->requestVerify();
    });
    controller_->setConfirmer([this](const QString& question) {
        QMessageBox box(QMessageBox::Question, tr(kAppTitle), question,
                        QMessageBox::Ok | QMessageBox::Cancel, this);
        box.setObjectName(QStringLiteral("Question"));
        box.setDefaultButton(QMessageBox::Cancel);
        connect(controller_, &AppController::questionChanged, &box, &QMessageBox::setText);
        return box.exec() == QMessageBox::Ok;
    });
    controller_->setChooser([this](const QString& question, const QStringList& choices) {
        QMessageBox box(QMessageBox::Question, tr(kAppTitle), question, QMessageBox::NoButton,
                        this);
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
    });
    connect(readBackBox_, &QCheckBox::toggled, controller_, &AppController::setReadBackAfterWrite);
    connect(controller_, &AppController::readBackAfterWriteChanged, readBackBox_,
            &QCheckBox::setChecked);
    connect(controller_, &AppController::closeReady, this, &QWidget::close, Qt::QueuedConnection);

    // Keys of the whole window. Inside a cell, Undo and Redo reach the cell
    // first, which passes them on to the same place.
    auto shortcut = [this](QList<QKeySequence> keys, auto action) {
        auto* s = new QShortcut(this);
        s->setContext(Qt::WindowShortcut);
        // One key bound twice would be ambiguous and do nothing.
        QList<QKeySequence> distinct;
        for (const QKeySequence& k : keys)
            if (!k.isEmpty() && !distinct.contains(k)) distinct << k;
        s->setKeys(distinct);
        connect(s, &QShortcut::activated, this, action);
    };
    shortcut(QKeySequence::keyBindings(QKeySequence::Undo), [this] { controller_->undo(); });
    // Take the controller's value: into the cell that has the focus, or into
    // every marked cell.
    shortcut({kTakeKey}, [this] {
        const QWidget* focused = focusWidget();
        if (picked_.isMany() && picked_.contains(lastCell_) &&
            focused == cellEdit(lastCell_.field, lastCell_.channel)) {
            controller_->takeControllerValues(takeablePicked());
            return;
        }
        for (ParameterField f : kAllFields)
            for (int ch = 0; ch < kChannelCount; ++ch)
                if (cellEdit(f, ch) == focused) controller_->takeControllerValues({{f, ch}});
    });
    shortcut({kTakeAllKey}, [this] { controller_->takeControllerValues(); });
    shortcut(redoKeys(), [this] { controller_->redo(); });
    shortcut({QKeySequence(Qt::CTRL | Qt::Key_P)}, [this] { printSheet(); });
    shortcut({QKeySequence(Qt::Key_F1)}, [this] { showGuide(); });
    // The window's own menu, on any free spot of it.
    canvas_->setContextMenuPolicy(Qt::ActionsContextMenu);
    auto* guideAction = new QAction(tr("Guide to the window"), canvas_);
    guideAction->setShortcut(QKeySequence(Qt::Key_F1));
    guideAction->setShortcutContext(Qt::WidgetShortcut);  // F1 itself is the window's
    connect(guideAction, &QAction::triggered, this, &Form1::showGuide);
    auto* aboutAction = new QAction(tr("About qx84r"), canvas_);
    connect(aboutAction, &QAction::triggered, this, &Form1::showAbout);
    canvas_->addActions({guideAction, aboutAction});
    shortcut({QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C)},
             [this] { QGuiApplication::clipboard()->setText(controller_->copyTable()); });
    // Out of the grid without walking 176 cells, and back to the cell that
    // was left: Ctrl+Tab to the buttons after the grid, Ctrl+Shift+Tab to the
    // control before it in the Tab order.
    auto inGrid = [this] {
        const QWidget* focused = focusWidget();
        return std::ranges::any_of(cells_ | std::views::join,
                                   [focused](const QLineEdit* cell) { return cell == focused; });
    };
    auto backToGrid = [this] {
        cellEdit(lastCell_.field, lastCell_.channel)->setFocus(Qt::TabFocusReason);
    };
    shortcut({QKeySequence(Qt::CTRL | Qt::Key_Tab)}, [this, inGrid, backToGrid] {
        if (!inGrid()) {
            backToGrid();
            return;
        }
        for (QWidget* w : {dataReadButton_, dataWriteButton_, dataClearButton_, saveButton_}) {
            if (w->isEnabled()) {
                w->setFocus(Qt::TabFocusReason);
                return;
            }
        }
    });
    // Shift+Tab comes as Backtab, with or without Shift among the modifiers.
    shortcut({QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab),
              QKeySequence(Qt::CTRL | Qt::Key_Backtab),
              QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Tab)},
             [this, inGrid, backToGrid] {
                 if (!inGrid()) {
                     backToGrid();
                     return;
                 }
                 const QWidget* first = cells_.front().front();
                 for (QWidget* w = first->previousInFocusChain(); w != first;
                      w = w->previousInFocusChain()) {
                     const bool cell = std::ranges::any_of(
                         cells_ | std::views::join, [w](const QLineEdit* c) { return c == w; });
                     if (!cell && (w->focusPolicy() & Qt::TabFocus) && w->isEnabled() &&
                         w->isVisibleTo(this) && isAncestorOf(w)) {
                         w->setFocus(Qt::BacktabFocusReason);
                         return;
                     }
                 }
             });

    // Showing.
    connect(controller_, &AppController::cellChanged, this,
            [this](int field, int channel, const QString& text) {
                if (field < 0 || field >= kFieldCount || channel < 0 || channel >= kChannelCount)
                    return;
                QLineEdit* edit = cells_[static_cast<size_t>(field)][static_cast<size_t>(channel)];
                if (edit->text() != text) {
                    edit->setText(text);
                    edit->setCursorPosition(0);  // a text too long for the cell shows its start
                }
            });
    connect(controller_, &AppController::speedUnitChanged, this, [this](SpeedUnit unit) {
        (unit == SpeedUnit::Code ? codeOption_ : ppsOption_)->setChecked(true);
    });
    connect(controller_, &AppController::statusChanged, statusLine_, &StatusLine::setStatus);
    connect(controller_, &AppController::messageLogged, this, &Form1::appendMessage);
    connect(controller_, &AppController::flagsChanged, this, &Form1::updateFlags);
    connect(controller_, &AppController::markChanged, this, [this](int field, int channel) {
        if (field < 0 || field >= kFieldCount || channel < 0 || channel >= kChannelCount) return;
        styleCell(kAllFields[static_cast<size_t>(field)], channel);
        showSummary();
        updateEnabled();
    });
    connect(controller_, &AppController::marksChanged, this, &Form1::updateMarks);
    connect(controller_, &AppController::busyChanged, this, &Form1::updateEnabled);
    connect(controller_, &AppController::busyChanged, this, &Form1::showSummary);
    connect(controller_, &AppController::linkStateChanged, this, &Form1::updateLink);
    connect(controller_, &AppController::linkStateChanged, this, &Form1::updateEnabled);
    connect(controller_, &AppController::progressChanged, this, [this](int done, int total) {
        progressBar_->setRange(0, total > 0 ? total : 1);
        progressBar_->setValue(done);
        progressBar_->setFormat(total > 0 ? QStringLiteral("%v / %m") : QString());
    });

    fitFixedTexts();

    // Start from what the controller holds.
    for (ParameterField f : kAllFields)
        for (int ch = 0; ch < kChannelCount; ++ch)
            cellEdit(f, ch)->setText(toQString(controller_->table().cell(f, ch)));
    (controller_->speedUnit() == SpeedUnit::Code ? codeOption_ : ppsOption_)->setChecked(true);
    statusLine_->setStatus(controller_->status());
    for (const QString& message : controller_->messages()) appendMessage(message);
    updateLink();
    updateEnabled();
    updateFlags();
    updateMarks();
    updateGolden();
    dataReadButton_->setFocus();
}

QPushButton* Form1::addButton(const QString& name, const QString& text, const QRect& place,
                              const QString& tip) {
    auto* button = new QPushButton(text, canvas_);
    button->setObjectName(name);
    if (!tip.isEmpty()) button->setToolTip(tip);
    button->setGeometry(place);
    return button;
}

QLabel* Form1::addLabel(const QString& name, const QString& text, const QRect& place,
                        Qt::Alignment alignment) {
    auto* label = new QLabel(text, canvas_);
    label->setObjectName(name);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(alignment);
    label->setGeometry(place);
    return label;
}

void Form1::fitFixedTexts() {
    // Everything a text may not grow into: the other controls and the rules.
    std::vector<QRect> taken;
    for (const QWidget* w : canvas_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        taken.push_back(w->geometry());
    const int rule = layout::toPixels(layout::kRuleWidthTwips);
    for (const layout::Twips& box : {layout::kGridBox, layout::kFilePanelBox}) {
        const QRect r = toPixels(box);
        taken.emplace_back(r.left() - rule / 2, r.top(), rule, r.height());
        taken.emplace_back(r.right() - rule / 2, r.top(), rule, r.height());
        taken.emplace_back(r.left(), r.top() - rule / 2, r.width(), rule);
        taken.emplace_back(r.left(), r.bottom() - rule / 2, r.width(), rule);
    }
    // How far `w` may grow to the right without covering anything that was
    // not under it already.
    auto widestFree = [&](const QWidget* w) {
        const QRect g = w->geometry();
        int right = canvas_->width() - 1;
        for (const QRect& r : taken) {
            if (r == g || r.intersects(g)) continue;
            if (r.bottom() < g.top() || r.top() > g.bottom() || r.left() <= g.right()) continue;
            right = std::min(right, r.left() - 1);
        }
        return right - g.left() + 1;
    };

    // Labels with a fixed text on one line: wider into the free space to the
    // right, else a smaller font, else cut with the whole text in a tool tip.
    for (QLabel* label : canvas_->findChildren<QLabel*>(Qt::FindDirectChildrenOnly)) {
        if (label->wordWrap() || label == statusLine_ || label == linkStateLabel_ ||
            label == changesSummary_ || label->text().isEmpty())
            continue;
        const QString text = label->text();
        auto needed = [&] {
            return label->fontMetrics().horizontalAdvance(text) +
                   (label->width() - label->contentsRect().width()) + 1;
        };
        if (needed() <= label->width()) continue;
        const int free = widestFree(label);
        QFont font = label->font();
        while (needed() > free && font.pointSizeF() - 0.5 >= kSmallestPoints) {
            font.setPointSizeF(font.pointSizeF() - 0.5);
            label->setFont(font);
        }
        label->resize(std::min(std::max(needed(), label->width()), std::max(free, label->width())),
                      label->height());
        if (needed() > label->width()) {
            label->setText(label->fontMetrics().elidedText(text, Qt::ElideRight,
                                                           label->contentsRect().width()));
            label->setToolTip(text);
        }
    }
    // Buttons keep their place and size: a smaller font, else cut with the
    // whole text in a tool tip.
    for (QAbstractButton* button : canvas_->findChildren<QAbstractButton*>()) {
        const QString text = shownText(button->text());
        auto fits = [&] {
            return button->fontMetrics().horizontalAdvance(text) <= textRoom(button);
        };
        QFont font = button->font();
        while (!fits() && font.pointSizeF() - 0.5 >= kSmallestPoints) {
            font.setPointSizeF(font.pointSizeF() - 0.5);
            button->setFont(font);
        }
        if (!fits()) {
            button->setToolTip(
                button->toolTip().isEmpty() ? text : text + QLatin1Char('\n') + button->toolTip());
            button->setText(
                button->fontMetrics().elidedText(button->text(), Qt::ElideRight, textRoom(button)));
        }
    }
}

void Form1::moveFrom(ParameterField field, int channel, int downBy, int rightBy) {
    const int to = channel + downBy;
    const int column = fieldIndex(field) + rightBy;
    if (to < 0 || to >= kChannelCount || column < 0 || column >= kFieldCount) return;
    cellEdit(kAllFields[static_cast<size_t>(column)], to)->setFocus(Qt::TabFocusReason);
}

QLineEdit* Form1::cellEdit(ParameterField field, int channel) const {
    return cells_.at(static_cast<size_t>(fieldIndex(field))).at(static_cast<size_t>(channel));
}

std::pair<int, int> Form1::textSpan(const QLabel* label) {
    const QRect room = label->contentsRect();
    const int width =
        label->fontMetrics()
            .boundingRect(QRect(0, 0, room.width(), 100000), Qt::TextWordWrap, label->text())
            .width();
    const int left = label->alignment() & Qt::AlignHCenter
                         ? label->x() + room.left() + (room.width() - width) / 2
                         : label->x() + room.left();
    return {left, left + width};
}

void Form1::buildGrid() {
    // Label3 .. Label13: "CH NO" and the column headers.
    int number = 3;
    auto addHeader = [this, &number](const QString& text, const layout::HeaderPlace& header) {
        QLabel* label = addLabel(QStringLiteral("Label%1").arg(number++), text,
                                 toPixels(header.place), header.alignment | Qt::AlignTop);
        label->setWordWrap(true);
        // A word wider than its box ("Backward" in a substitute font) would be cut;
        // widen the box instead, around its centre or to the right as it is aligned.
        const QRect place = label->geometry();
        const QRect wrapped = label->fontMetrics().boundingRect(QRect(0, 0, place.width(), 1000),
                                                                Qt::TextWordWrap, label->text());
        const int needed = wrapped.width() + 2;
        if (needed > place.width()) {
            const int extra = needed - place.width();
            const int left = header.alignment & Qt::AlignHCenter ? extra / 2 : 0;
            label->setGeometry(place.adjusted(-left, 0, extra - left, 0));
        }
        // A second line the box is too low for grows down towards the cells
        // ("CH NO" on two lines in a wider font).
        const int cellsTop = toPixels(layout::cell(ParameterField::Position, 0)).top();
        const int lines =
            label->fontMetrics()
                .boundingRect(QRect(0, 0, label->width(), 1000), Qt::TextWordWrap, label->text())
                .height();
        if (lines > label->height())
            label->resize(label->width(), std::min(lines, cellsTop - label->y()));
        return label;
    };
    addHeader(tr(layout::kChannelHeaderText), layout::kChannelHeader);
    std::vector<QLabel*> headers;
    for (ParameterField f : kAllFields)
        if (const auto place = layout::columnHeaderPlace(f))
            headers.push_back(addHeader(toQString(columnHeader(f)), *place));
    // A header widened to the right can reach the next one ("Rate" into
    // "LMSW" in a wider font): it moves left into the free room before it
    // instead, as far as that room goes.
    constexpr int kGap = 3;
    for (size_t i = 0; i + 1 < headers.size(); ++i) {
        const int overlap = textSpan(headers[i]).second + kGap - textSpan(headers[i + 1]).first;
        if (overlap <= 0) continue;
        const int room =
            i == 0 ? overlap
                   : textSpan(headers[i]).first - (textSpan(headers[i - 1]).second + kGap);
        headers[i]->move(headers[i]->x() - std::clamp(room, 0, overlap), headers[i]->y());
    }
    for (int ch = 0; ch < kChannelCount; ++ch) {
        QLabel* caption = addLabel(QStringLiteral("Label18_%1").arg(ch), toQString(rowCaption(ch)),
                                   toPixels(layout::rowCaption(ch)));
        caption->setFont(controlFont(10.8, true));
    }
    // Cells are created row by row, which is also their tab order.
    QWidget* previous = nullptr;
    for (int ch = 0; ch < kChannelCount; ++ch) {
        for (ParameterField f : kAllFields) {
            CellEdit::Hooks hooks;
            hooks.move = [this, f, ch](int downBy, int rightBy) {
                moveFrom(f, ch, downBy, rightBy);
            };
            hooks.edited = [c = controller_, f, ch](const QString& text) {
                c->editCell(f, ch, text);
            };
            hooks.left = [c = controller_, f, ch](bool edited) { c->leaveCell(f, ch, edited); };
            hooks.paste = [c = controller_, f, ch](const QString& text) {
                return c->pasteBlock(f, ch, text);
            };
            hooks.undo = [c = controller_] { c->undo(); };
            hooks.redo = [c = controller_] { c->redo(); };
            hooks.focused = [this, f, ch](Qt::FocusReason reason) {
                lastCell_ = {f, ch};
                // A click picks as its keys say (pressedCell()); focus back
                // from a menu or another window picks nothing.
                const bool moved = reason != Qt::MouseFocusReason &&
                                   reason != Qt::PopupFocusReason &&
                                   reason != Qt::ActiveWindowFocusReason;
                if (moved && !keepPicked_) pickCells([&](CellSelection& s) { s.pickOne({f, ch}); });
                keepPicked_ = false;
            };
            hooks.pressed = [this, f, ch](Qt::MouseButton button, Qt::KeyboardModifiers mods) {
                pressedCell(f, ch, button, mods);
            };
            hooks.extend = [this, f, ch](int downBy, int rightBy) {
                extendPicked(f, ch, downBy, rightBy);
            };
            hooks.extendMenu = [this, f, ch](QMenu* menu) { extendCellMenu(menu, f, ch); };
            auto* edit = new CellEdit(canvas_, std::move(hooks));
            edit->setObjectName(QStringLiteral("Text%1_%2").arg(arrayNumber(f)).arg(ch));
            edit->setAccessibleName(toQString(cellLabel(f, ch)));
            edit->setGeometry(toPixels(layout::cell(f, ch)));
            // The substitute font's digits are wider than the original's: give
            // the text the inner margin too, so that "00010" fits a Backlash cell.
            edit->setTextMargins(-2, 0, -2, 0);
            cells_[static_cast<size_t>(fieldIndex(f))][static_cast<size_t>(ch)] = edit;
            if (previous) setTabOrder(previous, edit);
            previous = edit;
        }
    }
}

void Form1::buildButtons() {
    auto button = [this](const char* name, const char* text, layout::Twips place) {
        auto* b = mnemonicButton(text, canvas_);
        b->setObjectName(QString::fromLatin1(name));
        b->setGeometry(toPixels(place));
        return b;
    };
    dataReadButton_ =
        button("cmdDataRead", QT_TRANSLATE_NOOP("qx84r::Form1", "Data &Read"), layout::kDataRead);
    dataWriteButton_ = button("cmdDataWrite", QT_TRANSLATE_NOOP("qx84r::Form1", "Data &Write"),
                              layout::kDataWrite);
    dataClearButton_ = button("cmdDataClear", QT_TRANSLATE_NOOP("qx84r::Form1", "Data Cl&ear"),
                              layout::kDataClear);

    statusLine_ = new StatusLine(canvas_);
    statusLine_->setObjectName(QStringLiteral("Label17"));
    statusLine_->setAccessibleName(tr("Status"));
    statusLine_->setGeometry(toPixels(layout::kStatusLine));
    QPalette statusPalette = statusLine_->palette();
    statusPalette.setColor(QPalette::WindowText,
                           palette().color(QPalette::Active, QPalette::Highlight));
    statusLine_->setPalette(statusPalette);

    unitFrame_ = new QGroupBox(tr("Speed Disp Unit"), canvas_);
    unitFrame_->setObjectName(QStringLiteral("Frame1"));
    unitFrame_->setGeometry(toPixels(layout::kUnitFrame));
    codeOption_ = new QRadioButton(tr("Code"), unitFrame_);
    codeOption_->setObjectName(QStringLiteral("optDisp0"));
    ppsOption_ = new QRadioButton(tr("PPS"), unitFrame_);
    ppsOption_->setObjectName(QStringLiteral("optDisp1"));
    const int inner = unitFrame_->width() - 16;
    codeOption_->setGeometry(8, 17, inner, 18);
    ppsOption_->setGeometry(8, 36, inner, 18);

    readBackBox_ = new QCheckBox(tr("Read back after Data Write"), canvas_);
    readBackBox_->setObjectName(QStringLiteral("chkReadBack"));
    readBackBox_->setToolTip(
        tr("A Verify follows every Data Write, so that the marks show what the controller took"));
    readBackBox_->setGeometry(toPixels(layout::kReadBackAfterWrite));
    readBackBox_->setChecked(controller_->readBackAfterWrite());
}

void Form1::buildConnectionPanel() {
    QLabel* heading = addLabel(QStringLiteral("lblConnection"), tr("Controller port"),
                               toPixels(layout::kConnectionHeading));
    auto* chooser = new PortChooser(controller_, canvas_);
    portChooser_ = chooser;
    portChooser_->setObjectName(QStringLiteral("cboPort"));
    portChooser_->setAccessibleName(tr("Port"));
    portChooser_->setEditable(true);
    portChooser_->lineEdit()->setAccessibleName(portChooser_->accessibleName());
    heading->setBuddy(portChooser_);  // the box is labelled by the heading
    portChooser_->setInsertPolicy(QComboBox::NoInsert);
    // A typed path is taken as it stands, never completed into another port.
    portChooser_->setCompleter(nullptr);
    portChooser_->setGeometry(toPixels(layout::kPortChooser));
    chooser->refresh();
    connect(portChooser_, &QComboBox::currentIndexChanged, chooser,
            [chooser] { chooser->showBeginning(); });

    connectButton_ = mnemonicButton(QT_TRANSLATE_NOOP("qx84r::Form1", "Co&nnect"), canvas_);
    connectButton_->setObjectName(QStringLiteral("cmdConnect"));
    connectButton_->setGeometry(toPixels(layout::kConnect));

    linkStateLabel_ =
        addLabel(QStringLiteral("lblLinkState"), {}, toPixels(layout::kConnectionState));
    linkStateLabel_->setWordWrap(true);
    linkStateLabel_->setAccessibleName(tr("Connection"));

    writeChangesButton_ = addButton(QStringLiteral("cmdWriteChanges"), tr("Write &Changes"),
                                    toPixels(layout::kWriteChanges),
                                    tr("Write only the marked cells, then read them back"));
    verifyButton_ =
        addButton(QStringLiteral("cmdVerify"), tr("&Verify"), toPixels(layout::kVerify),
                  tr("Read the controller and mark the cells that differ; the grid stays"));
    trafficButton_ =
        addButton(QStringLiteral("cmdTraffic"), tr("&Traffic"), toPixels(layout::kTraffic),
                  tr("Show every line on the wire in a window of its own"));
    printButton_ = addButton(QStringLiteral("cmdPrint"), tr("Print"), toPixels(layout::kPrint),
                             tr("Print the grid as a parameter sheet (Ctrl+P)"));
    setTabOrder(writeChangesButton_, trafficButton_);
    setTabOrder(trafficButton_, verifyButton_);
    changesSummary_ = addLabel(QStringLiteral("lblChanges"), {}, toPixels(layout::kChangesSummary));
    changesSummary_->setAccessibleName(tr("Changes"));
    changesSummary_->setWordWrap(true);

    progressBar_ = new QProgressBar(canvas_);
    progressBar_->setObjectName(QStringLiteral("prgTransfer"));
    progressBar_->setAccessibleName(tr("Transfer progress"));
    progressBar_->setGeometry(toPixels(layout::kProgress));
    progressBar_->setRange(0, 1);
    progressBar_->setValue(0);
    progressBar_->setFormat(QString());

    cancelButton_ = addButton(QStringLiteral("cmdCancel"), tr("Cancel"), toPixels(layout::kCancel));

    messageList_ = new QPlainTextEdit(canvas_);
    messageList_->setObjectName(QStringLiteral("txtMessages"));
    messageList_->setAccessibleName(tr("Messages"));
    messageList_->setGeometry(toPixels(layout::kMessages));
    messageList_->setReadOnly(true);
    // A stop of the Tab key, read and copied with the keyboard; Tab goes on
    // to the next control rather than into the text.
    messageList_->setFocusPolicy(Qt::StrongFocus);
    messageList_->setTabChangesFocus(true);
    messageList_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    messageList_->setMaximumBlockCount(AppController::kMessagesKept);
    messageList_->setFont(controlFont(8.0));
}

void Form1::updateEnabled() {
    const bool writing = controller_->isWriting();
    const bool busy = controller_->isBusy();
    const bool verifying = controller_->isVerifying();
    const std::pair<QWidget*, bool> states[] = {
        {dataReadButton_, !writing && !verifying},
        {dataWriteButton_, !writing && !verifying},
        {dataClearButton_, !writing},
        {loadButton_, !writing},
        {compareButton_, !writing},
        {compareGoldenButton_, !writing},
        {takeFileValuesButton_,
         !writing && controller_->isComparing() && !controller_->comparedCells().empty()},
        {endCompareButton_, controller_->isComparing()},
        {unitFrame_, !writing},
        {readBackBox_, !writing},
        {portChooser_, !busy},
        {connectButton_, !busy},
        {cancelButton_, busy},
        {writeChangesButton_, controller_->canWriteChanges()},
        {verifyButton_, controller_->canVerify()},
        {printButton_, !busy},
    };
    if (cellsReadOnly_ != writing) {
        for (QLineEdit* edit : cells_ | std::views::join) edit->setReadOnly(writing);
        cellsReadOnly_ = writing;
    }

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
            QWidget* harmless = transferStarter_ && transferStarter_->isEnabled() ? transferStarter_
                                                                                  : dataReadButton_;
            if (harmless->isEnabled())
                harmless->setFocus(Qt::OtherFocusReason);
            else
                setFocus(Qt::OtherFocusReason);
        }
    }
    for (const auto& [widget, on] : states)
        if (!on) widget->setEnabled(false);
}

void Form1::updateFlags() {
    for (ParameterField f : kAllFields)
        for (int ch = 0; ch < kChannelCount; ++ch) styleCell(f, ch);
}

void Form1::updateCompare() {
    const QString text = controller_->compareSummary();
    if (compareSummary_->text() != text) compareSummary_->setText(text);
    if (compareSummary_->accessibleDescription() != text)
        compareSummary_->setAccessibleDescription(text);
}

void Form1::updateOrigin() {
    const QString text = controller_->gridOrigin();
    if (gridOrigin_->text() == text) return;
    gridOrigin_->setText(text);
    gridOrigin_->setToolTip(text);
    gridOrigin_->setAccessibleDescription(text);
}

void Form1::extendCellMenu(QMenu* menu, ParameterField field, int channel) {
    // On one of several picked cells the entry takes the value of them all.
    const bool many = picked_.isMany() && picked_.contains({field, channel});
    const std::vector<CellAt> pickedTakeable = many ? takeablePicked() : std::vector<CellAt>{};
    const bool take =
        many ? !pickedTakeable.empty() : controller_->canTakeControllerValue(field, channel);
    const int marked = controller_->markedCount();
    const bool fromFile =
        !controller_->isWriting() && controller_->differsFromCompared(field, channel);
    if (!take && marked == 0 && !fromFile) return;
    menu->addSeparator();
    if (take && many) {
        QAction* some = menu->addAction(
            tr("Take the controller's value (%1 of the picked cells)").arg(pickedTakeable.size()),
            this, [this] { controller_->takeControllerValues(takeablePicked()); });
        some->setShortcut(kTakeKey);
    } else if (take) {
        QAction* one =
            menu->addAction(tr("Take the controller's value (%1)")
                                .arg(toQString(*controller_->controllerHolds(field, channel))),
                            this, [this, field, channel] {
                                controller_->takeControllerValues({{field, channel}});
                            });
        one->setShortcut(kTakeKey);
    }
    if (marked > 0 && !controller_->isWriting()) {
        QAction* all =
            menu->addAction(tr("Take the controller's value of every marked cell (%1)").arg(marked),
                            this, [this] { controller_->takeControllerValues(); });
        all->setShortcut(kTakeAllKey);
    }
    if (fromFile) {
        menu->addAction(tr("Take the file's value (%1 holds %2)")
                            .arg(controller_->comparedName(),
                                 toQString(*controller_->comparedHolds(field, channel))),
                        this, [this, field, channel] {
                            controller_->takeComparedValues({{field, channel}});
                        });
        menu->addAction(tr("Take the file's value of every cell that differs (%1)")
                            .arg(controller_->comparedCells().size()),
                        this, [this] { controller_->takeComparedValues(); });
    }
}

void Form1::updateMarks() {
    updateFlags();
    updateCompare();
    updateOrigin();
    showSummary();
    updateEnabled();
}

void Form1::styleCell(ParameterField field, int channel) {
    QLineEdit* edit = cellEdit(field, channel);
    const QString reason = controller_->flagReason(field, channel);
    const bool marked = controller_->isMarked(field, channel);
    const bool unknown = controller_->isUnknown(field, channel);
    const std::optional<QString> unconfirmed = controller_->unconfirmedWhy(field, channel);
    const bool compared = controller_->differsFromCompared(field, channel);
    QPalette p = palette();
    if (!reason.isEmpty()) {
        // Refused: the cell cannot go out as it stands.
        p.setColor(QPalette::Base, QColor(255, 170, 170));
        p.setColor(QPalette::Text, Qt::black);
    } else if (marked) {
        // Differs from the controller: pale blue, dark blue text and a dark
        // blue border (CellEdit draws it).
        p.setColor(QPalette::Base, QColor(205, 225, 255));
        p.setColor(QPalette::Text, QColor(0, 40, 150));
    }
    if (edit->palette() != p) edit->setPalette(p);
    // Never bold: a wider text could push the value past the cell's edge.
    if (edit->property(kMarkedProperty).toBool() != marked ||
        edit->property(kUnknownProperty).toBool() != unknown ||
        edit->property(kComparedProperty).toBool() != compared) {
        edit->setProperty(kMarkedProperty, marked);
        edit->setProperty(kUnknownProperty, unknown);
        edit->setProperty(kComparedProperty, compared);
        edit->update();
    }
    // The tool tip says it in full, the accessible description in a few
    // words, so that a screen reader tells what the looks show.
    const QString unit = toQString(std::string(unitName(controller_->speedUnit())));
    QStringList tip;
    QStringList described;
    if (!reason.isEmpty()) {
        tip << reason;
        described << reason;
    }
    if (marked) {
        const QString holds = toQString(*controller_->controllerHolds(field, channel));
        tip << (unconfirmed ? tr("The controller held %1 when it was last read")
                            : tr("The controller holds %1"))
                   .arg(holds);
        described << tr("differs from the controller, which holds %1").arg(holds);
    } else if (unknown) {
        tip << tr("What the controller holds here is not known in %1: Verify reads "
                  "it, Write Changes writes it")
                   .arg(unit);
        described << tr("not known in %1").arg(unit);
    }
    if (unconfirmed) {
        tip << tr("Written, not confirmed: %1").arg(*unconfirmed);
        described << tr("written, not confirmed: %1").arg(*unconfirmed);
    }
    if (edit->property(kPickedProperty).toBool()) described << tr("picked");
    if (compared) {
        const QString holds = tr("%1 holds %2")
                                  .arg(controller_->comparedName(),
                                       toQString(*controller_->comparedHolds(field, channel)));
        tip << holds;
        described << holds;
    }
    const QString text = tip.join(QLatin1Char('\n'));
    if (edit->toolTip() != text) edit->setToolTip(text);
    const QString description = described.join(QStringLiteral("; "));
    if (edit->accessibleDescription() != description) edit->setAccessibleDescription(description);
}

void Form1::updateLink() {
    // The box shows the port in use whenever the link changes.
    if (!controller_->portName().isEmpty() &&
        portChooser_->currentText() != controller_->portLabel()) {
        portChooser_->setEditText(controller_->portLabel());
        static_cast<PortChooser*>(portChooser_)->showBeginning();
    }
    describeLink();
}

void Form1::describeLink() {
    QString text = controller_->linkDescription();
    const QString typed = controller_->portFor(portChooser_->currentText().trimmed());
    const QString port = controller_->portName();
    if (!port.isEmpty() && !typed.isEmpty() && typed != port) {
        // An edit that was not connected: say where the link still is.
        text = tr("Still on %1. Press Connect (or Enter) to use %2").arg(port, typed);
    }
    // Cut with an ellipsis where the label's lines end; the tool tip and a
    // screen reader have it whole, with the link's own message.
    QString whole = text;
    if (const QString& message = controller_->linkMessage(); !message.isEmpty() && message != text)
        whole += QLatin1Char('\n') + message;
    linkStateLabel_->setText(fitWrapped(text, *linkStateLabel_));
    linkStateLabel_->setToolTip(whole);
    if (linkStateLabel_->accessibleDescription() != whole)
        linkStateLabel_->setAccessibleDescription(whole);
}

void Form1::showSummary() {
    const QString text = controller_->marksSummary();
    if (changesSummary_->text() != text) changesSummary_->setText(text);
    // A change of the description is what a screen reader is told of: the
    // settled statement, once, not each count on the way while a transfer
    // runs (busyChanged comes at its end) or Data Clear empties 176 cells.
    if (summaryPending_) return;
    summaryPending_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            summaryPending_ = false;
            if (controller_->isBusy()) return;
            const QString now = changesSummary_->text();
            if (changesSummary_->accessibleDescription() != now)
                changesSummary_->setAccessibleDescription(now);
        },
        Qt::QueuedConnection);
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
        // Beside the main window, as far as the screen has room, so that
        // little of either is hidden; never past the screen's edges (nor
        // its task bar): a window taller or wider than the room is made to
        // fit it.
        if (const QScreen* where = screen()) {
            const QRect room = where->availableGeometry();
            const QRect frame = frameGeometry();
            // The frame the window manager adds, as the main window has it.
            const QSize decoration = frame.size() - size();
            trafficWindow_->resize(trafficWindow_->size().boundedTo(room.size() - decoration));
            const QSize outer = trafficWindow_->size() + decoration;
            const int x = std::clamp(frame.right() + 1, room.left(),
                                     std::max(room.left(), room.right() + 1 - outer.width()));
            const int y = std::clamp(frame.top(), room.top(),
                                     std::max(room.top(), room.bottom() + 1 - outer.height()));
            trafficWindow_->move(x, y);
        }
    }
    trafficWindow_->show();
    trafficWindow_->raise();
    trafficWindow_->activateWindow();
}

void Form1::appendMessage(const QString& text) {
    messageList_->appendPlainText(QTime::currentTime().toString(QStringLiteral("HH:mm:ss ")) +
                                  text);
    messageList_->ensureCursorVisible();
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
