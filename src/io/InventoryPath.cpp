/*
 * Picks the inventory file from the first source that names one and keeps that source beside the
 * path, so that a message can tell where a missing file was expected.
 */
#include "io/InventoryPath.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <cstdlib>

#include "io/QtText.h"
#include "table/Phrase.h"

namespace qx84r::InventoryPath {

Choice choose(const std::string& given) {
    if (!given.empty()) return {given, "given"};
    const QString fromEnvironment = qEnvironmentVariable("QX84R_INVENTORY");
    // A variable that is set but empty counts as not set, so the default still applies.
    if (!fromEnvironment.isEmpty()) return {toStdString(fromEnvironment), "QX84R_INVENTORY"};
    return {defaultPath(), "default"};
}

std::string defaultPath() {
    // The generic folder with one of our own, so that the window and
    // qx84rctl find the same file.
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return toStdString(QDir(base).filePath(QStringLiteral("qx84r/controllers.toml")));
}

bool exists(const std::string& path) {
    // Follows symbolic links: a link whose target is gone counts as missing.
    return QFileInfo::exists(toQString(path));
}

std::string missingDefault(const std::string& path) {
    return say(QX84R_TEXT("qx84r::InventoryPath",
                          "no inventory: %1 does not exist; give --inventory FILE or set "
                          "QX84R_INVENTORY"),
               {path});
}

}  // namespace qx84r::InventoryPath
