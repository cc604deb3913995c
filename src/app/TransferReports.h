// What the window says when a transfer ends: the status line and the line
// for the message list, from how the transfer ended. Pure functions of
// their arguments, so that every wording can be checked on its own.
#pragma once

#include <QString>
#include <vector>

#include "app/TransferWorker.h"
#include "table/CellOrder.h"
#include "transfer/ChangeWrite.h"

namespace qx84r {

struct TransferReport {
    bool resume = false;  // the status line goes back to what still runs
    QString status;       // else the status line's new text (empty: cleared)
    QString logged;       // a line for the message list, or empty
};

// "1 cell", "3 cells".
QString cellsWord(int count);

// A full write of 272 commands that ended after `sent` of them; nothing
// reads them back, unless `readBack` (a Verify follows).
TransferReport fullWriteReport(TransferOutcome outcome, int sent, const QString& message,
                               const QString& port, bool readBack = false);

// A write of `cells` (in write order), `unknown` of which were not known
// on the controller before, with its read-back.
TransferReport changeWriteReport(TransferOutcome outcome, const ChangeWriteReport& report,
                                 const std::vector<CellAt>& cells, int unknown,
                                 const QString& message);

// A Verify that found `marked` cells differing and `unknown` cells not
// known after reading `cellsRead`; `fault` says why it failed.
TransferReport verifyReport(TransferOutcome outcome, int marked, int unknown, int cellsRead,
                            const QString& fault, const QString& port);

}  // namespace qx84r
