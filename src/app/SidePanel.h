// Under the file panel: Save (cmdWrite), Load (cmdRead) and Compare
// (cmdCompare), what Compare found (lblCompare) with "Take the file's
// values" (cmdTakeFileValues) and "End Compare" (cmdEndCompare), and where
// the grid came from (lblGridOrigin), and the golden file's statement
// (lblGolden) with "Compare with golden" (cmdCompareGolden), made in that
// order, which is also their Tab order. Save takes the name in the file name
// box (a folder's path opens that folder), Load and Compare the file chosen
// in the list.
#pragma once

#include <QCoreApplication>
#include <QObject>

#include "app/Controls.h"

class QLabel;
class QPushButton;
class QWidget;

namespace qx84r {

class AppController;
class FilePanel;

class SidePanel : public QObject {
    Q_DECLARE_TR_FUNCTIONS(qx84r::Form1)
public:
    SidePanel(AppController* controller, FilePanel* files, QWidget* canvas);

    QPushButton* save() const { return save_; }
    ControlStates states() const;
    // What Compare found, and where the grid came from, as they stand.
    void update();
    // The golden file's statement and Compare with golden, shown only for a
    // controller that has a golden file.
    void updateGolden();

private:
    void wire();
    void updateCompare();
    void updateOrigin();

    AppController* controller_;
    FilePanel* files_;
    QPushButton* save_ = nullptr;     // "Save"
    QPushButton* load_ = nullptr;     // "Load"
    QPushButton* compare_ = nullptr;  // "Compare"
    QLabel* compareSummary_ = nullptr;
    QPushButton* takeFileValues_ = nullptr;
    QPushButton* endCompare_ = nullptr;
    QLabel* gridOrigin_ = nullptr;
    QLabel* goldenStatement_ = nullptr;     // the reads against the golden file
    QPushButton* compareGolden_ = nullptr;  // "Compare with golden"
};

}  // namespace qx84r
