// The golden file of the controller in use (the inventory's `golden`): what
// the side panel says after each read about how the controller, as read,
// stands against it. It rests on what the reads showed alone, never on the
// grid: a cell that was not read (or was written since it was) is counted as
// not read, and "matches" is said only when every cell was read and equals
// the golden file.
#pragma once

#include <QCoreApplication>
#include <QString>
#include <vector>

#include "table/Baseline.h"
#include "table/ChannelTable.h"

namespace qx84r {

// An inventory's controller that has a golden file.
struct GoldenFile {
    QString controller;                  // its inventory name
    QString port;                        // as the inventory gives it
    QString path;                        // the golden file, absolute
    std::vector<ParameterField> ignore;  // the fields the inventory's check leaves out
};

class GoldenCheck {
    Q_DECLARE_TR_FUNCTIONS(qx84r::GoldenCheck)
public:
    // Reads the golden file anew and holds what `baseline` knows, in the
    // grid's unit `current`, against it, leaving out the ignored fields (and
    // the speeds when the golden file is in the other unit):
    // "The controller matches the golden file press-2.txt",
    // "3 cells differ from the golden file press-2.txt; 40 cells not read",
    // "Read the controller to hold it against the golden file press-2.txt"
    // (no cell read since the last write or Connect), or why
    // the golden file could not be read.
    static QString statement(const GoldenFile& golden, const Baseline& baseline, SpeedUnit current);
};

}  // namespace qx84r
