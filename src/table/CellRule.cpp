/*
 * Decides whether a cell text is acceptable and turns an accepted text into its uniform form.
 * cellForm() picks one of three forms from column and unit, and both cellRuleProblem() and
 * canonicalCell() switch on it, so a new form needs a case in each. An empty string from
 * cellRuleProblem() means the text passed, which checkCells() and sameCellValue() rely on.
 */
#include "table/CellRule.h"

#include <cstdio>
#include <limits>

#include "table/Phrase.h"
#include "table/Text.h"

namespace qx84r {

namespace {

// Explicit ranges keep the answer independent of the locale and, unlike std::isxdigit, well
// defined for a negative char.
bool isHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

char upper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

std::string characters(std::size_t n) {
    return n == 1 ? say(QX84R_TEXT("qx84r::CellRule", "1 character"))
                  : say(QX84R_TEXT("qx84r::CellRule", "%1 characters"), {std::to_string(n)});
}

// "is empty, expected EXPECTED" and " for PPS" after it when a unit decides
// the cell's form.
std::string emptyExpecting(const std::string& expected, std::string_view unitWord) {
    return unitWord.empty()
               ? say(QX84R_TEXT("qx84r::CellRule", "is empty, expected %1"), {expected})
               : say(QX84R_TEXT("qx84r::CellRule", "is empty, expected %1 for %2"),
                     {expected, unitWord});
}

std::string twoHexDigits() {
    return words(QX84R_TEXT("qx84r::CellRule", "two hex digits"));
}

}  // namespace

std::string widthMismatch(std::size_t found, std::size_t expected, std::string_view forWhat) {
    // The temporary string outlives the call it is passed to, so handing it on as a string_view
    // works here; keeping that view any longer would not.
    return widthMismatch(found, std::to_string(expected), forWhat);
}

std::string widthMismatch(std::size_t found, std::string_view expected, std::string_view forWhat) {
    return forWhat.empty() ? say(QX84R_TEXT("qx84r::CellRule", "%1, expected %2"),
                                 {characters(found), expected})
                           : say(QX84R_TEXT("qx84r::CellRule", "%1, expected %2 for %3"),
                                 {characters(found), expected, forWhat});
}

CellForm cellForm(ParameterField field, SpeedUnit unit) {
    if (isSigned24(field)) return CellForm::Signed24;
    if (field == ParameterField::Backlash) return CellForm::Fixed;
    // Only the speed columns react to the unit: HSPD is Fixed in PPS but falls through to HexByte
    // in Code.
    if (isSpeed(field) && unit == SpeedUnit::Pps) return CellForm::Fixed;
    return CellForm::HexByte;
}

std::optional<std::int64_t> parseSignedDecimal(std::string_view text) {
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    // Catches both an empty text and a lone sign, neither of which has a digit to read.
    if (i == text.size()) return std::nullopt;
    std::uint64_t magnitude = 0;
    // One more than the largest positive value, because the negative side of the 64-bit range
    // reaches one further.
    constexpr std::uint64_t kLimit = std::uint64_t(std::numeric_limits<std::int64_t>::max()) + 1;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c < '0' || c > '9') return std::nullopt;
        const auto digit = std::uint64_t(c - '0');
        // Tested before multiplying, so magnitude never passes kLimit. At 922337203685477580 a
        // next digit of 8 lands exactly on kLimit and is accepted, while 9 lowers the quotient by
        // one and is refused.
        if (magnitude > (kLimit - digit) / 10) return std::nullopt;
        magnitude = magnitude * 10 + digit;
    }
    // A magnitude equal to kLimit fits only with a minus sign.
    if (!negative && magnitude == kLimit) return std::nullopt;
    // The negation is done unsigned, where it wraps by definition; converting kLimit to signed
    // first and then negating it would overflow.
    return negative ? static_cast<std::int64_t>(0 - magnitude)
                    : static_cast<std::int64_t>(magnitude);
}

