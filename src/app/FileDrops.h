// A parameter file dropped on the main window, wherever it lands (a grid
// cell, a panel, the canvas): the window opens it instead of a cell taking
// the path as text.
#pragma once

#include <QObject>

namespace qx84r {

class Form1;

class FileDrops : public QObject {
    Q_OBJECT
public:
    // Watches the drags over `form` and its children for as long as `form` lives.
    explicit FileDrops(Form1* form);
    ~FileDrops() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Form1* form_;
};

}  // namespace qx84r
