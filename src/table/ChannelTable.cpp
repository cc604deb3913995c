/*
 * Holds the cell texts and the fixed facts about each column: names, header, label and widths.
 * Lookups by column go through info() and cell access through checkIndex(), which throw
 * std::out_of_range for a bad field or channel before an array is touched. The table stores text
 * as given and does not judge it, so a cell may hold something the cell rule refuses.
 */
#include "table/ChannelTable.h"

#include <stdexcept>

namespace qx84r {

namespace {
struct FieldInfo {
    std::string_view name;
    std::string_view header;
    std::string_view label;
    int codeWidth;
    int ppsWidth;
};

// Rows must stand in the order of ParameterField, because info() uses the enum value as the index.
// A swapped row would still compile and give a column the wrong label and width; a left-out row
// would leave empty names and zero widths at the end.
constexpr std::array<FieldInfo, kFieldCount> kInfo = {{
    {"Position", "Position", "Position", 8, 8},
    {"ForwardDgls", "Forward DGLS", "Forward DGLS", 8, 8},
    {"BackwardDgls", "Backward DGSL", "Backward DGSL", 8, 8},
    {"Hspd", "HSPD", "HSPD", 2, 6},
    {"Mspd", "MSPD", "MSPD", 2, 6},
    {"Lspd", "LSPD", "LSPD", 2, 6},
    {"Rate", "Rate", "Rate", 2, 2},
    {"Lmsw", "LMSW", "LMSW", 2, 2},
    {"Jog", "Jog", "Jog", 2, 2},
    {"ByteF", "", "ByteF", 2, 2},
    {"Backlash", "Backlash", "Backlash", 5, 5},
}};

const FieldInfo& info(ParameterField f) {
    const int i = fieldIndex(f);
    if (i < 0 || i >= kFieldCount) throw std::out_of_range("unknown parameter field");
    return kInfo[static_cast<size_t>(i)];
}
}  // namespace

int nominalWidth(ParameterField field, SpeedUnit unit) {
    const FieldInfo& fi = info(field);
    return unit == SpeedUnit::Code ? fi.codeWidth : fi.ppsWidth;
}

std::string_view columnHeader(ParameterField field) {
    return info(field).header;
}
std::string_view fieldLabel(ParameterField field) {
    return info(field).label;
}
std::string_view fieldName(ParameterField field) {
    return info(field).name;
}

std::string rowCaption(int channel) {
    if (channel < 0 || channel >= kChannelCount) throw std::out_of_range("channel out of range");
    // The std::string is needed: adding a char to the bare literal would move a pointer instead of
    // appending. Channel 11 gives "CHB".
    return std::string("CH") + "0123456789ABCDEF"[channel];
}

std::string cellLabel(ParameterField field, int channel) {
    return rowCaption(channel) + " " + std::string(fieldLabel(field));
}

std::string_view unitName(SpeedUnit unit) {
    return unit == SpeedUnit::Code ? "Code" : "PPS";
}

void ChannelTable::checkIndex(ParameterField field, int channel) {
    if (fieldIndex(field) < 0 || fieldIndex(field) >= kFieldCount)
        throw std::out_of_range("unknown parameter field");
    if (channel < 0 || channel >= kChannelCount) throw std::out_of_range("channel out of range");
}

// The reference points into the table, so a later setCell() or clear() changes the text the caller
// sees through it.
const std::string& ChannelTable::cell(ParameterField field, int channel) const {
    checkIndex(field, channel);
    return cells_[static_cast<size_t>(fieldIndex(field))][static_cast<size_t>(channel)];
}

void ChannelTable::setCell(ParameterField field, int channel, std::string text) {
    checkIndex(field, channel);
    cells_[static_cast<size_t>(fieldIndex(field))][static_cast<size_t>(channel)] = std::move(text);
}

void ChannelTable::clear() {
    // A space differs from the empty text of a new table, so the two compare unequal, though
    // CellFlags::check() treats both as blank.
    for (auto& column : cells_)
        for (auto& c : column) c = " ";
}

}  // namespace qx84r
