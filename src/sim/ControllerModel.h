// The simulated controller's state and its answers, without any I/O: one
// command line in, at most one reply line out.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "table/ChannelTable.h"

namespace qx84r::sim {

struct ChannelState {
    std::array<std::uint8_t, 16> memory{};  // addresses 0..F
    std::array<std::string, 3> pps;         // HSPD, MSPD, LSPD: six characters each
    std::string backlash;                   // five characters
};

// What the controller makes of one command line.
struct Outcome {
    enum class Kind {
        Reply,    // a read: `reply` holds the whole line, CR LF included
        Stored,   // a write that changed the state
        Silent,   // a command answered with nothing (S1R)
        Ignored,  // a write whose value the controller cannot take; `note` says why
        Unknown,  // not a command; `note` says why
    };
    Kind kind;
    std::string reply;
    std::string note;
};

class ControllerModel {
public:
    // The first character of every byte and speed reply.
    static constexpr char kReplyLead = '=';
    static constexpr std::size_t kSpeedWidth = 6;
    static constexpr std::size_t kBacklashWidth = 5;

    // Plausible, distinct values on every channel (positions positive and negative).
    ControllerModel();

    // Takes the values of a parameter file: the memory bytes from the cells;
    // with the PPS unit also the speeds in pulses per second instead of the
    // speed codes. Throws std::invalid_argument naming the first cell that
    // cannot become a value.
    void load(const ChannelTable& table);

    Outcome handle(std::string_view line);

    const ChannelState& channel(int index) const {
        return channels_.at(static_cast<size_t>(index));
    }
    ChannelState& channel(int index) { return channels_.at(static_cast<size_t>(index)); }

private:
    std::array<ChannelState, kChannelCount> channels_;
};

}  // namespace qx84r::sim
