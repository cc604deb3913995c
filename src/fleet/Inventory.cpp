#include "fleet/Inventory.h"

#include <algorithm>
#include <array>
#include <map>
#include <set>

#include "files/ParameterFile.h"
#include "fleet/FileText.h"

// toml++ as a header-only library, compiled into this file alone.
#include <toml++/toml.h>

namespace qx84r::fleet {

namespace {

constexpr std::array<std::string_view, 5> kKeys = {"port", "golden", "ignore", "unit", "timeout"};

std::string lower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// The key as written in TOML: bare when it can be, else quoted.
std::string tomlKey(std::string_view key) {
    const bool bare = !key.empty() && std::all_of(key.begin(), key.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '-' || c == '_';
    });
    if (bare) return std::string(key);
    std::string out = "\"";
    for (const char c : key) {
        if (c == '"' || c == '\\') out += '\\';
        if (static_cast<unsigned char>(c) < 0x20) {
            static constexpr char kHex[] = "0123456789ABCDEF";
            out += "\\u00";
            out += kHex[(c >> 4) & 0xF];
            out += kHex[c & 0xF];
            continue;
        }
        out += c;
    }
    return out + "\"";
}

std::string typeName(toml::node_type type) {
    switch (type) {
        case toml::node_type::table:
            return "a table";
        case toml::node_type::array:
            return "a list";
        case toml::node_type::string:
            return "a string";
        case toml::node_type::integer:
            return "an integer";
        case toml::node_type::floating_point:
            return "a floating-point number";
        case toml::node_type::boolean:
            return "a boolean";
        case toml::node_type::date:
            return "a date";
        case toml::node_type::time:
            return "a time";
        case toml::node_type::date_time:
            return "a date and time";
        case toml::node_type::none:
            break;
    }
    return "nothing";
}

std::string fieldList() {
    std::string out;
    for (std::size_t i = 0; i < kAllFields.size(); ++i) {
        if (i > 0) out += i + 1 == kAllFields.size() ? " and " : ", ";
        out += fieldLabel(kAllFields[i]);
    }
    return out;
}

int lineOf(const toml::source_region& where) {
    return static_cast<int>(where.begin.line);
}

// The parts of one inventory being read, and its errors, each naming the
// file and the line.
class Reader {
public:
    Reader(std::string path) : path_(std::move(path)) {
        const std::filesystem::path file = pathFromUtf8(path_);
        folder_ = file.parent_path();
    }

    Inventory read(std::string_view text) {
        toml::table root;
        try {
            root = toml::parse(text, path_);
        } catch (const toml::parse_error& e) {
            // "Error while parsing ..." begins a sentence of ours after the line.
            std::string what(e.description());
            if (what.rfind("Error ", 0) == 0) what[0] = 'e';
            throw InventoryError(path_ + ":" + std::to_string(lineOf(e.source())) + ": " + what);
        }
        Inventory inventory;
        inventory.path = path_;
        for (auto&& [key, node] : root) {
            if (key.str() != "controllers")
                fail(lineOf(key.source()), tomlKey(key.str()),
                     "unknown key; an inventory holds [controllers.NAME] tables");
            const toml::table* controllers = node.as_table();
            if (controllers == nullptr)
                fail(lineOf(node.source()), "controllers",
                     "a table was expected, found " + typeName(node.type()));
            for (auto&& [name, entry] : *controllers)
                inventory.controllers.push_back(
                    readEntry(std::string(name.str()), lineOf(name.source()), entry));
        }
        std::stable_sort(
            inventory.controllers.begin(), inventory.controllers.end(),
            [](const InventoryEntry& a, const InventoryEntry& b) { return a.line < b.line; });
        return inventory;
    }

private:
    [[noreturn]] void fail(int line, const std::string& key, const std::string& problem) const {
        throw InventoryError(path_ + ":" + std::to_string(line) + ": " + key + ": " + problem);
    }

