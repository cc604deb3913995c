/*
 * Turns the TOML text of an inventory into a list of controllers, each with its port, settings and
 * decoded golden table. The text is first scanned for characters the parser must not meet, then
 * parsed, then walked key by key by a Reader, which holds the inventory's path and folder for
 * messages and for finding golden files. The first problem met ends the reading with an
 * InventoryError, so a caller gets a complete inventory or none. Golden files are read from disk
 * during the walk, even when the inventory itself was passed in as text.
 */
#include "fleet/Inventory.h"

#include <algorithm>
#include <array>
#include <map>
#include <set>

#include "files/DeviceNames.h"
#include "files/ParameterFile.h"
#include "fleet/FileText.h"
#include "table/Phrase.h"

// toml++ as a header-only library, compiled into this file alone. Three of
// its safety nets are set here, before the library's own code:
// - its parser checks a few of its expectations with assert() in debug
//   builds, and an inventory such as "[\\[" then ends the program where a
//   release build tells a parse error; in release builds the same checks
//   are hints to the compiler, which a false one turns into undefined
//   behaviour with clang. Both are off: the parser's own error handling
//   follows each check.
// - a place it takes for unreachable is reached by a character such as
//   U+00A1 where whitespace may stand (its table of Unicode whitespace);
//   there it gives the empty answer ("not whitespace") instead of undefined
//   behaviour.
#include <toml++/impl/preprocessor.h>
#undef TOML_ASSERT
// static_assert(true) takes the semicolon written after the macro and stands wherever a statement
// or a declaration may; the expression is dropped without being evaluated.
#define TOML_ASSERT(expr) static_assert(true)
#undef TOML_ASSERT_ASSUME
#define TOML_ASSERT_ASSUME(expr) static_assert(true)
#include <toml++/toml.h>

namespace qx84r::fleet {

namespace {

// readEntry refuses a key that is not in this list before it looks at the value. A new key needs a
// place here, a branch in readEntry and a mention in the unknown-key message; with no branch it
// would be accepted and ignored.
constexpr std::array<std::string_view, 6> kKeys = {"port", "golden",  "ignore",
                                                   "unit", "timeout", "tags"};

// Changes ASCII letters only and does not depend on the locale, so the bytes of a UTF-8 character
// pass through unchanged.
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
            return words(QX84R_TEXT("qx84r::Inventory", "a table"));
        case toml::node_type::array:
            return words(QX84R_TEXT("qx84r::Inventory", "a list"));
        case toml::node_type::string:
            return words(QX84R_TEXT("qx84r::Inventory", "a string"));
        case toml::node_type::integer:
            return words(QX84R_TEXT("qx84r::Inventory", "an integer"));
        case toml::node_type::floating_point:
            return words(QX84R_TEXT("qx84r::Inventory", "a floating-point number"));
        case toml::node_type::boolean:
            return words(QX84R_TEXT("qx84r::Inventory", "a boolean"));
        case toml::node_type::date:
            return words(QX84R_TEXT("qx84r::Inventory", "a date"));
        case toml::node_type::time:
            return words(QX84R_TEXT("qx84r::Inventory", "a time"));
        case toml::node_type::date_time:
            return words(QX84R_TEXT("qx84r::Inventory", "a date and time"));
        // Leaves the switch for the return below it, which also serves a value outside the enum.
        case toml::node_type::none:
            break;
    }
    return words(QX84R_TEXT("qx84r::Inventory", "nothing"));
}

// "a, b and c": the items in order, the last one after "and".
template <typename List, typename Item>
std::string listing(const List& items, Item item) {
    // Joined from the left through phrases: for a, b, c it holds "a", then "a, b", then "a, b and
    // c". Two items go straight to the "and" form, one stays as it is, and an empty list gives an
    // empty string.
    std::string out;
    for (std::size_t i = 0; i < items.size(); ++i) {
        const std::string next(item(items[i]));
        if (i == 0)
            out = next;
        else if (i + 1 < items.size())
            out = say(QX84R_TEXT("qx84r::Inventory", "%1, %2"), {out, next});
        else
            out = say(QX84R_TEXT("qx84r::Inventory", "%1 and %2"), {out, next});
    }
    return out;
}

