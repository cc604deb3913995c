// The drive, directory and file lists and the file-name box of the main
// window: the drive chooser (Drive1) -> the folder tree (Dir1) -> the file
// list (File1), and a click in the file list copies the bare name into the
// name box (txtFileName). Save takes its name from the box, Load from the list.
//
// The file list shows the *.txt files of the tree's folder as they were when the folder
// was chosen: it is read once, on a thread of its own. Neither list watches
// the disk, so folders that other programs keep writing to cost nothing
// while the window is idle; F5, or choosing the tree's folder again, reads
// the tree and the list anew (a folder made or removed since then shows or
// goes). A folder's path typed into the name box (Enter, or Save) opens it.
#pragma once

#include <QObject>
#include <QString>
#include <QThread>
#include <atomic>
#include <memory>

class QAbstractFileIconProvider;
class QComboBox;
class QFileSystemModel;
class QLineEdit;
class QListView;
class QModelIndex;
class QStringListModel;
class QTimer;
class QTreeView;
class QWidget;

namespace qx84r {

class FilePanel : public QObject {
    Q_OBJECT
public:
    // Creates the controls on `form` at their places; starts at the current
    // directory with nothing selected and a single space in the name box.
    explicit FilePanel(QWidget* form);
    ~FilePanel() override;

    QComboBox* driveChooser() const { return driveChooser_; }  // Drive1
    QTreeView* folderTree() const { return folderTree_; }      // Dir1
    QListView* fileList() const { return fileList_; }          // File1
    QLineEdit* fileNameBox() const { return fileNameBox_; }    // txtFileName

    // The folder tree's folder, with '/' separators.
    const QString& directory() const { return directory_; }
    // The name selected in the file list, or an empty string.
    QString selectedFileName() const;
    QString fileNameText() const;

    // Changing the drive sets the folder tree to its root; the drive already
    // chosen leaves the tree where it is. Setting the folder (also to the one
    // it shows) reads the file list anew.
    void setDrive(const QString& rootPath);
    void setDirectory(const QString& path);
    // Scrolls the folder tree to the current directory.
    void revealDirectory();

    // Reads the folder tree and the file list anew from the disk, keeping
    // the tree's open folders and its folder (or, when that is gone, the
    // nearest one above it). F5, and a click on the folder already shown.
    void refresh();
    // When the name box holds the path of a folder that exists (absolute,
    // or from the current folder), opens that folder, empties the box and
    // returns true; else false and nothing changes.
    bool openTypedFolder();

    // Selects a file of the current directory in the file list as a click would.
    bool selectFile(const QString& name);

    // True from a change of directory until the file list holds that folder's files.
    bool isListing() const { return listing_; }
    // True from a change of directory until Dir1 has brought it into view for
    // the last time (once its folder has loaded and settled).
    bool isRevealing() const { return revealPending_; }

signals:
    void directoryChanged(const QString& path);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void makeFolderModel();
    void collectOpen(const QModelIndex& parent, QStringList& open) const;
    void fillDrives();
    void listFiles();
    void showFiles(const QStringList& names);
    void onDirCurrentChanged(const QModelIndex& current);
    void onDirClicked(const QModelIndex& index);
    void copyFileName(const QModelIndex& index);

    // In tab order, which is also the order in which they are made.
    QLineEdit* fileNameBox_ = nullptr;
    QComboBox* driveChooser_ = nullptr;
    QTreeView* folderTree_ = nullptr;
    QListView* fileList_ = nullptr;

    std::unique_ptr<QAbstractFileIconProvider> dirIcons_;
    QFileSystemModel* dirModel_ = nullptr;
    QStringListModel* fileModel_ = nullptr;
    QString drive_;
    QString directory_;
    QString directoryAtPress_;  // the tree's folder when the mouse went down on it
    bool updating_ = false;
    QTimer* revealTimer_ = nullptr;
    bool revealPending_ = false;
    bool directoryLoaded_ = false;

    // The file list is read on listerThread_; every request gets the next number,
    // and a listing that is no longer the latest stops and is dropped.
    QThread listerThread_;
    QObject* lister_ = nullptr;
    std::atomic<quint64> latestListing_{0};
    bool listing_ = false;
};

}  // namespace qx84r
