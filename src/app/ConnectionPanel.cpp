#include "app/ConnectionPanel.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QTime>
#include <QWidget>

#include "app/AppController.h"
#include "app/NamedComboBox.h"
#include "app/TextFitting.h"

namespace qx84r {

using layout::toPixels;

namespace {
// An editable port chooser that lists the controller's ports anew each time it opens.
class PortChooser : public NamedComboBox {
    Q_DECLARE_TR_FUNCTIONS(qx84r::Form1)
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
                       tr("Connects as %1, the name that stays the same after a "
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

ConnectionPanel::ConnectionPanel(AppController* controller, QWidget* canvas)
    : QObject(canvas), controller_(controller) {
    buildPort(canvas);
    buildTransfer(canvas);
    wire();
    for (const QString& message : controller_->messages()) appendMessage(message);
}

void ConnectionPanel::buildPort(QWidget* canvas) {
    QLabel* heading = addLabel(canvas, QStringLiteral("lblConnection"), tr("Controller port"),
                               toPixels(layout::kConnectionHeading));
    auto* chooser = new PortChooser(controller_, canvas);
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

    connect_ = mnemonicButton("cmdConnect", QT_TRANSLATE_NOOP("qx84r::Form1", "Co&nnect"),
                              layout::kConnect, canvas);

    linkState_ =
        addLabel(canvas, QStringLiteral("lblLinkState"), {}, toPixels(layout::kConnectionState));
    linkState_->setWordWrap(true);
    linkState_->setAccessibleName(tr("Connection"));
}

void ConnectionPanel::buildTransfer(QWidget* canvas) {
    writeChanges_ = addButton(canvas, QStringLiteral("cmdWriteChanges"), tr("Write &Changes"),
                              toPixels(layout::kWriteChanges),
                              tr("Write only the marked cells, then read them back"));
    verify_ =
        addButton(canvas, QStringLiteral("cmdVerify"), tr("&Verify"), toPixels(layout::kVerify),
                  tr("Read the controller and mark the cells that differ; the grid stays"));
    traffic_ =
        addButton(canvas, QStringLiteral("cmdTraffic"), tr("&Traffic"), toPixels(layout::kTraffic),
                  tr("Show every line on the wire in a window of its own"));
    print_ = addButton(canvas, QStringLiteral("cmdPrint"), tr("Print"), toPixels(layout::kPrint),
                       tr("Print the grid as a parameter sheet (Ctrl+P)"));
    QWidget::setTabOrder(writeChanges_, traffic_);
    QWidget::setTabOrder(traffic_, verify_);
    changesSummary_ =
        addLabel(canvas, QStringLiteral("lblChanges"), {}, toPixels(layout::kChangesSummary));
    changesSummary_->setAccessibleName(tr("Changes"));
    changesSummary_->setWordWrap(true);

    progress_ = new QProgressBar(canvas);
    progress_->setObjectName(QStringLiteral("prgTransfer"));
    progress_->setAccessibleName(tr("Transfer progress"));
    progress_->setGeometry(toPixels(layout::kProgress));
    progress_->setRange(0, 1);
    progress_->setValue(0);
    progress_->setFormat(QString());

    cancel_ =
        addButton(canvas, QStringLiteral("cmdCancel"), tr("Cancel"), toPixels(layout::kCancel));

    messages_ = new QPlainTextEdit(canvas);
    messages_->setObjectName(QStringLiteral("txtMessages"));
    messages_->setAccessibleName(tr("Messages"));
    messages_->setGeometry(toPixels(layout::kMessages));
    messages_->setReadOnly(true);
    // A stop of the Tab key, read and copied with the keyboard; Tab goes on
    // to the next control rather than into the text.
    messages_->setFocusPolicy(Qt::StrongFocus);
    messages_->setTabChangesFocus(true);
    messages_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    messages_->setMaximumBlockCount(AppController::kMessagesKept);
    messages_->setFont(controlFont(8.0));
}

void ConnectionPanel::wire() {
    connect(connect_, &QPushButton::clicked, this,
            [this] { controller_->connectPort(portChooser_->currentText()); });
    connect(portChooser_->lineEdit(), &QLineEdit::returnPressed, this, [this] {
        if (connect_->isEnabled()) controller_->connectPort(portChooser_->currentText());
    });
    connect(portChooser_, &QComboBox::editTextChanged, this, &ConnectionPanel::describeLink);
    connect(cancel_, &QPushButton::clicked, controller_, &AppController::cancelTransfer);
    connect(controller_, &AppController::messageLogged, this, &ConnectionPanel::appendMessage);
    connect(controller_, &AppController::progressChanged, this, &ConnectionPanel::showProgress);
}

ControlStates ConnectionPanel::states() const {
    const bool busy = controller_->isBusy();
    return {
        {portChooser_, !busy},
        {connect_, !busy},
        {cancel_, busy},
        {writeChanges_, controller_->canWriteChanges()},
        {verify_, controller_->canVerify()},
        {print_, !busy},
    };
}

void ConnectionPanel::updateLink() {
    if (!controller_->portName().isEmpty() &&
        portChooser_->currentText() != controller_->portLabel()) {
        portChooser_->setEditText(controller_->portLabel());
        static_cast<PortChooser*>(portChooser_)->showBeginning();
    }
    describeLink();
}

void ConnectionPanel::describeLink() {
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
    linkState_->setText(fitWrapped(text, *linkState_));
    linkState_->setToolTip(whole);
    if (linkState_->accessibleDescription() != whole) linkState_->setAccessibleDescription(whole);
}

void ConnectionPanel::showSummary() {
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

void ConnectionPanel::showProgress(int done, int total) {
    progress_->setRange(0, total > 0 ? total : 1);
    progress_->setValue(done);
    progress_->setFormat(total > 0 ? QStringLiteral("%v / %m") : QString());
}

void ConnectionPanel::appendMessage(const QString& text) {
    messages_->appendPlainText(QTime::currentTime().toString(QStringLiteral("HH:mm:ss ")) + text);
    messages_->ensureCursorVisible();
}

}  // namespace qx84r
