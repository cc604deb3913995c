#include "app/FilePanel.h"

#include <QAbstractFileIconProvider>
#include <QCollator>
#include <QComboBox>
#include <QDir>
#include <QDirIterator>
#include <QEvent>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QListView>
#include <QScrollBar>
#include <QStorageInfo>
#include <QStringListModel>
#include <QStyle>
#include <QTimer>
#include <QTreeView>
#include <algorithm>
#include <functional>

#include "app/Layout.h"

namespace qx84r {

namespace {
QString cleanAbsolute(const QString& path) {
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

// The drive (volume root) that holds `path`.
QString driveOf(const QString& path) {
#ifdef Q_OS_WIN
    return QDir::cleanPath(QFileInfo(path).absoluteDir().absolutePath().left(3));
#else
    const QStorageInfo info(path);
    return info.isValid() ? QDir::cleanPath(info.rootPath()) : QStringLiteral("/");
#endif
}

bool isUnder(const QString& path, const QString& root) {
    if (path == root) return true;
    const QString prefix = root.endsWith(QLatin1Char('/')) ? root : root + QLatin1Char('/');
    return path.startsWith(prefix);
}

// Dir1's icons: the same folder icon for every item. The model asks for an
// icon and a type name of every entry of every folder it reads, files
// included; looked up in the icon theme and the MIME database that is what
// kept the window busy in big or busy folders. (The type name must not be
// empty: the model takes an entry with an empty one for one it already knows
// and never shows it.)
class FolderIcons : public QAbstractFileIconProvider {
public:
    explicit FolderIcons(QIcon folder) : folder_(std::move(folder)) {}
    QIcon icon(IconType) const override { return folder_; }
    QIcon icon(const QFileInfo&) const override { return folder_; }
    QString type(const QFileInfo& info) const override {
        return info.isDir() ? QStringLiteral("Folder") : QStringLiteral("File");
    }

private:
    QIcon folder_;
};

// File1. Taking the focus chooses nothing: the view would make its first
// file the current one, which is undone here, so that the first arrow key
// goes to the first file and only a click or a key chooses a file.
class FileList : public QListView {
public:
    using QListView::QListView;

protected:
    void focusInEvent(QFocusEvent* event) override {
        const bool hadCurrent = currentIndex().isValid();
        QListView::focusInEvent(event);
        if (!hadCurrent && currentIndex().isValid() && !selectionModel()->hasSelection())
            selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
    }
};

// The *.txt files of `dir` (files only, not folders whatever their name), in
// File1's order: by name, ignoring case, numbers by their value. Returns
// early, with nothing, once `superseded` says the result is not wanted.
QStringList textFilesIn(const QString& dir, const std::function<bool()>& superseded) {
    QStringList names;
    QDirIterator it(dir, {QStringLiteral("*.txt")}, QDir::Files);
    while (it.hasNext()) {
        it.next();
        names << it.fileName();
        if (names.size() % 256 == 0 && superseded()) return {};
    }
    QCollator collator;
    collator.setNumericMode(true);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::sort(names.begin(), names.end(), [&collator](const QString& a, const QString& b) {
        const int order = collator.compare(a, b);
        return order != 0 ? order < 0 : a < b;
    });
    return names;
}
}  // namespace

FilePanel::FilePanel(QWidget* form)
    : QObject(form),
      dirModel_(new QFileSystemModel(this)),
      fileModel_(new QStringListModel(this)),
      revealTimer_(new QTimer(this)) {
    // Made in tab order, the window's reading order: name box, drive,
    // directories, files.
    txtFileName_ = new QLineEdit(form);
    drive1_ = new QComboBox(form);
    dir1_ = new QTreeView(form);
    file1_ = new FileList(form);
    QWidget::setTabOrder(txtFileName_, drive1_);
    QWidget::setTabOrder(drive1_, dir1_);
    QWidget::setTabOrder(dir1_, file1_);

    txtFileName_->setObjectName(QStringLiteral("txtFileName"));
    txtFileName_->setAccessibleName(QStringLiteral("File name for Save"));
    txtFileName_->setGeometry(layout::toPixels(layout::kFileName));
    txtFileName_->setText(QStringLiteral(" "));
    txtFileName_->setTextMargins(0, 0, 0, 0);

    drive1_->setObjectName(QStringLiteral("Drive1"));
    drive1_->setAccessibleName(QStringLiteral("Drive"));
    drive1_->setGeometry(layout::toPixels(layout::kDriveList));

    // Dir1 reads each folder once, when it is first shown, and does not
    // watch it afterwards.
    dirIcons_ = std::make_unique<FolderIcons>(form->style()->standardIcon(QStyle::SP_DirIcon));
    dirModel_->setOptions(QFileSystemModel::DontWatchForChanges |
                          QFileSystemModel::DontUseCustomDirectoryIcons);
    dirModel_->setIconProvider(dirIcons_.get());
    dirModel_->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Drives);
    dirModel_->setReadOnly(true);
    dir1_->setObjectName(QStringLiteral("Dir1"));
    dir1_->setAccessibleName(QStringLiteral("Folder"));
    dir1_->setGeometry(layout::toPixels(layout::kDirList));
    dir1_->setModel(dirModel_);
    for (int c = 1; c < dirModel_->columnCount(); ++c) dir1_->hideColumn(c);
    dir1_->setHeaderHidden(true);
    dir1_->setIndentation(10);
    dir1_->header()->setStretchLastSection(false);
    dir1_->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    dir1_->setSelectionMode(QAbstractItemView::SingleSelection);
    dir1_->viewport()->installEventFilter(this);