std::string fieldList() {
    return listing(kAllFields, [](ParameterField f) { return fieldLabel(f); });
}

// The line of the first character outside ASCII that stands outside a
// quoted string and a comment, or 0 when there is none. TOML allows none
// there; toml++ 3.3 would take such a character (U+00A1, U+3001 and many
// more) through a branch of its Unicode table that it marks unreachable,
// which is undefined behaviour, so the inventory is refused before it is
// parsed. A UTF-8 byte-order mark at the start is allowed.
int strayNonAsciiLine(std::string_view text) {
    // The scan follows just enough of TOML's grammar to know whether a character stands in a
    // string or a comment. It does not judge the syntax: an unclosed string is left for the parser
    // to report.
    enum class In { Plain, Comment, Basic, Literal, MultiBasic, MultiLiteral } in = In::Plain;
    int line = 1;
    std::size_t i = text.substr(0, 3) == "\xEF\xBB\xBF" ? 3 : 0;
    // substr clips at the end of the text, so a mark cut short there does not match.
    auto opens = [&](std::string_view mark) { return text.substr(i, mark.size()) == mark; };
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\n') {
            ++line;
            // A line end closes a comment and the one-line strings, while the two multi-line
            // states run on. After an unclosed one-line string the scan is thus back in plain text
            // on the next line.
            if (in == In::Comment || in == In::Basic || in == In::Literal) in = In::Plain;
            continue;
        }
        switch (in) {
            case In::Plain:
                if (static_cast<unsigned char>(c) >= 0x80) return line;
                // The triple marks are tried before the single quotes, since """ would otherwise
                // pass for an empty string followed by an opening quote. Adding 2 here and 1 in
                // the loop steps over all three characters.
                if (c == '#') {
                    in = In::Comment;
                } else if (opens("\"\"\"")) {
                    in = In::MultiBasic;
                    i += 2;
                } else if (opens("'''")) {
                    in = In::MultiLiteral;
                    i += 2;
                } else if (c == '"') {
                    in = In::Basic;
                } else if (c == '\'') {
                    in = In::Literal;
                }
                break;
            case In::Comment:
                break;
            case In::Basic:
            case In::MultiBasic:
                if (c == '\\') {
                    ++i;  // the escaped character, a quote or a backslash included
                    // The skipped character never reaches the line-end test at the top of the
                    // loop, so a backslash that ends a line has to be counted here.
                    if (i < text.size() && text[i] == '\n') ++line;
                } else if (in == In::Basic && c == '"') {
                    in = In::Plain;
                } else if (in == In::MultiBasic && opens("\"\"\"")) {
                    in = In::Plain;
                    // Up to two more quotes may belong to the string.
                    i += 2;
                    while (i + 1 < text.size() && text[i + 1] == '"') ++i;
                }
                break;
            // Literal strings have no escapes: a backslash before the quote does not keep the
            // string open, unlike in the basic kinds above.
            case In::Literal:
                if (c == '\'') in = In::Plain;
                break;
            case In::MultiLiteral:
                if (opens("'''")) {
                    in = In::Plain;
                    // Quotes directly behind the closing mark are skipped too, as in '''a''''
                    // where the string ends in a quote. Left over, that quote would open a new
                    // literal and hide stray characters up to the end of the line.
                    i += 2;
                    while (i + 1 < text.size() && text[i + 1] == '\'') ++i;
                }
                break;
        }
    }
    // Lines count from 1, so 0 cannot be mistaken for a place.
    return 0;
}

// The library counts lines from 1. readEntry relies on that when it takes a portLine of 0 to mean
// that no port was given.
int lineOf(const toml::source_region& where) {
    return static_cast<int>(where.begin.line);
}

