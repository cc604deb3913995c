#include "app/FilePanel.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QListView>
#include <QScrollBar>
#include <QStorageInfo>
#include <QTimer>
#include <QTreeView>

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
}  // namespace

FilePanel::FilePanel(QWidget* form)
    : QObject(form),
      drive1_(new QComboBox(form)),
      dir1_(new QTreeView(form)),
      file1_(new QListView(form)),
      txtFileName_(new QLineEdit(form)),
      dirModel_(new QFileSystemModel(this)),
      fileModel_(new QFileSystemModel(this)),
      revealTimer_(new QTimer(this)) {
    // Created in tab order: name box, drive, directories, files.
    txtFileName_->setObjectName(QStringLiteral("txtFileName"));
    txtFileName_->setAccessibleName(QStringLiteral("File name for Save"));
    txtFileName_->setGeometry(layout::toPixels(layout::kFileName));
    txtFileName_->setText(QStringLiteral(" "));
    txtFileName_->setTextMargins(0, 0, 0, 0);

    drive1_->setObjectName(QStringLiteral("Drive1"));
    drive1_->setAccessibleName(QStringLiteral("Drive"));
    drive1_->setGeometry(layout::toPixels(layout::kDriveList));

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

    fileModel_->setFilter(QDir::Files);
    fileModel_->setNameFilters({QStringLiteral("*.txt")});
    fileModel_->setNameFilterDisables(false);  // hide the others, do not gray them
    fileModel_->setReadOnly(true);
    file1_->setObjectName(QStringLiteral("File1"));
    file1_->setAccessibleName(QStringLiteral("Parameter files (*.txt)"));
    file1_->setGeometry(layout::toPixels(layout::kFileList));
    file1_->setModel(fileModel_);
    file1_->setSelectionMode(QAbstractItemView::SingleSelection);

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
    connect(file1_->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) { onFileCurrentChanged(current); });

    setDirectory(QDir::currentPath());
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
    drive_ = root;
    const int item = drive1_->findData(root);
    if (item >= 0) drive1_->setCurrentIndex(item);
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

    fileModel_->setRootPath(dir);
    file1_->setRootIndex(fileModel_->index(dir));
    file1_->selectionModel()->clear();  // nothing selected in the new directory
    if (changed) emit directoryChanged(directory_);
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

void FilePanel::onFileCurrentChanged(const QModelIndex& index) {
    if (!index.isValid() || index.parent() != file1_->rootIndex()) return;
    txtFileName_->setText(fileModel_->fileName(index));
}

QString FilePanel::selectedFileName() const {
    const QModelIndexList selected = file1_->selectionModel()->selectedIndexes();
    for (const QModelIndex& index : selected) {
        if (index.parent() == file1_->rootIndex() && !fileModel_->isDir(index))
            return fileModel_->fileName(index);
    }
    return {};
}

QString FilePanel::fileNameText() const {
    return txtFileName_->text();
}

bool FilePanel::selectFile(const QString& name) {
    const QModelIndex root = file1_->rootIndex();
    for (int row = 0; row < fileModel_->rowCount(root); ++row) {
        const QModelIndex index = fileModel_->index(row, 0, root);
        if (fileModel_->fileName(index) == name) {
            file1_->setCurrentIndex(index);
            file1_->selectionModel()->select(index, QItemSelectionModel::ClearAndSelect);
            return true;
        }
    }
    return false;
}

}  // namespace qx84r
