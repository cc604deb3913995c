// The Traffic window: every line on the wire as the trace shows it, live,
// newest at the bottom. It follows the end while the list is scrolled to the
// bottom and stays where the operator scrolled to otherwise. Copy puts the
// selected lines (all when none is selected) on the clipboard, Clear empties
// the list, Save As writes it as a trace file.
#pragma once

#include <QString>
#include <QWidget>
#include <functional>

class QLabel;
class QListView;
class QPushButton;

namespace qx84r {

class TrafficModel;

class TrafficWindow : public QWidget {
    Q_OBJECT
public:
    explicit TrafficWindow(TrafficModel* model, QWidget* parent = nullptr);

    QListView* list() const { return list_; }

    // What Copy puts on the clipboard: the selected lines in the list's
    // order, or every line when none is selected, in the trace format.
    QString copyText() const;
    // Writes every line to `path` in the trace format as io/OutputPath.h
    // saves: a file is replaced only once it is whole, a device or a FIFO is
    // written in place. Returns an empty string, or why not.
    QString saveTo(const QString& path) const;

    // Asks for the file Save As writes; an empty answer saves nothing. By
    // default a file dialog.
    using FileChooser = std::function<QString(QWidget* parent)>;
    void setFileChooser(FileChooser chooser) { chooser_ = std::move(chooser); }

    // The list shows its last line and will keep doing so as lines arrive.
    bool followsEnd() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void copy();
    void saveAs();
    void showNote(const QString& text);

    TrafficModel* model_;
    QListView* list_;
    QPushButton* copyButton_;
    QPushButton* clearButton_;
    QPushButton* saveButton_;
    QLabel* note_;
    FileChooser chooser_;
    bool atEnd_ = true;  // where the list was when rows began to arrive
};

}  // namespace qx84r