// The parts of one inventory being read, and its errors, each naming the
// file and the line.
class Reader {
public:
    Reader(std::string path) : path_(std::move(path)) {
        const std::filesystem::path file = pathFromUtf8(path_);
        // Empty when the path has no folder part, as for "fleet.toml"; goldenPath then leaves
        // relative paths as written, to be found from the current directory.
        folder_ = file.parent_path();
    }

    Inventory read(std::string_view text) {
        // Has to come before the parse, as the scan is what keeps such characters away from the
        // parser.
        if (const int line = strayNonAsciiLine(text); line > 0)
            throw InventoryError(
                say(QX84R_TEXT("qx84r::Inventory",
                               "%1:%2: a character outside ASCII outside a quoted "
                               "string or a comment; put names and text in quotes"),
                    {path_, std::to_string(line)}));
        toml::table root;
        try {
            root = toml::parse(text, path_);
        } catch (const toml::parse_error& e) {
            // "Error while parsing ..." goes on a sentence of ours after the line.
            std::string what(e.description());
            // Lowers the first letter only when a small letter follows it: "Error while" becomes
            // "error while", but a word in capitals such as "UTF" stays as it is.
            if (what.size() > 1 && what[0] >= 'A' && what[0] <= 'Z' && what[1] >= 'a' &&
                what[1] <= 'z')
                what[0] = static_cast<char>(what[0] - 'A' + 'a');
            throw InventoryError(say(QX84R_TEXT("qx84r::Inventory", "%1:%2: %3"),
                                     {path_, std::to_string(lineOf(e.source())), what}));
        }
        Inventory inventory;
        inventory.path = path_;
        // The table is walked in the order of its keys, not of the file, so with several mistakes
        // the one reported need not be the one nearest the top. A text without a controllers key
        // gives an inventory with no controllers and no error.
        for (auto&& [key, node] : root) {
            if (key.str() != "controllers")
                fail(
                    lineOf(key.source()), tomlKey(key.str()),
                    words(QX84R_TEXT("qx84r::Inventory",
                                     "unknown key; an inventory holds [controllers.NAME] tables")));
            const toml::table* controllers = node.as_table();
            if (controllers == nullptr)
                fail(lineOf(node.source()), "controllers",
                     say(QX84R_TEXT("qx84r::Inventory", "a table was expected, found %1"),
                         {typeName(node.type())}));
            for (auto&& [name, entry] : *controllers)
                inventory.controllers.push_back(
                    readEntry(std::string(name.str()), lineOf(name.source()), entry));
        }
        // Brings the controllers back into the order of the file. Names that share a line, as in
        // an inline table, keep their key order because the sort is stable.
        std::stable_sort(
            inventory.controllers.begin(), inventory.controllers.end(),
            [](const InventoryEntry& a, const InventoryEntry& b) { return a.line < b.line; });
        return inventory;
    }

private:
    // Since this never returns, the code after a failed type check may use the pointer it tested.
    // The key is put into the message as given, so callers pass it already quoted by tomlKey.
    [[noreturn]] void fail(int line, const std::string& key, const std::string& problem) const {
        throw InventoryError(say(QX84R_TEXT("qx84r::Inventory", "%1:%2: %3: %4"),
                                 {path_, std::to_string(line), key, problem}));
    }

