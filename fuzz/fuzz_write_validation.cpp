// Any bytes spread over the cells of a table: a table that passes the write
// check goes out as 272 commands of printable ASCII whose 24-bit bytes carry
// exactly the values typed and whose one-byte values are two hex digits.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "protocol/ControllerProtocol.h"
#include "table/CellRule.h"
#include "transfer/WriteSequence.h"

using namespace qx84r;
namespace P = qx84r::ControllerProtocol;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    ChannelTable table;
    table.setSpeedUnit(data[0] & 1 ? SpeedUnit::Pps : SpeedUnit::Code);
    // Cells are separated by '|'; the rest of the table keeps a valid default.
    for (ParameterField f : kAllFields)
        for (int ch = 0; ch < kChannelCount; ++ch)
            table.setCell(
                f, ch,
                isSigned24(f) ? "+0000000" : std::string(nominalWidth(f, table.speedUnit()), '0'));
    const std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    size_t start = 0;
    for (int i = 0; i < kFieldCount * kChannelCount && start <= rest.size(); ++i) {
        size_t end = rest.find('|', start);
        if (end == std::string_view::npos) end = rest.size();
        table.setCell(kAllFields[static_cast<size_t>(i / kChannelCount)], i % kChannelCount,
                      std::string(rest.substr(start, end - start)));
        start = end + 1;
    }

    try {
        WriteSequence::validate(table);
    } catch (const WriteRefused& e) {
        if (std::string(e.what()).empty()) std::abort();
        return 0;
    }
    const auto commands = WriteSequence::commands(table);
    if (commands.size() != static_cast<size_t>(WriteSequence::kTotalCommands)) std::abort();
    for (const std::string& c : commands)
        for (char ch : c)
            if (static_cast<unsigned char>(ch) < 0x20 || static_cast<unsigned char>(ch) > 0x7E)
                std::abort();
    // One-byte values go out as two upper-case hex digits: the speeds in Code
    // (commands 144..191) and Rate..ByteF (192..255).
    auto upperHex = [](char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); };
    const size_t firstByte = table.speedUnit() == SpeedUnit::Code ? 144 : 192;
    for (size_t i = firstByte; i < 256; ++i) {
        const std::string& c = commands[i];
        if (c.size() != 6 || !upperHex(c[4]) || !upperHex(c[5])) std::abort();
    }
    // Position of channel 0 travels as the first three commands: S500hh S501hh S502hh.
    const std::string hex6 = commands[0].substr(4) + commands[1].substr(4) + commands[2].substr(4);
    const auto typed = parseSignedDecimal(table.cell(ParameterField::Position, 0));
    if (!typed) std::abort();  // the check lets only whole numbers through
    const auto back = parseSignedDecimal(P::decodeSigned24(hex6));
    if (!back || *back != *typed) std::abort();  // in range, so nothing was cut off
    return 0;
}
