#include "app/TrafficWindow.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>
#include <string>
#include <string_view>
#include <vector>

#include "app/Traffic.h"
#include "io/OutputPath.h"

namespace qx84r {

TrafficWindow::TrafficWindow(TrafficModel* model, QWidget* parent)
    : QWidget(parent, Qt::Window), model_(model) {
    setObjectName(QStringLiteral("Traffic"));
    setWindowTitle(tr("Traffic"));
    setAttribute(Qt::WA_QuitOnClose, false);  // closing it leaves the program running

    list_ = new QListView(this);
    list_->setObjectName(QStringLiteral("lstTraffic"));
    list_->setAccessibleName(tr("Traffic"));
    list_->setModel(model_);
    list_->setUniformItemSizes(true);  // 10,000 rows are laid out without measuring each
    list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));

    copyButton_ = new QPushButton(tr("&Copy"), this);
    copyButton_->setObjectName(QStringLiteral("cmdCopy"));
    copyButton_->setToolTip(tr("Copy the selected lines, or all when none is selected"));
    clearButton_ = new QPushButton(tr("C&lear"), this);
    clearButton_->setObjectName(QStringLiteral("cmdClear"));
    saveButton_ = new QPushButton(tr("&Save As..."), this);
    saveButton_->setObjectName(QStringLiteral("cmdSaveAs"));
    note_ = new QLabel(this);
    note_->setObjectName(QStringLiteral("lblTrafficNote"));
    note_->setTextFormat(Qt::PlainText);
    note_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // A long message (a failed save names its path and reason) wraps within
    // the window's width and never widens it; the tool tip holds it whole.
    note_->setWordWrap(true);
    note_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(copyButton_);
    buttons->addWidget(clearButton_);
    buttons->addWidget(saveButton_);
    buttons->addWidget(note_, 1);
    auto* column = new QVBoxLayout(this);
    column->addWidget(list_, 1);
    column->addLayout(buttons);
    resize(520, 600);

    connect(copyButton_, &QPushButton::clicked, this, &TrafficWindow::copy);
    connect(clearButton_, &QPushButton::clicked, this, [this] {
        model_->clear();
        showNote({});
    });
    connect(saveButton_, &QPushButton::clicked, this, &TrafficWindow::saveAs);

    // Follow the end: where the list stood before new rows decides whether
    // it moves along with them. Rows dropped at the top first do not change it.
    connect(model_, &QAbstractItemModel::rowsAboutToBeInserted, this,
            [this] { atEnd_ = followsEnd(); });
    connect(model_, &QAbstractItemModel::rowsInserted, this, [this] {
        if (atEnd_) list_->scrollToBottom();
    });
    list_->scrollToBottom();
    // A list made lower (the note of Save As on two lines or more below it,
    // the window resized) that showed its last line shows it still.
    list_->viewport()->installEventFilter(this);

    chooser_ = [](QWidget* parent) {
        return QFileDialog::getSaveFileName(parent, tr("Save the traffic"),
                                            QDir::current().filePath(QStringLiteral("trace.txt")),
                                            tr("Traces (*.txt *.log);;All files (*)"));
    };
}

bool TrafficWindow::eventFilter(QObject* watched, QEvent* event) {
    // Seen before the list lays itself out anew: where it stands now is
    // where it stood before the resize.
    if (watched == list_->viewport() && event->type() == QEvent::Resize && followsEnd())
        QMetaObject::invokeMethod(
            this, [this] { list_->scrollToBottom(); }, Qt::QueuedConnection);
    return QWidget::eventFilter(watched, event);
}

// True also while all rows fit in the view: the bar then has value and maximum both 0.
bool TrafficWindow::followsEnd() const {
    const QScrollBar* bar = list_->verticalScrollBar();
    return bar->value() >= bar->maximum();
}

// The selection model gives its indexes in no promised order; text() puts the rows in list order
// and takes an empty vector as every row.
QString TrafficWindow::copyText() const {
    std::vector<int> rows;
    for (const QModelIndex& index : list_->selectionModel()->selectedIndexes())
        rows.push_back(index.row());
    return model_->text(rows);
}

void TrafficWindow::copy() {
    QApplication::clipboard()->setText(copyText());
    const QModelIndexList selected = list_->selectionModel()->selectedIndexes();
    const auto count = selected.isEmpty() ? model_->rowCount() : selected.size();
    showNote(count == 1 ? tr("Copied 1 line") : tr("Copied %1 lines").arg(count));
}

QString TrafficWindow::saveTo(const QString& path) const {
    const QByteArray bytes = model_->text().toUtf8();
    const std::string why = OutputPath::save(
        path.toStdString(),
        std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    if (why.empty()) return {};
    return tr("Could not save the traffic to %1: %2")
        .arg(QDir::toNativeSeparators(path), QString::fromStdString(why));
}

void TrafficWindow::saveAs() {
    const QString path = chooser_ ? chooser_(this) : QString();
    if (path.isEmpty()) return;
    const int lines = model_->rowCount();
    const QString error = saveTo(path);
    const QString shown = QDir::toNativeSeparators(path);
    showNote(!error.isEmpty() ? error
             : lines == 1     ? tr("Saved 1 line to %1").arg(shown)
                              : tr("Saved %1 lines to %2").arg(lines).arg(shown));
}

void TrafficWindow::showNote(const QString& text) {
    note_->setText(text);
    note_->setToolTip(text);
}

}  // namespace qx84r