    // Checks the name first, then the keys one by one, and last what depends on several keys: the
    // missing port, the golden file and the unit. TOML itself refuses a name defined twice, so no
    // test for that is needed here.
    InventoryEntry readEntry(const std::string& name, int line, const toml::node& node) {
        const std::string where = "controllers." + tomlKey(name);
        if (!isPlainName(name))
            fail(line, where,
                 words(QX84R_TEXT("qx84r::Inventory",
                                  "the name is not a plain file name (letters, digits, - _ and . "
                                  "only; not . or ..)")));
        // A name such as "con" passes isPlainName, as its letters are all allowed, so device names
        // need this test of their own.
        if (!windowsDeviceOf(name).empty())
            fail(line, where,
                 say(QX84R_TEXT("qx84r::Inventory",
                                "the name is kept by Windows for a device (%1, in any case, also "
                                "with an extension): its files could not be made there; choose "
                                "another name"),
                     {windowsDeviceNames()}));
        const toml::table* table = node.as_table();
        if (table == nullptr)
            fail(
                lineOf(node.source()), where,
                say(QX84R_TEXT("qx84r::Inventory",
                               "a table was expected ([controllers.%1] with port = ...), found %2"),
                    {tomlKey(name), typeName(node.type())}));
        InventoryEntry entry;
        entry.name = name;
        entry.line = line;
        // Stays empty when the key is absent, which keeps "not given" apart from an explicit
        // "code". The line numbers below it are kept because the golden file and the unit are
        // judged after the loop, when the key at hand is gone.
        std::optional<SpeedUnit> unit;
        int unitLine = 0;
        int goldenLine = 0;
        for (auto&& [key, value] : *table) {
            const std::string k(key.str());
            const std::string at = where + "." + tomlKey(k);
            const int keyLine = lineOf(key.source());
            if (std::find(kKeys.begin(), kKeys.end(), k) == kKeys.end())
                fail(keyLine, at,
                     words(QX84R_TEXT("qx84r::Inventory",
                                      "unknown key; the keys are port, golden, ignore, unit, "
                                      "timeout and tags")));
            if (k == "port") {
                entry.port = stringOf(value, keyLine, at);
                // Also the sign that a port was given, tested after the loop.
                entry.portLine = keyLine;
                if (entry.port.empty())
                    fail(keyLine, at,
                         words(QX84R_TEXT("qx84r::Inventory", "empty; give the port's name")));
            } else if (k == "golden") {
                entry.golden = stringOf(value, keyLine, at);
                goldenLine = keyLine;
                if (entry.golden.empty())
                    fail(keyLine, at,
                         words(QX84R_TEXT("qx84r::Inventory", "empty; give a parameter file")));
            } else if (k == "ignore") {
                entry.ignore = fieldsOf(value, keyLine, at);
            } else if (k == "tags") {
                entry.tags = tagsOf(value, keyLine, at);
            } else if (k == "unit") {
                // The text as written is kept beside its lower-case form, so that "PPS" is
                // accepted while an error shows what the user typed.
                const std::string text = stringOf(value, keyLine, at);
                const std::string u = lower(text);
                if (u == "code")
                    unit = SpeedUnit::Code;
                else if (u == "pps")
                    unit = SpeedUnit::Pps;
                else
                    fail(keyLine, at,
                         say(QX84R_TEXT("qx84r::Inventory", "\"%1\" is neither code nor pps"),
                             {text}));
                unitLine = keyLine;
            } else if (k == "timeout") {
                const toml::value<std::int64_t>* ms = value.as_integer();
                if (ms == nullptr)
                    fail(keyLine, at,
                         say(QX84R_TEXT("qx84r::Inventory",
                                        "milliseconds (an integer) were expected, found %1"),
                             {typeName(value.type())}));
                // Both bounds are allowed values. The comparison is made on the 64-bit number from
                // the file, before it becomes a duration.
                if (ms->get() < kMinTimeoutMs || ms->get() > kMaxTimeoutMs)
                    fail(keyLine, at,
                         say(QX84R_TEXT("qx84r::Inventory",
                                        "%1 is not a number of milliseconds between %2 and %3"),
                             {std::to_string(ms->get()), std::to_string(kMinTimeoutMs),
                              std::to_string(kMaxTimeoutMs)}));
                entry.timeout = std::chrono::milliseconds(ms->get());
            }
        }
        if (entry.portLine == 0)
            fail(line, where,
                 words(QX84R_TEXT("qx84r::Inventory",
                                  "no port; add port = \"/dev/ttyUSB0\" (or a "
                                  "socket:// or rfc2217:// URL)")));
        // No golden file is opened until every key of this entry has passed its own check. An
        // empty string was refused above, so empty here means that the key was absent.
        if (!entry.golden.empty()) {
            entry.goldenTable = readGolden(entry.golden, goldenLine, where + ".golden");
            // Replaced only after the read, because readGolden resolves the path itself. With the
            // inventory at fleet/inv.toml, "a.txt" becomes "fleet/a.txt"; resolving it twice would
            // give "fleet/fleet/a.txt".
            entry.golden = goldenPath(entry.golden);
        }
        // Only an explicit unit can disagree with the golden file; a unit left out takes the
        // golden table's below.
        if (unit && entry.goldenTable && *unit != entry.goldenTable->speedUnit())
            fail(unitLine, where + ".unit",
                 say(QX84R_TEXT("qx84r::Inventory",
                                "%1, but the golden file %2 is in %3; leave unit out or make them "
                                "agree"),
                     {*unit == SpeedUnit::Code ? "code" : "pps", entry.golden,
                      unitName(entry.goldenTable->speedUnit())}));
        // The explicit unit comes first, then the golden table's, then Code when neither is there.
        entry.unit = unit                ? *unit
                     : entry.goldenTable ? entry.goldenTable->speedUnit()
                                         : SpeedUnit::Code;
        return entry;
    }

