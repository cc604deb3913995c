/*
 * Turns the end of a full write, a change write or a Verify into the sentence the operator reads.
 * The functions keep no state: each works from its arguments alone and puts its text in one of two
 * places of the TransferReport, the second field when the transfer stopped or left something open,
 * the third when it ended as wanted. The switches return for Finished and Cancelled, while Failed
 * breaks out to the return after the switch, where the fault's own text is worked in.
 */
#include "app/TransferReports.h"

#include <QCoreApplication>
#include <QStringList>
#include <algorithm>

#include "io/QtText.h"
#include "table/Text.h"
#include "transfer/WriteOutcome.h"
#include "transfer/WriteSequence.h"

namespace qx84r {

namespace {
// The context of these reports' sentences in the translations.
struct ReportText {
    Q_DECLARE_TR_FUNCTIONS(qx84r::TransferReports)
};

// Cells named one by one in a message before the rest are counted.
constexpr qsizetype kCellsNamed = 4;

// One and many are separate sentences, so that a translation can word them apart; 0 takes the
// plural.
QString commandsWord(int count) {
    return count == 1 ? ReportText::tr("1 command") : ReportText::tr("%1 commands").arg(count);
}
}  // namespace

// The count must not be negative: the cast to size_t would turn -1 into a huge number.
QString cellsWord(int count) {
    return toQString(cellCount(static_cast<std::size_t>(count)));
}

TransferReport fullWriteReport(TransferOutcome outcome, int sent, const QString& message,
                               const QString& port, bool readBack) {
    const int total = WriteSequence::kTotalCommands;
    // Used by the cancelled and failed sentences below, to say what a full write stopped after
    // this many commands amounts to.
    const QString what = toQString(describeStop(JournalEntry::Kind::Full, fullWriteCells(), sent));
    switch (outcome) {
        case TransferOutcome::Finished:
            // Nothing was read: what the controller took is not known yet.
            return {true,
                    {},
                    readBack ? ReportText::tr("Wrote %1 commands to %2; reading them back")
                                   .arg(total)
                                   .arg(port)
                             : ReportText::tr("Wrote %1 commands to %2, not read back: Verify "
                                              "confirms them")
                                   .arg(total)
                                   .arg(port)};
        case TransferOutcome::Cancelled:
            return {false,
                    ReportText::tr("Write cancelled after %1 of %2 commands: %3")
                        .arg(sent)
                        .arg(total)
                        .arg(what),
                    {}};
        case TransferOutcome::Failed:
            break;
    }
    // With nothing sent there is no partial write to describe, so the message stands alone.
    return {false,
            sent > 0 ? ReportText::tr("%1; write stopped after %2 of %3 commands: %4")
                           .arg(message)
                           .arg(sent)
                           .arg(total)
                           .arg(what)
                     : message,
            {}};
}

// The cells counted in `unknown` are part of `cells`, so it must not exceed their number: 5 cells
// with 2 unknown read as 3 changed and 2 not known before.
TransferReport changeWriteReport(TransferOutcome outcome, const ChangeWriteReport& report,
                                 const std::vector<CellAt>& cells, int unknown,
                                 const QString& message) {
    const int count = static_cast<int>(cells.size());
    const int commands = WriteSequence::commandCount(cells);
    // report.sent counts commands, while the messages below speak of cells, hence the conversion.
    const int whole = cellsSentWhole(cells, report.sent);
    const QString wrote =
        unknown != 0 ? ReportText::tr("Wrote %1 (%2 changed, %3 not known before) in %4")
                           .arg(cellsWord(count))
                           .arg(count - unknown)
                           .arg(unknown)
                           .arg(commandsWord(report.sent))
        : count == 1 ? ReportText::tr("Wrote 1 changed cell in %1").arg(commandsWord(report.sent))
                     : ReportText::tr("Wrote %1 changed cells in %2")
                           .arg(count)
                           .arg(commandsWord(report.sent));
    switch (outcome) {
        case TransferOutcome::Finished: {
            QStringList unconfirmed;
            // Relies on a finished transfer bringing a check for every cell written: the loop sees
            // the checks alone, and an empty list reads as all confirmed.
            for (const CellCheck& check : report.checks)
                if (!check.confirmed) unconfirmed << toQString(check.describe());
            if (unconfirmed.isEmpty())
                return {false, {}, ReportText::tr("%1; all confirmed").arg(wrote)};
            // Signed, so with 3 unconfirmed cells this is -1 and nothing is added. With 6, four
            // are named and "and 2 more" follows.
            const qsizetype more = unconfirmed.size() - kCellsNamed;
            QStringList named = unconfirmed.mid(0, kCellsNamed);
            if (more > 0) named << ReportText::tr("and %1 more").arg(more);
            return {false,
                    ReportText::tr("%1; %2 not confirmed: %3")
                        .arg(wrote, cellsWord(int(unconfirmed.size())),
                             named.join(QStringLiteral("; "))),
                    {}};
        }
        case TransferOutcome::Cancelled:
            // Commands still unsent mean the cancel came during the writing; once all are out, it
            // can only have come during the read-back, and then every cell counts as written.
            return {false,
                    report.sent < commands
                        ? ReportText::tr("Write Changes cancelled: %1 of %2 changed cells "
                                         "written, none read back")
                              .arg(whole)
                              .arg(count)
                        : ReportText::tr("Write Changes cancelled during the read-back: %1 "
                                         "written, not confirmed")
                              .arg(cellsWord(count)),
                    {}};
        case TransferOutcome::Failed:
            break;
    }
    // Tested ahead of the general failure below, because here the writing itself was done and only
    // its confirmation is lacking; the fault's text then takes the place of `message`.
    if (!report.readBackFault.isEmpty()) {
        // Counted down from all the cells, since a read-back that broke off may leave some without
        // a check, and those are unconfirmed too: 10 cells with 4 checks, 3 of them confirmed,
        // leave 7.
        const int unconfirmed =
            count - static_cast<int>(std::ranges::count_if(
                        report.checks, [](const CellCheck& check) { return check.confirmed; }));
        return {false,
                unconfirmed == 1
                    ? ReportText::tr("Write Changes: 1 cell written, not confirmed: the "
                                     "read-back failed: %1")
                          .arg(report.readBackFault)
                    : ReportText::tr("Write Changes: %1 cells written, not confirmed: the "
                                     "read-back failed: %2")
                          .arg(unconfirmed)
                          .arg(report.readBackFault),
                {}};
    }
    return {false,
            report.sent > 0 ? ReportText::tr("%1; %2 of %3 changed cells written")
                                  .arg(message)
                                  .arg(whole)
                                  .arg(count)
                            : message,
            {}};
}

TransferReport verifyReport(TransferOutcome outcome, int marked, int unknown, int cellsRead,
                            const QString& fault, const QString& port) {
    // Capped, so that the sentences never claim more cells read than the grid has.
    const int read = std::min(cellsRead, kCellCount);
    switch (outcome) {
        case TransferOutcome::Finished:
            // Comes before the look at `marked`: no marks prove nothing about cells whose values
            // are not known, so the grid may be called verified only when both counts are 0.
            if (unknown > 0)  // the unit changed while the speeds were read
                return {false,
                        ReportText::tr("Verify: %1 not known in this unit; press Verify again")
                            .arg(cellsWord(unknown)),
                        {}};
            if (marked == 0)
                return {false,
                        {},
                        ReportText::tr("Verified %1 cells on %2: the controller holds the grid")
                            .arg(kCellCount)
                            .arg(port)};
            // The arg() belongs to the plural sentence alone; the singular has no placeholder to
            // fill.
            return {false,
                    marked == 1
                        ? ReportText::tr("Verify: 1 cell differs from the controller and is "
                                         "marked")
                        : ReportText::tr("Verify: %1 cells differ from the controller and "
                                         "are marked")
                              .arg(marked),
                    {}};
        case TransferOutcome::Cancelled:
            return {false,
                    ReportText::tr("Verify cancelled after %1 of %2 cells; the grid was not "
                                   "changed; %3 not known until a Verify reads them")
                        .arg(read)
                        .arg(kCellCount)
                        .arg(cellsWord(unknown)),
                    {}};
        case TransferOutcome::Failed:
            break;
    }
    // The fault goes in after the numbers and in one call with the cell count, so a percent sign
    // in its text is not taken for a placeholder.
    return {false,
            ReportText::tr("Verify stopped after %1 of %2 cells: %3; the grid was not changed; "
                           "%4 not known until a Verify reads them")
                .arg(read)
                .arg(kCellCount)
                .arg(fault, cellsWord(unknown)),
            {}};
}

}  // namespace qx84r
