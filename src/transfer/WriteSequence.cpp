#include "transfer/WriteSequence.h"

#include "link/ControllerProtocol.h"

namespace qx84r {

namespace P = ControllerProtocol;

namespace {

// Why a 24-bit cell cannot be written, or empty when it can. The cell holds
// printable ASCII only (checked before).
std::string signed24Problem(const std::string& text) {
    if (text.empty()) return "is empty, expected a whole number";
    const auto value = P::parseSignedDecimal(text);
    if (!value) return "\"" + text + "\" is not a whole number";
    if (*value < P::kSigned24Min || *value > P::kSigned24Max)
        return text + " is outside -8388608..+8388607";
    return {};
}

std::vector<std::string> buildCommands(const ChannelTable& table) {
    std::vector<std::string> out;
    out.reserve(WriteSequence::kTotalCommands);
    for (ParameterField field : kAllFields) {
        // The unit decides the form of the three speed passes, looked at once per pass.
        const SpeedUnit unit = table.speedUnit();
        for (int ch = 0; ch < kChannelCount; ++ch) {
            const std::string& text = table.cell(field, ch);
            if (isSigned24(field)) {
                const auto bytes = P::encodeSigned24(text);
                const int first = P::firstAddress(field);
                for (int i = 0; i < 3; ++i)
                    out.push_back(
                        P::writeByteCommand(ch, first + i, bytes[static_cast<size_t>(i)]));
            } else if (field == ParameterField::Backlash) {
                out.push_back(P::writeBacklashCommand(ch, text));
            } else if (isSpeed(field) && unit == SpeedUnit::Pps) {
                out.push_back(P::writeSpeedPpsCommand(field, ch, text));
            } else {
                out.push_back(P::writeByteCommand(ch, P::firstAddress(field), text));
            }
        }
    }
    return out;
}

}  // namespace

void WriteSequence::validate(const ChannelTable& table) {
    const SpeedUnit unit = table.speedUnit();
    const std::string& hspd0 = table.cell(ParameterField::Hspd, 0);
    const auto want = static_cast<std::size_t>(nominalWidth(ParameterField::Hspd, unit));
    if (hspd0.size() != want) {
        throw WriteRefused(std::string(kUnitMismatch),
                           {{ParameterField::Hspd, 0,
                             std::to_string(hspd0.size()) + " characters, expected " +
                                 std::to_string(want) + " for " + std::string(unitName(unit))}},
                           true);
    }

    std::vector<CellProblem> problems;
    for (ParameterField field : kAllFields) {
        for (int ch = 0; ch < kChannelCount; ++ch) {
            const std::string& text = table.cell(field, ch);
            std::string reason = findBadCharacter(text);
            if (reason.empty() && isSigned24(field)) reason = signed24Problem(text);
            if (!reason.empty()) problems.push_back({field, ch, std::move(reason)});
        }
    }
    if (!problems.empty()) {
        const std::string message =
            "not written: " + describeProblems(problems) + "; nothing was sent";
        throw WriteRefused(message, std::move(problems), false);
    }
}

std::vector<std::string> WriteSequence::commands(const ChannelTable& table) {
    validate(table);
    return buildCommands(table);
}

WriteSequence::WriteSequence(Link& link, ProgressSink onProgress)
    : link_(link), onProgress_(std::move(onProgress)) {}

WriteResult WriteSequence::run(const ChannelTable& table, const CancelToken& cancel) {
    sent_ = 0;
    validate(table);
    const std::vector<std::string> all = buildCommands(table);
    if (onProgress_) onProgress_(0, kTotalCommands);
    for (const std::string& command : all) {
        if (cancel.isCancelled()) return {sent_, true};
        link_.pause(kPause, cancel);
        if (cancel.isCancelled()) return {sent_, true};
        link_.sendLine(command);
        ++sent_;
        if (onProgress_) onProgress_(sent_, kTotalCommands);
    }
    return {sent_, false};
}

}  // namespace qx84r
