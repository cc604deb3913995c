// The parameter file: the whole table and its speed unit as one line of
// fixed-width fields behind a "COD" or "PPM" header, ended by CR LF.
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "table/CellProblem.h"
#include "table/ChannelTable.h"

namespace qx84r::ParameterFile {

// Anything that keeps a text from becoming a file or a file from becoming a
// table. `cells` names the offending cells when there are any; kind() says
// which of the three it was, so that a program maps it to its exit status
// without reading the sentence.
class Error : public std::runtime_error {
public:
    enum class Kind {
        Invalid,     // the text or the cells: not a parameter file, a cell that breaks the rule
        Unreadable,  // the file exists but could not be opened or read
        NotSaved,    // the file could not be written
    };
    explicit Error(const std::string& message, std::vector<CellProblem> cells = {},
                   Kind kind = Kind::Invalid)
        : std::runtime_error(message), cells_(std::move(cells)), kind_(kind) {}
    Error(const std::string& message, Kind kind) : Error(message, {}, kind) {}
    const std::vector<CellProblem>& cells() const { return cells_; }
    Kind kind() const { return kind_; }

private:
    std::vector<CellProblem> cells_;
    Kind kind_;
};

// No parameter file comes near this; larger input is refused unread.
inline constexpr std::size_t kMaxFileSize = 64 * 1024;

std::string_view header(SpeedUnit unit);  // "COD" or "PPM"

// Characters before the CR LF: 691 for COD, 883 for PPM.
std::size_t expectedLength(SpeedUnit unit);

// The cells that break the cell rule (table/CellRule.h) for the table's unit;
// such a table is not saved.
std::vector<CellProblem> checkForSave(const ChannelTable& table);
// "cannot save: CH0 Position ...": why a table with these problems is not saved.
std::string refusedSave(const std::vector<CellProblem>& problems);

// The file text (header, every cell column by column in its canonical form,
// CR LF). Throws Error naming the cells when checkForSave finds any.
std::string encode(const ChannelTable& table);

// The table and unit held by a file's text, every cell in its canonical form.
// A UTF-8 byte-order mark before the header and one line end at the very
// end (CR LF, LF or CR) are dropped first; a CR left inside the line (a line
// end that cut it) is refused with its place. Throws Error, with
// a message saying what was expected and what was found, for anything that
// would not load back correctly or breaks the cell rule.
ChannelTable decode(std::string_view text);

// decode() of the text of the file at `path`: its Error names the path
// first ("/a/b.txt: ..."), with the same cells and kind.
ChannelTable decodeFile(const std::string& path, std::string_view text);

}  // namespace qx84r::ParameterFile