    file1_->setObjectName(QStringLiteral("File1"));
    file1_->setAccessibleName(QStringLiteral("Parameter files (*.txt)"));
    file1_->setGeometry(layout::toPixels(layout::kFileList));
    file1_->setModel(fileModel_);
    file1_->setSelectionMode(QAbstractItemView::SingleSelection);
    file1_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // One line of text each: laid out without measuring every name.
    file1_->setUniformItemSizes(true);

    lister_ = new QObject;
    lister_->moveToThread(&listerThread_);
    listerThread_.setObjectName(QStringLiteral("File1 lister"));
    listerThread_.start(QThread::LowPriority);

    // The model fills and sorts in the background; bring the current directory
    // into view once it has settled after a change of directory.
    revealTimer_->setSingleShot(true);
    revealTimer_->setInterval(60);
    connect(revealTimer_, &QTimer::timeout, this, [this] {
        revealDirectory();
        if (directoryLoaded_) revealPending_ = false;
    });
    connect(dirModel_, &QFileSystemModel::directoryLoaded, this, [this](const QString& loaded) {
        if (!revealPending_ || !isUnder(directory_, cleanAbsolute(loaded))) return;
        if (cleanAbsolute(loaded) == directory_) directoryLoaded_ = true;
        revealTimer_->start();
    });
    connect(dirModel_, &QAbstractItemModel::layoutChanged, this, [this] {
        if (revealPending_) revealTimer_->start();
    });

    fillDrives();
    connect(drive1_, &QComboBox::activated, this,
            [this](int index) { setDrive(drive1_->itemData(index).toString()); });
    connect(dir1_->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) { onDirCurrentChanged(current); });
    connect(dir1_, &QAbstractItemView::clicked, this,
            [this](const QModelIndex& index) { onDirClicked(index); });
    // A file is chosen by selecting it (a click, the arrow keys), or by a
    // click on the one already selected; the current item alone, which the
    // view also moves on its own, chooses nothing.
    connect(file1_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this](const QItemSelection& selected) {
                if (!selected.indexes().isEmpty()) copyFileName(selected.indexes().first());
            });
    connect(file1_, &QAbstractItemView::clicked, this,
            [this](const QModelIndex& index) { copyFileName(index); });

    setDirectory(QDir::currentPath());
}

FilePanel::~FilePanel() {
    ++latestListing_;  // a listing under way stops at its next check
    listerThread_.quit();
    listerThread_.wait();
    delete lister_;
    // The model asks the icon provider until it is gone.
    delete dirModel_;
}

void FilePanel::fillDrives() {
    QStringList roots;
#ifdef Q_OS_WIN
    for (const QFileInfo& drive : QDir::drives()) roots << QDir::cleanPath(drive.absolutePath());
#else
    for (const QStorageInfo& volume : QStorageInfo::mountedVolumes()) {
        // Bind-mounted single files (containers) are no place to browse.
        if (volume.isValid() && volume.isReady() && QFileInfo(volume.rootPath()).isDir())
            roots << QDir::cleanPath(volume.rootPath());
    }
    const QString here = driveOf(QDir::currentPath());
    if (!roots.contains(here)) roots << here;
#endif
    roots.removeDuplicates();
    roots.sort();
    for (const QString& root : roots) drive1_->addItem(QDir::toNativeSeparators(root), root);
}