    InventoryEntry readEntry(const std::string& name, int line, const toml::node& node) {
        const std::string where = "controllers." + tomlKey(name);
        if (!isPlainName(name))
            fail(line, where,
                 "the name is not a plain file name (letters, digits, - _ and . only; not . "
                 "or ..)");
        const toml::table* table = node.as_table();
        if (table == nullptr)
            fail(lineOf(node.source()), where,
                 "a table was expected ([controllers." + tomlKey(name) +
                     "] with port = ...), found " + typeName(node.type()));
        InventoryEntry entry;
        entry.name = name;
        entry.line = line;
        std::optional<SpeedUnit> unit;
        int unitLine = 0;
        int goldenLine = 0;
        for (auto&& [key, value] : *table) {
            const std::string k(key.str());
            const std::string at = where + "." + tomlKey(k);
            const int keyLine = lineOf(key.source());
            if (std::find(kKeys.begin(), kKeys.end(), k) == kKeys.end())
                fail(keyLine, at,
                     "unknown key; the keys are port, golden, ignore, unit and timeout");
            if (k == "port") {
                entry.port = stringOf(value, keyLine, at);
                entry.portLine = keyLine;
                if (entry.port.empty()) fail(keyLine, at, "empty; give the port's name");
            } else if (k == "golden") {
                entry.golden = stringOf(value, keyLine, at);
                goldenLine = keyLine;
                if (entry.golden.empty()) fail(keyLine, at, "empty; give a parameter file");
            } else if (k == "ignore") {
                entry.ignore = fieldsOf(value, keyLine, at);
            } else if (k == "unit") {
                const std::string text = stringOf(value, keyLine, at);
                const std::string u = lower(text);
                if (u == "code")
                    unit = SpeedUnit::Code;
                else if (u == "pps")
                    unit = SpeedUnit::Pps;
                else
                    fail(keyLine, at, "\"" + text + "\" is neither code nor pps");
                unitLine = keyLine;
            } else if (k == "timeout") {
                const toml::value<std::int64_t>* ms = value.as_integer();
                if (ms == nullptr)
                    fail(
                        keyLine, at,
                        "milliseconds (an integer) were expected, found " + typeName(value.type()));
                if (ms->get() < kMinTimeoutMs || ms->get() > kMaxTimeoutMs)
                    fail(keyLine, at,
                         std::to_string(ms->get()) + " is not a number of milliseconds between " +
                             std::to_string(kMinTimeoutMs) + " and " +
                             std::to_string(kMaxTimeoutMs));
                entry.timeout = std::chrono::milliseconds(ms->get());
            }
        }
        if (entry.portLine == 0)
            fail(line, where,
                 "no port; add port = \"/dev/ttyUSB0\" (or a socket:// or rfc2217:// URL)");
        if (!entry.golden.empty()) {
            entry.goldenTable = readGolden(entry.golden, goldenLine, where + ".golden");
            entry.golden = goldenPath(entry.golden);
        }
        if (unit && entry.goldenTable && *unit != entry.goldenTable->speedUnit())
            fail(unitLine, where + ".unit",
                 std::string(*unit == SpeedUnit::Code ? "code" : "pps") + ", but the golden file " +
                     entry.golden + " is in " +
                     std::string(unitName(entry.goldenTable->speedUnit())) +
                     "; leave unit out or make them agree");
        entry.unit = unit                ? *unit
                     : entry.goldenTable ? entry.goldenTable->speedUnit()
                                         : SpeedUnit::Code;
        return entry;
    }

    std::string stringOf(const toml::node& value, int line, const std::string& at) const {
        const toml::value<std::string>* text = value.as_string();
        if (text == nullptr)
            fail(line, at, "a string was expected, found " + typeName(value.type()));
        return text->get();
    }

    std::vector<ParameterField> fieldsOf(const toml::node& value, int line,
                                         const std::string& at) const {
        const toml::array* list = value.as_array();
        if (list == nullptr)
            fail(line, at,
                 "a list of field names was expected (ignore = [\"Position\"]), found " +
                     typeName(value.type()));
        std::set<int> chosen;
        for (const toml::node& item : *list) {
            const toml::value<std::string>* text = item.as_string();
            if (text == nullptr)
                fail(line, at,
                     "a list of field names was expected, found " + typeName(item.type()) +
                         " in it");
            const auto field = fieldByName(text->get());
            if (!field)
                fail(line, at,
                     "\"" + text->get() + "\" is not a field; the fields are " + fieldList());
            chosen.insert(fieldIndex(*field));
        }
        std::vector<ParameterField> fields;
        for (const int i : chosen) fields.push_back(kAllFields[static_cast<std::size_t>(i)]);
        return fields;
    }

    // The golden file's path as the user sees it: relative to the inventory's
    // folder, or as written when absolute.
    std::string goldenPath(const std::string& written) const {
        const std::filesystem::path given = pathFromUtf8(written);
        if (given.is_absolute() || folder_.empty()) return written;
        return utf8FromPath(folder_ / given);
    }

    ChannelTable readGolden(const std::string& written, int line, const std::string& at) const {
        const std::string path = goldenPath(written);
        std::string text;
        try {
            text = readBoundedFile(path, ParameterFile::kMaxFileSize,
                                   "larger than 64 KiB; a parameter file is under 1 KiB");
        } catch (const FileTextError& e) {
            fail(line, at, e.what());
        }
        try {
            return ParameterFile::decode(text);
        } catch (const ParameterFile::Error& e) {
            fail(line, at, path + ": " + e.what());
        }
    }

    std::string path_;
    std::filesystem::path folder_;
};

}  // namespace

const InventoryEntry* Inventory::find(std::string_view name) const {
    for (const InventoryEntry& e : controllers)
        if (e.name == name) return &e;
    return nullptr;
}

std::string Inventory::names() const {
    std::string out;
    for (std::size_t i = 0; i < controllers.size(); ++i) {
        if (i > 0) out += i + 1 == controllers.size() ? " and " : ", ";
        out += controllers[i].name;
    }
    return out;
}

bool isPlainName(std::string_view name) {
    if (name.empty() || name == "." || name == "..") return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '-' || c == '_' || c == '.';
    });
}

std::optional<ParameterField> fieldByName(std::string_view name) {
    const std::string wanted = lower(name);
    for (const ParameterField f : kAllFields)
        if (wanted == lower(fieldLabel(f)) || wanted == lower(fieldName(f))) return f;
    return std::nullopt;
}

Inventory loadInventory(const std::string& path) {
    std::string text;
    try {
        text = readBoundedFile(path, kMaxInventorySize,
                               "larger than 1 MiB; an inventory is a few lines per controller");
    } catch (const FileTextError& e) {
        throw InventoryError("could not read the inventory " + path + ": " + e.reason());
    }
    return parseInventory(text, path);
}

Inventory parseInventory(std::string_view text, const std::string& path) {
    return Reader(path).read(text);
}

}  // namespace qx84r::fleet
