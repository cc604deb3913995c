#include "app/FileDrops.h"

#include <QApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>

#include "app/Form1.h"

namespace qx84r {

namespace {

// The one local file a drag carries, or empty.
QString droppedFile(const QMimeData* data) {
    if (!data || !data->hasUrls() || data->urls().size() != 1) return {};
    const QUrl url = data->urls().front();
    return url.isLocalFile() ? url.toLocalFile() : QString();
}

}  // namespace

FileDrops::FileDrops(Form1* form) : QObject(form), form_(form) {
    form->setAcceptDrops(true);
    qApp->installEventFilter(this);
}

FileDrops::~FileDrops() {
    qApp->removeEventFilter(this);
}

bool FileDrops::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type != QEvent::DragEnter && type != QEvent::DragMove && type != QEvent::Drop) return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget || widget->window() != form_) return false;
    auto* drop = static_cast<QDropEvent*>(event);  // QDragEnterEvent and QDragMoveEvent are drops
    const QString path = droppedFile(drop->mimeData());
    if (path.isEmpty()) return false;  // text and the like: as the widget takes it
    drop->acceptProposedAction();
    if (type == QEvent::Drop) form_->fileDropped(path);
    return true;
}

}  // namespace qx84r
