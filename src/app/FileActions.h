// Save and Load of the grid as parameter files in a folder of the file
// panel: the checks of the file name, the question before a file that is no
// parameter file is replaced, and what the window says about each.
#pragma once

#include <QString>
#include <functional>
#include <optional>
#include <vector>

#include "table/CellProblem.h"
#include "table/ChannelTable.h"

namespace qx84r::FileActions {

struct Result {
    QString status;                    // for the status line; empty when all went well
    QString logged;                    // for the message list when all went well
    std::vector<CellProblem> refused;  // cells to flag
    std::optional<ChannelTable> loaded;
};

// A bare file name is required: no folder part, not "." or "..". Returns
// the reason it is refused, or an empty string.
QString checkFileName(const QString& name);

// Saves `table` as `fileName` (surrounding spaces ignored) in `directory`.
// An existing regular file that is no parameter file is replaced only when
// `confirm` says yes.
Result save(const QString& directory, const QString& fileName, const ChannelTable& table,
            const std::function<bool(const QString& question)>& confirm);

// Loads `selectedName` (empty: nothing selected) of `directory`.
Result load(const QString& directory, const QString& selectedName);

}  // namespace qx84r::FileActions
