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
#include <QShortcut>
#include <QStorageInfo>
#include <QStringListModel>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QTreeView>
#include <algorithm>
#include <cmath>
#include <functional>

#include "app/Layout.h"
#include "app/NamedComboBox.h"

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

// Rows tall enough for the lowest stroke of a name: some fonts (IPAGothic,
// which a Japanese desktop uses) draw "_" at the very bottom of their
// descent, where a row of the font's height cuts it off as soon as the text
// sits a fraction of a pixel lower, and "A_mod.txt" reads "A mod.txt". The
// text keeps to the top of its row; the room below holds the lowest ink with
// a pixel to spare.
class WholeGlyphRows : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        const QFontMetricsF metrics(option.font);
        const qreal lowest = metrics.boundingRect(QStringLiteral("_gjpqy")).bottom();
        const int below = int(std::ceil(lowest)) + 1 - int(std::ceil(metrics.descent()));
        if (below > 0) size.rheight() += below;
        return size;
    }

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        option->displayAlignment =
            (option->displayAlignment & ~Qt::AlignVertical_Mask) | Qt::AlignTop;
    }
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
//
// This runs on the lister's thread, which must never run a regular
// expression: Qt keeps a JIT stack for them per thread, and with MinGW the
// clean-up of that stack when the thread ends reads memory the thread's
// storage has already given back, faults, and leaves the program unable to
// end (the window goes, the process stays). A name filter of QDirIterator
// is such an expression, so the suffix is compared here instead, without
// case, as the filter "*.txt" would.
QStringList textFilesIn(const QString& dir, const std::function<bool()>& superseded) {
    QStringList names;
    QDirIterator it(dir, QDir::Files);
    while (it.hasNext()) {
        it.next();
        if (!it.fileName().endsWith(QLatin1String(".txt"), Qt::CaseInsensitive)) continue;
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
    : QObject(form), fileModel_(new QStringListModel(this)), revealTimer_(new QTimer(this)) {
    // Made in tab order, the window's reading order: name box, drive,
    // directories, files.
    fileNameBox_ = new QLineEdit(form);
    driveChooser_ = new NamedComboBox(form);
    folderTree_ = new QTreeView(form);
    fileList_ = new FileList(form);
    QWidget::setTabOrder(fileNameBox_, driveChooser_);
    QWidget::setTabOrder(driveChooser_, folderTree_);
    QWidget::setTabOrder(folderTree_, fileList_);

    fileNameBox_->setObjectName(QStringLiteral("txtFileName"));
    fileNameBox_->setAccessibleName(tr("File name for Save"));
    fileNameBox_->setGeometry(layout::toPixels(layout::kFileName));
    fileNameBox_->setText(QStringLiteral(" "));
    fileNameBox_->setTextMargins(0, 0, 0, 0);

    driveChooser_->setObjectName(QStringLiteral("Drive1"));
    driveChooser_->setAccessibleName(tr("Drive"));
    driveChooser_->setGeometry(layout::toPixels(layout::kDriveList));

    dirIcons_ = std::make_unique<FolderIcons>(form->style()->standardIcon(QStyle::SP_DirIcon));
    folderTree_->setObjectName(QStringLiteral("Dir1"));
    folderTree_->setAccessibleName(tr("Folder"));
    folderTree_->setGeometry(layout::toPixels(layout::kDirList));
    folderTree_->setItemDelegate(new WholeGlyphRows(folderTree_));
    makeFolderModel();
    folderTree_->setHeaderHidden(true);
    folderTree_->setIndentation(10);
    folderTree_->header()->setStretchLastSection(false);
    folderTree_->setSelectionMode(QAbstractItemView::SingleSelection);
    folderTree_->viewport()->installEventFilter(this);

    fileList_->setObjectName(QStringLiteral("File1"));
    fileList_->setAccessibleName(tr("Parameter files (*.txt)"));
    fileList_->setGeometry(layout::toPixels(layout::kFileList));
    fileList_->setModel(fileModel_);
    fileList_->setItemDelegate(new WholeGlyphRows(fileList_));
    fileList_->setSelectionMode(QAbstractItemView::SingleSelection);
    fileList_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // One line of text each: laid out without measuring every name.
    fileList_->setUniformItemSizes(true);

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
    fillDrives();
    connect(driveChooser_, &QComboBox::activated, this,
            [this](int index) { setDrive(driveChooser_->itemData(index).toString()); });
    connect(folderTree_, &QAbstractItemView::clicked, this,
            [this](const QModelIndex& index) { onDirClicked(index); });
    // A file is chosen by selecting it (a click, the arrow keys), or by a
    // click on the one already selected; the current item alone, which the
    // view also moves on its own, chooses nothing.
    connect(fileList_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this](const QItemSelection& selected) {
                if (!selected.indexes().isEmpty()) copyFileName(selected.indexes().first());
            });
    connect(fileList_, &QAbstractItemView::clicked, this,
            [this](const QModelIndex& index) { copyFileName(index); });
    // A folder's path typed into the name box opens that folder.
    connect(fileNameBox_, &QLineEdit::returnPressed, this, [this] { openTypedFolder(); });
    // F5 anywhere in the window reads the tree and the list anew.
    auto* refreshKey = new QShortcut(QKeySequence(Qt::Key_F5), form);
    refreshKey->setContext(Qt::WindowShortcut);
    connect(refreshKey, &QShortcut::activated, this, &FilePanel::refresh);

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

void FilePanel::makeFolderModel() {
    // Dir1 reads each folder when it is first shown, and again only when
    // it is read anew (refresh()): it does not watch the disk. Nor does it
    // follow links (Windows alone does): finding a link's target runs a
    // regular expression on the model's own thread, which must run none
    // (see textFilesIn). A junction such as "Documents and Settings" still
    // shows, and opens, as a folder.
    auto* model = new QFileSystemModel(this);
    model->setOptions(QFileSystemModel::DontWatchForChanges |
                      QFileSystemModel::DontUseCustomDirectoryIcons |
                      QFileSystemModel::DontResolveSymlinks);
    model->setIconProvider(dirIcons_.get());
    model->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Drives);
    model->setReadOnly(true);
    connect(model, &QFileSystemModel::directoryLoaded, this, [this](const QString& loaded) {
        if (!revealPending_ || !isUnder(directory_, cleanAbsolute(loaded))) return;
        if (cleanAbsolute(loaded) == directory_) directoryLoaded_ = true;
        revealTimer_->start();
    });
    connect(model, &QAbstractItemModel::layoutChanged, this, [this] {
        if (revealPending_) revealTimer_->start();
    });
    QFileSystemModel* old = dirModel_;
    dirModel_ = model;
    folderTree_->setModel(model);
    for (int c = 1; c < model->columnCount(); ++c) folderTree_->hideColumn(c);
    folderTree_->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    connect(folderTree_->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) { onDirCurrentChanged(current); });
    delete old;  // its reading thread ends with it
}

