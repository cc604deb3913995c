// The drive, directory and file lists and the file-name box of the main
// window: Drive1 -> Dir1 -> File1, and a click in File1 copies the bare name
// into txtFileName. Save takes its name from the box, Load from the list.
#pragma once

#include <QObject>
#include <QString>

class QComboBox;
class QFileSystemModel;
class QLineEdit;
class QListView;
class QModelIndex;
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

    QComboBox* drive1() const { return drive1_; }
    QTreeView* dir1() const { return dir1_; }
    QListView* file1() const { return file1_; }
    QLineEdit* txtFileName() const { return txtFileName_; }

    // Dir1's path, with '/' separators.
    const QString& directory() const { return directory_; }
    // The name selected in File1, or an empty string.
    QString selectedFileName() const;
    QString fileNameText() const;

    // Changing the drive sets Dir1 to its root; changing Dir1 re-reads File1.
    void setDrive(const QString& rootPath);
    void setDirectory(const QString& path);
    // Scrolls Dir1 to the current directory.
    void revealDirectory();

    // Selects a file of the current directory in File1 as a click would.
    bool selectFile(const QString& name);

signals:
    void directoryChanged(const QString& path);

private:
    void fillDrives();
    void onDirCurrentChanged(const QModelIndex& current);
    void onFileCurrentChanged(const QModelIndex& index);

    QComboBox* drive1_;
    QTreeView* dir1_;
    QListView* file1_;
    QLineEdit* txtFileName_;
    QFileSystemModel* dirModel_;
    QFileSystemModel* fileModel_;
    QString drive_;
    QString directory_;
    bool updating_ = false;
    QTimer* revealTimer_;
    bool revealPending_ = false;
    bool directoryLoaded_ = false;
};

}  // namespace qx84r