    // Nothing is converted: port = 5 is refused, not read as "5".
    std::string stringOf(const toml::node& value, int line, const std::string& at) const {
        const toml::value<std::string>* text = value.as_string();
        if (text == nullptr)
            fail(line, at,
                 say(QX84R_TEXT("qx84r::Inventory", "a string was expected, found %1"),
                     {typeName(value.type())}));
        return text->get();
    }

    std::vector<ParameterField> fieldsOf(const toml::node& value, int line,
                                         const std::string& at) const {
        const toml::array* list = value.as_array();
        if (list == nullptr)
            fail(line, at,
                 say(QX84R_TEXT("qx84r::Inventory",
                                "a list of field names was expected (ignore = [\"Position\"]), "
                                "found %1"),
                     {typeName(value.type())}));
        // A set of indexes drops repeats and sorts the fields, so the result follows kAllFields
        // whatever order the user wrote. A field named twice, even once by label and once by name,
        // is kept once without an error.
        std::set<int> chosen;
        for (const toml::node& item : *list) {
            const toml::value<std::string>* text = item.as_string();
            if (text == nullptr)
                fail(line, at,
                     say(QX84R_TEXT("qx84r::Inventory",
                                    "a list of field names was expected, found %1 in it"),
                         {typeName(item.type())}));
            const auto field = fieldByName(text->get());
            if (!field)
                fail(line, at,
                     say(QX84R_TEXT("qx84r::Inventory", "\"%1\" is not a field; the fields are %2"),
                         {text->get(), fieldList()}));
            chosen.insert(fieldIndex(*field));
        }
        std::vector<ParameterField> fields;
        // Relies on fieldIndex giving the field's position in kAllFields.
        for (const int i : chosen) fields.push_back(kAllFields[static_cast<std::size_t>(i)]);
        return fields;
    }

    // Each tag a plain name, once; in the order written.
    std::vector<std::string> tagsOf(const toml::node& value, int line,
                                    const std::string& at) const {
        const toml::array* list = value.as_array();
        if (list == nullptr)
            fail(line, at,
                 say(QX84R_TEXT("qx84r::Inventory",
                                "a list of tags was expected (tags = [\"hall2\", \"press\"]), "
                                "found %1"),
                     {typeName(value.type())}));
        std::vector<std::string> tags;
        for (const toml::node& item : *list) {
            const toml::value<std::string>* text = item.as_string();
            if (text == nullptr)
                fail(line, at,
                     say(QX84R_TEXT("qx84r::Inventory",
                                    "a list of tags was expected, found %1 in it"),
                         {typeName(item.type())}));
            const std::string& tag = text->get();
            if (!isPlainName(tag))
                fail(line, at,
                     say(QX84R_TEXT("qx84r::Inventory",
                                    "\"%1\" is not a tag (letters, digits, - _ and . only; not . "
                                    "or ..)"),
                         {tag}));
            // Compared exactly, so "Hall2" and "hall2" are two different tags. Unlike a repeated
            // field in ignore, a repeated tag is an error.
            if (std::find(tags.begin(), tags.end(), tag) != tags.end())
                fail(line, at,
                     say(QX84R_TEXT("qx84r::Inventory", "the tag \"%1\" is given twice"), {tag}));
            tags.push_back(tag);
        }
        return tags;
    }