// The folders open in Dir1 below `parent`.
void FilePanel::collectOpen(const QModelIndex& parent, QStringList& open) const {
    for (int row = 0; row < dirModel_->rowCount(parent); ++row) {
        const QModelIndex child = dirModel_->index(row, 0, parent);
        if (!folderTree_->isExpanded(child)) continue;
        open << dirModel_->filePath(child);
        collectOpen(child, open);
    }
}

void FilePanel::refresh() {
    QStringList open;
    collectOpen(folderTree_->rootIndex(), open);
    makeFolderModel();
    dirModel_->setRootPath(drive_);
    folderTree_->setRootIndex(drive_ == QLatin1String("/") ? QModelIndex()
                                                           : dirModel_->index(drive_));
    for (const QString& path : open)
        if (QFileInfo(path).isDir()) folderTree_->expand(dirModel_->index(path));
    // A folder that is gone gives way to the nearest one above it that is there.
    QString dir = directory_;
    while (!QFileInfo(dir).isDir()) {
        const QString up = QFileInfo(dir).path();
        if (up == dir) break;
        dir = up;
    }
    directory_.clear();  // so that it counts as a change: the tree shows it anew
    setDirectory(dir);
}

bool FilePanel::openTypedFolder() {
    const QString typed = fileNameBox_->text().trimmed();
    if (typed.isEmpty()) return false;
    const QFileInfo info(QDir(directory_).filePath(QDir::fromNativeSeparators(typed)));
    if (!info.isDir()) return false;
    const QString dir = cleanAbsolute(info.absoluteFilePath());
    fileNameBox_->setText(QStringLiteral(" "));
    if (dir == directory_)
        refresh();
    else
        setDirectory(dir);
    return true;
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
    for (const QString& root : roots) driveChooser_->addItem(QDir::toNativeSeparators(root), root);
}

