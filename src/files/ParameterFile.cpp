#include "files/ParameterFile.h"

#include "table/CellRule.h"
#include "table/Phrase.h"
#include "table/Text.h"

namespace qx84r::ParameterFile {

namespace {
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";  // UTF-8
}  // namespace

// Any unit other than Code gives "PPM". decode() recognises a file by comparing with these same
// texts, so what encode() writes is what it accepts.
std::string_view header(SpeedUnit unit) {
    return unit == SpeedUnit::Code ? "COD" : "PPM";
}

// Each field takes its nominal width once per channel, and the speed unit can change that width.
// The CR LF is left out because decode() compares this length after the line ends are gone.
std::size_t expectedLength(SpeedUnit unit) {
    std::size_t n = header(unit).size();
    for (ParameterField f : kAllFields)
        n += static_cast<std::size_t>(kChannelCount * nominalWidth(f, unit));
    return n;
}

std::vector<CellProblem> checkForSave(const ChannelTable& table) {
    return checkCells(table);
}

std::string refusedSave(const std::vector<CellProblem>& problems) {
    return say(QX84R_TEXT("qx84r::ParameterFile", "cannot save: %1"), {describeProblems(problems)});
}

std::string encode(const ChannelTable& table) {
    if (auto problems = checkForSave(table); !problems.empty()) {
        const std::string message = refusedSave(problems);
        throw Error(message, std::move(problems));
    }
    const SpeedUnit unit = table.speedUnit();
    std::string text(header(unit));
    for (ParameterField f : kAllFields)
        for (int ch = 0; ch < kChannelCount; ++ch)
            text += canonicalCell(f, unit, table.cell(f, ch));
    text += "\r\n";
    return text;
}

ChannelTable decode(std::string_view raw) {
    if (raw.size() > kMaxFileSize) {
        throw Error(say(QX84R_TEXT("qx84r::ParameterFile",
                                   "the file is %1 bytes long; a parameter file is under 1 KiB"),
                        {std::to_string(raw.size())}));
    }
    // A byte-order mark that an editor put before the header is no part of
    // the line.
    if (raw.starts_with(kByteOrderMark)) raw.remove_prefix(kByteOrderMark.size());
    // The line ends in CR LF, or in one lone LF or CR (a file edited on
    // Linux, or passed through a tool that converts line ends), or in
    // nothing. An LF after another LF stays a character like any lone LF,
    // and the file is refused.
    if (raw.ends_with("\r\n"))
        raw.remove_suffix(2);
    else if ((raw.ends_with('\n') && !raw.ends_with("\n\n")) || raw.ends_with('\r'))
        raw.remove_suffix(1);
    const std::string text(raw);
    if (text.empty())
        throw Error(words(QX84R_TEXT("qx84r::ParameterFile",
                                     "the file is empty; expected a COD or PPM parameter file")));

    const std::string_view head = std::string_view(text).substr(0, 3);
    SpeedUnit unit;
    if (head == header(SpeedUnit::Code)) {
        unit = SpeedUnit::Code;
    } else if (head == header(SpeedUnit::Pps)) {
        unit = SpeedUnit::Pps;
    } else {
        std::string shown;
        for (char c : head) shown += describeBadCharacter(c).empty() ? std::string(1, c) : "?";
        throw Error(say(QX84R_TEXT("qx84r::ParameterFile",
                                   "unknown header \"%1\"; expected \"COD\" or \"PPM\" (upper "
                                   "case) at the start of the file"),
                        {shown}));
    }
    // The file is one line: a line end inside it has cut it, and the fields
    // after it would be read out of place.
    if (const std::size_t cr = text.find('\r'); cr != std::string::npos)
        throw Error(say(QX84R_TEXT("qx84r::ParameterFile",
                                   "the file is damaged: a line end (%1) at character %2 of the "
                                   "line; a parameter file is one line"),
                        {cr + 1 < text.size() && text[cr + 1] == '\n' ? "CR LF" : "CR",
                         std::to_string(cr + 1)}));
    const std::size_t want = expectedLength(unit);
    if (text.size() != want) {
        throw Error(say(
            QX84R_TEXT("qx84r::ParameterFile", "expected %1 characters for a %2 file, found %3"),
            {std::to_string(want), head, std::to_string(text.size())}));
    }

    ChannelTable table;
    table.setSpeedUnit(unit);
    std::vector<CellProblem> problems;
    std::size_t pos = head.size();
    // "REASON at character N of the line", N counted from 1.
    auto atCharacter = [](const std::string& reason, std::size_t index) {
        return say(QX84R_TEXT("qx84r::ParameterFile", "%1 at character %2 of the line"),
                   {reason, std::to_string(index + 1)});
    };
    for (ParameterField f : kAllFields) {
        const auto width = static_cast<std::size_t>(nominalWidth(f, unit));
        for (int ch = 0; ch < kChannelCount; ++ch, pos += width) {
            std::string piece = text.substr(pos, width);
            if (std::string bad = findBadCharacter(piece); !bad.empty()) {
                // Point at the offending character itself, not at the cell.
                std::size_t at = 0;
                while (describeBadCharacter(piece[at]).empty()) ++at;
                problems.push_back({f, ch, atCharacter(bad, pos + at)});
            } else if (std::string why = cellRuleProblem(f, unit, piece); !why.empty()) {
                problems.push_back({f, ch, atCharacter(why, pos)});
            } else {
                piece = canonicalCell(f, unit, piece);
            }
            table.setCell(f, ch, std::move(piece));
        }
    }
    if (!problems.empty()) {
        const std::string message =
            say(QX84R_TEXT("qx84r::ParameterFile", "not a parameter file: %1"),
                {describeProblems(problems)});
        throw Error(message, std::move(problems));
    }
    return table;
}

ChannelTable decodeFile(const std::string& path, std::string_view text) {
    try {
        return decode(text);
    } catch (const Error& e) {
        throw Error(say(QX84R_TEXT("qx84r::ParameterFile", "%1: %2"), {path, e.what()}), e.cells(),
                    e.kind());
    }
}

}  // namespace qx84r::ParameterFile
