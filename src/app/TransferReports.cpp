#include "app/TransferReports.h"

#include <QStringList>
#include <algorithm>

#include "io/QtText.h"
#include "transfer/WriteOutcome.h"
#include "transfer/WriteSequence.h"

namespace qx84r {

namespace {
// Cells named one by one in a message before the rest are counted.
constexpr qsizetype kCellsNamed = 4;

QString commandsWord(int count) {
    return count == 1 ? QStringLiteral("1 command") : QStringLiteral("%1 commands").arg(count);
}
}  // namespace

QString cellsWord(int count) {
    return count == 1 ? QStringLiteral("1 cell") : QStringLiteral("%1 cells").arg(count);
}

TransferReport fullWriteReport(TransferOutcome outcome, int sent, const QString& message,
                               const QString& port) {
    const int total = WriteSequence::kTotalCommands;
    const QString what = toQString(describeStop(JournalEntry::Kind::Full, fullWriteCells(), sent));
    switch (outcome) {
        case TransferOutcome::Finished:
            return {true, {}, QStringLiteral("Wrote %1 commands to %2").arg(total).arg(port)};
        case TransferOutcome::Cancelled:
            return {false,
                    QStringLiteral("Write cancelled after %1 of %2 commands: %3")
                        .arg(sent)
                        .arg(total)
                        .arg(what),
                    {}};
        case TransferOutcome::Failed:
            break;
    }
    return {false,
            sent > 0 ? QStringLiteral("%1; write stopped after %2 of %3 commands: %4")
                           .arg(message)
                           .arg(sent)
                           .arg(total)
                           .arg(what)
                     : message,
            {}};
}

TransferReport changeWriteReport(TransferOutcome outcome, const ChangeWriteReport& report,
                                 const std::vector<CellAt>& cells, int unknown,
                                 const QString& message) {
    const int count = static_cast<int>(cells.size());
    const int commands = WriteSequence::commandCount(cells);
    const int whole = cellsSentWhole(cells, report.sent);
    const QString wrote =
        unknown == 0 ? QStringLiteral("Wrote %1 changed %2 in %3")
                           .arg(count)
                           .arg(count == 1 ? QStringLiteral("cell") : QStringLiteral("cells"))
                           .arg(commandsWord(report.sent))
                     : QStringLiteral("Wrote %1 (%2 changed, %3 not known before) in %4")
                           .arg(cellsWord(count))
                           .arg(count - unknown)
                           .arg(unknown)
                           .arg(commandsWord(report.sent));
    switch (outcome) {
        case TransferOutcome::Finished: {
            QStringList unconfirmed;
            for (const CellCheck& check : report.checks)
                if (!check.confirmed) unconfirmed << toQString(check.describe());
            if (unconfirmed.isEmpty())
                return {false, {}, wrote + QStringLiteral("; all confirmed")};
            const qsizetype more = unconfirmed.size() - kCellsNamed;
            QStringList named = unconfirmed.mid(0, kCellsNamed);
            if (more > 0) named << QStringLiteral("and %1 more").arg(more);
            return {false,
                    QStringLiteral("%1; %2 not confirmed: %3")
                        .arg(wrote, cellsWord(int(unconfirmed.size())),
                             named.join(QStringLiteral("; "))),
                    {}};
        }
        case TransferOutcome::Cancelled:
            return {false,
                    report.sent < commands
                        ? QStringLiteral("Write Changes cancelled: %1 of %2 changed cells "
                                         "written, none read back")
                              .arg(whole)
                              .arg(count)
                        : QStringLiteral("Write Changes cancelled during the read-back: %1 "
                                         "written, not confirmed")
                              .arg(cellsWord(count)),
                    {}};
        case TransferOutcome::Failed:
            break;
    }
    return {false,
            report.sent > 0 ? QStringLiteral("%1; %2 of %3 changed cells written")
                                  .arg(message)
                                  .arg(whole)
                                  .arg(count)
                            : message,
            {}};
}

TransferReport verifyReport(TransferOutcome outcome, int marked, int cellsRead,
                            const QString& message, const QString& port) {
    switch (outcome) {
        case TransferOutcome::Finished:
            if (marked == 0)
                return {false,
                        {},
                        QStringLiteral("Verified %1 cells on %2: the controller holds the grid")
                            .arg(kCellCount)
                            .arg(port)};
            return {false,
                    QStringLiteral("Verify: %1 %2 from the controller and %3 marked")
                        .arg(cellsWord(marked),
                             marked == 1 ? QStringLiteral("differs") : QStringLiteral("differ"),
                             marked == 1 ? QStringLiteral("is") : QStringLiteral("are")),
                    {}};
        case TransferOutcome::Cancelled:
            return {false,
                    QStringLiteral("Verify cancelled after %1 of %2 cells; the grid was not "
                                   "changed")
                        .arg(std::min(cellsRead, kCellCount))
                        .arg(kCellCount),
                    {}};
        case TransferOutcome::Failed:
            break;
    }
    return {false, message, {}};
}

}  // namespace qx84r