void FilePanel::setDrive(const QString& rootPath) {
    const QString root = cleanAbsolute(rootPath);
    const int item = driveChooser_->findData(root);
    if (item >= 0) driveChooser_->setCurrentIndex(item);
    if (root == drive_) return;  // the same drive again: Dir1 stays where it is
    drive_ = root;
    dirModel_->setRootPath(root);
    // The root of the file system is shown as the tree's own top item.
    folderTree_->setRootIndex(root == QLatin1String("/") ? QModelIndex() : dirModel_->index(root));
    setDirectory(root);
}

void FilePanel::setDirectory(const QString& path) {
    const QString dir = cleanAbsolute(path);
    if (drive_.isEmpty() || !isUnder(dir, drive_)) {
        drive_ = driveOf(dir);
        const int item = driveChooser_->findData(drive_);
        if (item >= 0) driveChooser_->setCurrentIndex(item);
        dirModel_->setRootPath(drive_);
        folderTree_->setRootIndex(drive_ == QLatin1String("/") ? QModelIndex()
                                                               : dirModel_->index(drive_));
    }
    const bool changed = dir != directory_;
    directory_ = dir;

    updating_ = true;
    const QModelIndex index = dirModel_->index(dir);
    // Its parents open down to it, and it open on its own subdirectories.
    for (QModelIndex up = index; up.isValid(); up = up.parent()) folderTree_->expand(up);
    if (index.isValid() && index != folderTree_->rootIndex()) {
        folderTree_->setCurrentIndex(index);
        folderTree_->scrollTo(index);
    } else {
        folderTree_->selectionModel()->clear();
    }
    folderTree_->setToolTip(QDir::toNativeSeparators(dir));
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
    if (index.isValid() && index != folderTree_->rootIndex()) {
        folderTree_->scrollTo(index, QAbstractItemView::PositionAtCenter);
        folderTree_->horizontalScrollBar()->setValue(0);  // names start at the left edge
    }
}

void FilePanel::onDirCurrentChanged(const QModelIndex& current) {
    if (updating_ || !current.isValid()) return;
    const QString path = dirModel_->filePath(current);
    if (!path.isEmpty() && cleanAbsolute(path) != directory_) setDirectory(path);
}

// A click on the folder Dir1 already shows chooses it again: Dir1 and File1
// are read anew. (A click on another folder has changed Dir1 on the press already.)
void FilePanel::onDirClicked(const QModelIndex& index) {
    if (!index.isValid() || directoryAtPress_ != directory_) return;
    const QString path = dirModel_->filePath(index);
    // Later: the view still uses `index` once this returns.
    if (!path.isEmpty() && cleanAbsolute(path) == directory_)
        QMetaObject::invokeMethod(this, &FilePanel::refresh, Qt::QueuedConnection);
}

bool FilePanel::eventFilter(QObject* watched, QEvent* event) {
    if (watched == folderTree_->viewport() && event->type() == QEvent::MouseButtonPress)
        directoryAtPress_ = directory_;
    return QObject::eventFilter(watched, event);
}

void FilePanel::copyFileName(const QModelIndex& index) {
    if (index.isValid() && index.model() == fileModel_)
        fileNameBox_->setText(index.data().toString());
}

QString FilePanel::selectedFileName() const {
    const QModelIndexList selected = fileList_->selectionModel()->selectedIndexes();
    return selected.isEmpty() ? QString() : selected.first().data().toString();
}

QString FilePanel::fileNameText() const {
    return fileNameBox_->text();
}

bool FilePanel::selectFile(const QString& name) {
    const int row = fileModel_->stringList().indexOf(name);
    if (row < 0) return false;
    const QModelIndex index = fileModel_->index(row);
    fileList_->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
    return true;
}

}  // namespace qx84r
