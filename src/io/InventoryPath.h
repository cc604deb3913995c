// Where the inventory of controllers is found (fleet/Inventory.h reads it):
// the file given on the command line, else $QX84R_INVENTORY, else
// controllers.toml in the programs' configuration folder.
#pragma once

#include <string>

namespace qx84r::InventoryPath {

struct Choice {
    std::string path;
    // "given", "QX84R_INVENTORY" or "default": for a message when the file
    // is not there.
    std::string origin;
};

// `given` (--inventory FILE) when not empty, else $QX84R_INVENTORY when set
// and not empty, else defaultPath().
Choice choose(const std::string& given);

// controllers.toml in the configuration folder of qx84r, the same for every
// program: $XDG_CONFIG_HOME/qx84r/ (by default ~/.config/qx84r/) on Linux,
// %LOCALAPPDATA%/qx84r/ on Windows, ~/Library/Preferences/qx84r/ on macOS.
std::string defaultPath();

// Whether a file (or anything) is at `path`.
bool exists(const std::string& path);

// What both programs say when the default inventory is missing: "no
// inventory: PATH does not exist; give --inventory FILE or set
// QX84R_INVENTORY".
std::string missingDefault(const std::string& path);

}  // namespace qx84r::InventoryPath
