// The 16 x 11 table of cell texts that every transfer and file moves around.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace qx84r {

// The eleven columns, always handled in this order.
enum class ParameterField {
    Position,
    ForwardDgls,
    BackwardDgls,
    Hspd,
    Mspd,
    Lspd,
    Rate,
    Lmsw,
    Jog,
    ByteF,
    Backlash,
};

enum class SpeedUnit { Code, Pps };

inline constexpr int kChannelCount = 16;
inline constexpr int kFieldCount = 11;

inline constexpr std::array<ParameterField, kFieldCount> kAllFields = {
    ParameterField::Position, ParameterField::ForwardDgls, ParameterField::BackwardDgls,
    ParameterField::Hspd,     ParameterField::Mspd,        ParameterField::Lspd,
    ParameterField::Rate,     ParameterField::Lmsw,        ParameterField::Jog,
    ParameterField::ByteF,    ParameterField::Backlash,
};

constexpr int fieldIndex(ParameterField f) {
    return static_cast<int>(f);
}

// True for the three 24-bit signed columns.
constexpr bool isSigned24(ParameterField f) {
    return f == ParameterField::Position || f == ParameterField::ForwardDgls ||
           f == ParameterField::BackwardDgls;
}

// True for HSPD, MSPD and LSPD, whose form depends on the speed unit.
constexpr bool isSpeed(ParameterField f) {
    return f == ParameterField::Hspd || f == ParameterField::Mspd || f == ParameterField::Lspd;
}

// The width a cell has after a read and that the parameter file expects.
int nominalWidth(ParameterField field, SpeedUnit unit);

// The column header as the window shows it; empty for ByteF, which has none.
std::string_view columnHeader(ParameterField field);

// A short name for messages: the column header, or "ByteF" for the column without one.
std::string_view fieldLabel(ParameterField field);

// The identifier used in code and in accessible names ("Position", "ForwardDgls", ...).
std::string_view fieldName(ParameterField field);

// "CH0" .. "CH9", "CHA" .. "CHF".
std::string rowCaption(int channel);

// "CH3 HSPD": a cell named the way the operator sees it.
std::string cellLabel(ParameterField field, int channel);

// "Code" or "PPS".
std::string_view unitName(SpeedUnit unit);

class ChannelTable {
public:
    // Every cell starts empty, the unit starts as Code.
    ChannelTable() = default;

    const std::string& cell(ParameterField field, int channel) const;
    void setCell(ParameterField field, int channel, std::string text);

    SpeedUnit speedUnit() const { return unit_; }
    void setSpeedUnit(SpeedUnit unit) { unit_ = unit; }

    // "Data Clear": every cell becomes a single space; the unit stays.
    void clear();

    bool operator==(const ChannelTable& other) const {
        return unit_ == other.unit_ && cells_ == other.cells_;
    }
    bool operator!=(const ChannelTable& other) const { return !(*this == other); }

private:
    static void checkIndex(ParameterField field, int channel);

    std::array<std::array<std::string, kChannelCount>, kFieldCount> cells_;
    SpeedUnit unit_ = SpeedUnit::Code;
};

}  // namespace qx84r
