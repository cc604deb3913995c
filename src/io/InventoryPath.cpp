#include "io/InventoryPath.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <cstdlib>

#include "io/QtText.h"

namespace qx84r::InventoryPath {

Choice choose(const std::string& given) {
    if (!given.empty()) return {given, "given"};
    const QString fromEnvironment = qEnvironmentVariable("QX84R_INVENTORY");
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
    return QFileInfo::exists(toQString(path));
}

}  // namespace qx84r::InventoryPath