void FilePanel::setDrive(const QString& rootPath) {
    const QString root = cleanAbsolute(rootPath);
    const int item = drive1_->findData(root);
    if (item >= 0) drive1_->setCurrentIndex(item);
    if (root == drive_) return;  // the same drive again: Dir1 stays where it is
    drive_ = root;
    dirModel_->setRootPath(root);
    // The root of the file system is shown as the tree's own top item.
    dir1_->setRootIndex(root == QLatin1String("/") ? QModelIndex() : dirModel_->index(root));
    setDirectory(root);
}

void FilePanel::setDirectory(const QString& path) {
    const QString dir = cleanAbsolute(path);
    if (drive_.isEmpty() || !isUnder(dir, drive_)) {
        drive_ = driveOf(dir);
        const int item = drive1_->findData(drive_);
        if (item >= 0) drive1_->setCurrentIndex(item);
        dirModel_->setRootPath(drive_);
        dir1_->setRootIndex(drive_ == QLatin1String("/") ? QModelIndex()
                                                         : dirModel_->index(drive_));
    }
    const bool changed = dir != directory_;
    directory_ = dir;

    updating_ = true;
    const QModelIndex index = dirModel_->index(dir);
    // Its parents open down to it, and it open on its own subdirectories.
    for (QModelIndex up = index; up.isValid(); up = up.parent()) dir1_->expand(up);
    if (index.isValid() && index != dir1_->rootIndex()) {
        dir1_->setCurrentIndex(index);
        dir1_->scrollTo(index);
    } else {
        dir1_->selectionModel()->clear();
    }
    dir1_->setToolTip(QDir::toNativeSeparators(dir));
    updating_ = false;
    if (changed) {
        revealPending_ = true;
        directoryLoaded_ = false;
        revealTimer_->start();
    }

    listFiles();
    if (changed) emit directoryChanged(directory_);
}

void FilePanel::listFiles() {
    // The previous folder's names go at once, the selection with them, so
    // that nothing of it can be loaded while this one is being read.
    fileModel_->setStringList({});
    listing_ = true;
    const quint64 ticket = ++latestListing_;
    const QString dir = directory_;
    QMetaObject::invokeMethod(
        lister_,
        [this, ticket, dir] {
            // On the lister thread: only latestListing_ is shared.
            const auto superseded = [this, ticket] { return latestListing_.load() != ticket; };
            if (superseded()) return;
            const QStringList names = textFilesIn(dir, superseded);
            if (superseded()) return;
            QMetaObject::invokeMethod(
                this,
                [this, ticket, names] {
                    if (ticket == latestListing_.load()) showFiles(names);
                },
                Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
}

void FilePanel::showFiles(const QStringList& names) {
    fileModel_->setStringList(names);
    listing_ = false;
}

void FilePanel::revealDirectory() {
    const QModelIndex index = dirModel_->index(directory_);
    if (index.isValid() && index != dir1_->rootIndex()) {
        dir1_->scrollTo(index, QAbstractItemView::PositionAtCenter);
        dir1_->horizontalScrollBar()->setValue(0);  // names start at the left edge
    }
}

void FilePanel::onDirCurrentChanged(const QModelIndex& current) {
    if (updating_ || !current.isValid()) return;
    const QString path = dirModel_->filePath(current);
    if (!path.isEmpty() && cleanAbsolute(path) != directory_) setDirectory(path);
}

// A click on the folder Dir1 already shows chooses it again: File1 is read
// anew. (A click on another folder has changed Dir1 on the press already.)
void FilePanel::onDirClicked(const QModelIndex& index) {
    if (!index.isValid() || directoryAtPress_ != directory_) return;
    const QString path = dirModel_->filePath(index);
    if (!path.isEmpty() && cleanAbsolute(path) == directory_) listFiles();
}

bool FilePanel::eventFilter(QObject* watched, QEvent* event) {
    if (watched == dir1_->viewport() && event->type() == QEvent::MouseButtonPress)
        directoryAtPress_ = directory_;
    return QObject::eventFilter(watched, event);
}

void FilePanel::copyFileName(const QModelIndex& index) {
    if (index.isValid() && index.model() == fileModel_)
        txtFileName_->setText(index.data().toString());
}

QString FilePanel::selectedFileName() const {
    const QModelIndexList selected = file1_->selectionModel()->selectedIndexes();
    return selected.isEmpty() ? QString() : selected.first().data().toString();
}

QString FilePanel::fileNameText() const {
    return txtFileName_->text();
}

bool FilePanel::selectFile(const QString& name) {
    const int row = fileModel_->stringList().indexOf(name);
    if (row < 0) return false;
    const QModelIndex index = fileModel_->index(row);
    file1_->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
    return true;
}

}  // namespace qx84r
