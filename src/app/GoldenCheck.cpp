/*
 * Holds what was read from the controller against a golden file and puts the result into one
 * sentence. The file is loaded on each call, the ignored fields are dropped, and the known values
 * are laid over a copy of the file's table. The counts of compared, differing and unread cells
 * then choose the wording. Nothing is kept between calls.
 */
#include "app/GoldenCheck.h"

#include <QFileInfo>
#include <algorithm>

#include "app/FileActions.h"
#include "app/TransferReports.h"
#include "fleet/Check.h"
#include "io/QtText.h"

namespace qx84r {

QString GoldenCheck::statement(const GoldenFile& golden, const Baseline& baseline,
                               SpeedUnit current) {
    const QFileInfo file(golden.path);
    const QString name = file.fileName();
    const FileActions::Result loaded = FileActions::load(file.absolutePath(), name);
    if (!loaded.loaded) return tr("The golden file was not read: %1").arg(loaded.status);
    const ChannelTable& want = *loaded.loaded;

    std::vector<ParameterField> leftOut = golden.ignore;
    const bool speedsOut = want.speedUnit() != current;
    if (speedsOut)
        for (ParameterField f : kAllFields)
            if (isSpeed(f) && std::ranges::find(leftOut, f) == leftOut.end()) leftOut.push_back(f);

    // What was read, over the golden file's own cells where nothing was:
    // those then differ in nothing and are counted as not read instead.
    ChannelTable read = want;
    // Indexed in the order of cellAt(), with no value where nothing is known in the unit
    // `current`.
    const std::vector<std::optional<std::string>> known = baseline.known(current);
    int compared = 0;
    int notRead = 0;
    for (int i = 0; i < kCellCount; ++i) {
        const CellAt cell = cellAt(i);
        if (std::ranges::find(leftOut, cell.field) != leftOut.end()) continue;
        const auto& value = known[static_cast<size_t>(i)];
        // A value that was written but not confirmed counts as not read, even though one is known.
        if (!value || baseline.unconfirmed(cell, current)) {
            ++notRead;
            continue;
        }
        read.setCell(cell.field, cell.channel, *value);
        ++compared;
    }
    if (compared == 0)
        return tr("Read the controller to hold it against the golden file %1").arg(name);
    const auto differ = static_cast<int>(fleet::driftFrom(want, read, leftOut).size());
    // With no difference but 40 cells unread the last form is used: "0 cells differ from the
    // golden file ...", followed by "; 40 cells not read". "Matches" needs both counts to be 0.
    QString text =
        differ == 0 && notRead == 0 ? tr("The controller matches the golden file %1").arg(name)
        : differ == 1               ? tr("1 cell differs from the golden file %1").arg(name)
                      : tr("%1 cells differ from the golden file %2").arg(differ).arg(name);
    if (notRead > 0) text += tr("; %1 not read").arg(cellsWord(notRead));
    if (speedsOut)
        text += tr("; speeds left out: the golden file is in %1")
                    .arg(toQString(std::string(unitName(want.speedUnit()))));
    return text;
}

}  // namespace qx84r