    // The golden file's path as the user sees it: relative to the inventory's
    // folder, or as written when absolute.
    std::string goldenPath(const std::string& written) const {
        const std::filesystem::path given = pathFromUtf8(written);
        if (given.is_absolute() || folder_.empty()) return written;
        // utf8FromPath writes the joined path with forward slashes on every platform, while a path
        // returned as written keeps its own separators.
        return utf8FromPath(folder_ / given);
    }

    ChannelTable readGolden(const std::string& written, int line, const std::string& at) const {
        const std::string path = goldenPath(written);
        std::string text;
        try {
            // Uses the default kind, so a golden path that leads to a FIFO or a device is refused
            // and cannot hold up the reading of the inventory.
            text = readBoundedFile(path, ParameterFile::kMaxFileSize,
                                   words(QX84R_TEXT("qx84r::Inventory",
                                                    "larger than 64 KiB; a parameter file is under "
                                                    "1 KiB")));
        } catch (const FileTextError& e) {
            // The message of a failed read already holds the path, so it is passed on as it is;
            // decode knows only the text, and its message gets the path put in front below.
            fail(line, at, e.what());
        }
        try {
            return ParameterFile::decode(text);
        } catch (const ParameterFile::Error& e) {
            // Needs no return after it: fail throws, so the function ends either with a table or
            // with an exception.
            fail(line, at, say(QX84R_TEXT("qx84r::Inventory", "%1: %2"), {path, e.what()}));
        }
    }

    std::string path_;
    std::filesystem::path folder_;
};

}  // namespace

// Upper and lower case count as different, as in the test for repeated tags.
bool InventoryEntry::hasTag(std::string_view tag) const {
    return std::find(tags.begin(), tags.end(), tag) != tags.end();
}

// The pointer leads into controllers, so it must not be used after that list changes or the
// inventory is gone. A name that is not there gives nullptr.
const InventoryEntry* Inventory::find(std::string_view name) const {
    for (const InventoryEntry& e : controllers)
        if (e.name == name) return &e;
    return nullptr;
}

std::string Inventory::names() const {
    return listing(controllers, [](const InventoryEntry& e) { return e.name; });
}

bool isPlainName(std::string_view name) {
    // Both dot names consist of allowed characters but stand for folders, so the character test
    // alone would let them through. No slash or backslash passes below, so a plain name cannot
    // lead into another folder.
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
                               words(QX84R_TEXT("qx84r::Inventory",
                                                "larger than 1 MiB; an inventory is a few lines "
                                                "per controller")));
    } catch (const FileTextError& e) {
        // Takes reason() rather than what(), since this sentence names the path itself and what()
        // would repeat it. Kind::Unread lets a caller tell a file that could not be read from one
        // whose contents were refused.
        throw InventoryError(
            say(QX84R_TEXT("qx84r::Inventory", "could not read the inventory %1: %2"),
                {path, e.reason()}),
            InventoryError::Kind::Unread);
    }
    return parseInventory(text, path);
}

Inventory parseInventory(std::string_view text, const std::string& path) {
    // A new Reader serves each call, so nothing carries over between inventories. The path need
    // not lead to a file: it appears in messages and gives the folder for relative golden paths.
    return Reader(path).read(text);
}

}  // namespace qx84r::fleet
