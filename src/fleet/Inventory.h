// The inventory: the controllers of a hall, each with its port and, where
// there is one, the parameter file it should hold (its golden file). A TOML
// file read with toml++:
//
//     [controllers.press-1]
//     port = "rfc2217://ts-hall2:7001"
//     golden = "golden/press-1.txt"   # relative to the inventory's folder
//     ignore = ["Position"]           # fields the check leaves out
//     unit = "code"                   # code or pps; default: the golden file's
//     timeout = 1500                  # ms for each reply
//     tags = ["hall2", "press"]       # for choosing controllers by --tag
//
// Anything the reader does not take (an unknown key, a wrong type, a bad
// name or field, a golden file that cannot be read or that the cell rule
// refuses) is an InventoryError naming the file, the line and the key:
// "controllers.toml:7: controllers.press-1.ignore: \"Postion\" is not a field; ...".
#pragma once

#include <chrono>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "protocol/Link.h"
#include "table/ChannelTable.h"

namespace qx84r::fleet {

class InventoryError : public std::runtime_error {
public:
    enum class Kind {
        Unread,   // the file could not be read: the sentence says so and names it
        Invalid,  // read, and refused: the sentence starts with the file and the line
        Empty,    // read, and without a controller: the sentence starts with the file
    };
    explicit InventoryError(const std::string& message, Kind kind = Kind::Invalid)
        : std::runtime_error(message), kind_(kind) {}
    // Invalid, "PATH:LINE: KEY: PROBLEM": a key of the file refused.
    static InventoryError at(const std::string& path, int line, const std::string& key,
                             const std::string& problem);
    Kind kind() const { return kind_; }

private:
    Kind kind_;
};

// No inventory comes near this; a larger file is refused unread.
inline constexpr std::size_t kMaxInventorySize = 1024 * 1024;

struct InventoryEntry {
    std::string name;
    std::string port;
    // The golden file as found: its path from the inventory's folder (or as
    // written when absolute); empty when the controller has none.
    std::string golden;
    std::optional<ChannelTable> goldenTable;  // loaded and checked, when there is a golden file
    std::vector<ParameterField> ignore;       // each field once, in table order
    SpeedUnit unit = SpeedUnit::Code;         // `unit`, else the golden file's, else Code
    std::optional<std::chrono::milliseconds> timeout;
    std::vector<std::string> tags;  // `tags`, in the order written, each once
    bool hasTag(std::string_view tag) const;
    int line = 0;      // the line of [controllers.NAME]
    int portLine = 0;  // the line of its port
};

struct Inventory {
    std::string path;                         // as given
    std::vector<InventoryEntry> controllers;  // in the order of the file

    const InventoryEntry* find(std::string_view name) const;
    // "press-1, press-2 and lathe-7", for messages.
    std::string names() const;
};

// A name as backup takes it for NAME.txt: letters, digits, '-', '_' and '.'
// only, not empty, not "." or "..". Names Windows keeps for devices ("con",
// "com1.a") are plain, and refused apart: files/DeviceNames.h.
bool isPlainName(std::string_view name);

// Why `name` cannot name a controller (its file NAME.txt), or an empty
// string when it can: "the name is not a plain file name (...)", "the name
// is kept by Windows for a device (...)". `quoted`: the sentence gives the
// name ("the name \"a b\" is not ...").
std::string nameProblem(std::string_view name, bool quoted = false);

// A field as qx84rctl prints it ("Rate", "Forward DGLS", "ByteF") or as it
// is known in code ("ForwardDgls"), either case.
std::optional<ParameterField> fieldByName(std::string_view name);

// Reads and checks the inventory at `path`; golden files are found from the
// file's folder. Throws InventoryError. Its ports are checked apart
// (fleet/InventoryRule.h: the programs take an inventory through that rule).
Inventory loadInventory(const std::string& path);

// The same for inventory text already read; `path` names it in messages and
// gives the folder of relative golden files.
Inventory parseInventory(std::string_view text, const std::string& path);

}  // namespace qx84r::fleet