std::string cellRuleProblem(ParameterField field, SpeedUnit unit, std::string_view text) {
    // Runs before the form is looked at, so its message wins over any complaint about width or
    // digits, and the cases below see only text it had no objection to.
    if (std::string bad = findBadCharacter(std::string(text)); !bad.empty()) return bad;
    switch (cellForm(field, unit)) {
        case CellForm::Signed24: {
            if (text.empty())
                return emptyExpecting(words(QX84R_TEXT("qx84r::CellRule", "a whole number")), {});
            // Leading zeros and an optional plus are accepted here, so "16", "+16" and "+0000016"
            // all pass; canonicalCell() evens them out later.
            const auto value = parseSignedDecimal(text);
            if (!value)
                return say(QX84R_TEXT("qx84r::CellRule", "%1 is not a whole number"),
                           {quoted(text)});
            if (*value < kSigned24Min || *value > kSigned24Max)
                return say(QX84R_TEXT("qx84r::CellRule", "%1 is outside -8388608..+8388607"),
                           {text});
            return {};
        }
        case CellForm::HexByte: {
            // A speed cell names the unit that decides its form.
            const std::string_view unitWord = isSpeed(field) ? unitName(unit) : "";
            if (text.empty()) return emptyExpecting(twoHexDigits(), unitWord);
            if (text.size() != 2)
                return say(QX84R_TEXT("qx84r::CellRule", "%1 is %2"),
                           {quoted(text), widthMismatch(text.size(), twoHexDigits(), unitWord)});
            if (!isHexDigit(text[0]) || !isHexDigit(text[1]))
                return say(QX84R_TEXT("qx84r::CellRule", "%1 is not two hex digits"),
                           {quoted(text)});
            return {};
        }
        case CellForm::Fixed: {
            // Comes to 6 for a speed in PPS and 5 for Backlash in either unit. Only the length is
            // compared below, as this form sets no pattern for the characters.
            const auto want = static_cast<std::size_t>(nominalWidth(field, unit));
            const std::string_view unitWord = isSpeed(field) ? unitName(unit) : "";
            if (text.empty()) return emptyExpecting(characters(want), unitWord);
            if (text.size() != want)
                return say(QX84R_TEXT("qx84r::CellRule", "%1 is %2"),
                           {quoted(text), widthMismatch(text.size(), want, unitWord)});
            return {};
        }
    }
    return {};
}

std::vector<CellProblem> checkCells(const ChannelTable& table) {
    std::vector<CellProblem> problems;
    for (ParameterField f : kAllFields) {
        for (int ch = 0; ch < kChannelCount; ++ch) {
            // The table's own unit is used, so the same texts can pass or fail after
            // setSpeedUnit() alone: "3A" in HSPD fits Code but is four characters short for PPS.
            std::string why = cellRuleProblem(f, table.speedUnit(), table.cell(f, ch));
            if (!why.empty()) problems.push_back({f, ch, std::move(why)});
        }
    }
    return problems;
}

std::string canonicalCell(ParameterField field, SpeedUnit unit, std::string_view text) {
    switch (cellForm(field, unit)) {
        case CellForm::Signed24: {
            const auto value = parseSignedDecimal(text);
            // Text that does not parse comes back untouched, so this function reports no failure;
            // callers that need a valid cell have to ask cellRuleProblem() first.
            if (!value) return std::string(text);
            char buf[32];
            // The sign comes from the format and the digits from the magnitude, so padding counts
            // digits alone: -42 becomes "-0000042". Zero takes the plus, which makes "-0" and "0"
            // the same text. Values within the 24-bit limits give eight characters, the nominal
            // width of these columns.
            std::snprintf(buf, sizeof buf, *value < 0 ? "-%07lld" : "+%07lld",
                          static_cast<long long>(*value < 0 ? -*value : *value));
            return buf;
        }
        case CellForm::HexByte: {
            std::string out(text);
            for (char& c : out) c = upper(c);
            return out;
        }
        case CellForm::Fixed:
            break;
    }
    return std::string(text);
}

bool sameCellValue(ParameterField field, SpeedUnit unit, std::string_view a, std::string_view b) {
    if (a == b) return true;
    // Identical texts have already matched, valid or not. Different texts must both be valid
    // before their canonical forms are compared; otherwise "zz" and "ZZ" would count as equal
    // after upper-casing.
    if (!cellRuleProblem(field, unit, a).empty() || !cellRuleProblem(field, unit, b).empty())
        return false;
    return canonicalCell(field, unit, a) == canonicalCell(field, unit, b);
}

std::string quoted(std::string_view text) {
    return "\"" + printable(text) + "\"";
}

}  // namespace qx84r
