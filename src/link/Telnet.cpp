#include "link/Telnet.h"

#include "protocol/ControllerProtocol.h"

namespace qx84r::telnet {

namespace {

// The most of a subnegotiation the decoder keeps: an answer of the
// COM-PORT-OPTION is a few bytes. What a server sends beyond it, up to the
// IAC SE, is passed over, so that one without end fills no memory.
constexpr std::size_t kLongestSubnegotiation = 64;

std::string subnegotiation(ComPortCommand command, std::string_view value) {
    std::string out{char(kIac), char(kSb), char(kComPortOption), char(command)};
    out += escape(value);
    out += {char(kIac), char(kSe)};
    return out;
}

}  // namespace

std::string escape(std::string_view data) {
    std::string out;
    out.reserve(data.size());
    for (char c : data) {
        out += c;
        if (static_cast<unsigned char>(c) == kIac) out += c;
    }
    return out;
}

std::string offerComPort() {
    return {char(kIac), char(kWill), char(kComPortOption)};
}

std::string lineSettingRequests() {
    constexpr auto baud = std::uint32_t(ControllerProtocol::kBitsPerSecond);
    const std::string baudValue{char(baud >> 24), char((baud >> 16) & 0xFF),
                                char((baud >> 8) & 0xFF), char(baud & 0xFF)};
    return subnegotiation(ComPortCommand::SetBaudRate, baudValue) +
           subnegotiation(ComPortCommand::SetDataSize,
                          std::string(1, char(ControllerProtocol::kDataBits))) +
           subnegotiation(ComPortCommand::SetParity, std::string(1, char(1))) +  // none
           subnegotiation(ComPortCommand::SetStopSize,
                          std::string(1, char(ControllerProtocol::kStopBits))) +
           subnegotiation(ComPortCommand::SetControl, std::string(1, char(1)));  // no flow control
}

const std::set<ComPortCommand>& lineSettingCommands() {
    static const std::set<ComPortCommand> commands{
        ComPortCommand::SetBaudRate, ComPortCommand::SetDataSize, ComPortCommand::SetParity,
        ComPortCommand::SetStopSize, ComPortCommand::SetControl};
    return commands;
}

std::string Decoder::feed(std::string_view bytes) {
    std::string data;
    for (char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        switch (state_) {
            case State::Data:
                if (b == kIac)
                    state_ = State::Iac;
                else
                    data += c;
                break;
            case State::Iac:
                if (b == kIac) {
                    data += c;
                    state_ = State::Data;
                } else if (b >= kWill) {  // WILL, WONT, DO, DONT
                    verb_ = b;
                    state_ = State::Negotiation;
                } else if (b == kSb) {
                    sub_.clear();
                    state_ = State::SbOption;
                } else {
                    state_ = State::Data;  // a two-byte command (NOP, GA, ...): dropped
                }
                break;
            case State::Negotiation:
                negotiate(verb_, b);
                state_ = State::Data;
                break;
            case State::SbOption:
                sub_ += c;
                state_ = State::SbData;
                break;
            case State::SbData:
                if (b == kIac)
                    state_ = State::SbIac;
                else if (sub_.size() < kLongestSubnegotiation)
                    sub_ += c;
                break;
            case State::SbIac:
                if (b == kIac) {
                    if (sub_.size() < kLongestSubnegotiation) sub_ += c;
                    state_ = State::SbData;
                } else if (b == kSe) {
                    endSubnegotiation();
                    state_ = State::Data;
                } else {
                    // Malformed: a command inside a subnegotiation ends it.
                    state_ = State::Data;
                }
                break;
        }
    }
    return data;
}

void Decoder::negotiate(unsigned char verb, unsigned char option) {
    if (option == kComPortOption) {
        if (verb == kDo) comPort_ = ComPort::Accepted;
        if (verb == kDont) comPort_ = ComPort::Refused;
        // The server offering to be the client of our port makes no sense here.
        if (verb == kWill) answers_ += {char(kIac), char(kDont), char(option)};
        return;
    }
    if (verb == kDo) answers_ += {char(kIac), char(kWont), char(option)};
    if (verb == kWill) answers_ += {char(kIac), char(kDont), char(option)};
    // WONT and DONT leave an option off, which it already is.
}

void Decoder::endSubnegotiation() {
    if (sub_.size() >= 2 && static_cast<unsigned char>(sub_[0]) == kComPortOption) {
        const auto command = static_cast<unsigned char>(sub_[1]);
        if (command > kServerReplyOffset) answered_.insert(command - kServerReplyOffset);
    }
}

std::string Decoder::takeAnswers() {
    std::string out;
    out.swap(answers_);
    return out;
}

}  // namespace qx84r::telnet
