// The bytes of Telnet (RFC 854) with the COM-PORT-OPTION (RFC 2217), as a
// client of a serial device server uses them: data with IAC escaped on the
// way out, and data with every command, negotiation and subnegotiation taken
// out on the way in. Plain C++; NetworkLink moves the bytes.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <string_view>

namespace qx84r::telnet {

constexpr unsigned char kIac = 255;
constexpr unsigned char kDont = 254;
constexpr unsigned char kDo = 253;
constexpr unsigned char kWont = 252;
constexpr unsigned char kWill = 251;
constexpr unsigned char kSb = 250;
constexpr unsigned char kSe = 240;
constexpr unsigned char kComPortOption = 44;

// COM-PORT-OPTION commands a client sends; the server answers each with the
// same code plus 100 and the value it now uses.
enum class ComPortCommand : unsigned char {
    SetBaudRate = 1,
    SetDataSize = 2,
    SetParity = 3,
    SetStopSize = 4,
    SetControl = 5,
};
constexpr unsigned char kServerReplyOffset = 100;

// Data bytes as they go on the wire: every 0xFF doubled.
std::string escape(std::string_view data);

// IAC WILL COM-PORT-OPTION: the client offers to control the server's port.
std::string offerComPort();

// The subnegotiations that ask for 9600 bit/s, 8 data bits, no parity, 1
// stop bit and no flow control, in that order.
std::string lineSettingRequests();

// The commands whose answers lineSettingRequests() waits for.
const std::set<ComPortCommand>& lineSettingCommands();

// Takes the server's bytes apart. A command may arrive split across any
// number of reads; the decoder keeps its place between calls, and a bounded
// part of a subnegotiation however long the server makes it.
class Decoder {
public:
    enum class ComPort { Unknown, Accepted, Refused };

    // Returns the data bytes among `bytes` (an escaped 0xFF as one 0xFF).
    std::string feed(std::string_view bytes);

    // What must go back to the server: WONT for a DO and DONT for a WILL of
    // any option other than the COM-PORT-OPTION. Emptied by the call.
    std::string takeAnswers();

    // Whether the server took the COM-PORT-OPTION (DO) or refused it (DONT).
    ComPort comPort() const { return comPort_; }

    // True once the server answered the given COM-PORT-OPTION command.
    bool answered(ComPortCommand command) const {
        return answered_.count(static_cast<unsigned char>(command)) != 0;
    }

private:
    enum class State { Data, Iac, Negotiation, SbOption, SbData, SbIac };
    void negotiate(unsigned char verb, unsigned char option);
    void endSubnegotiation();

    State state_ = State::Data;
    unsigned char verb_ = 0;
    std::string sub_;  // option and data of the subnegotiation being read (its start)
    std::string answers_;
    ComPort comPort_ = ComPort::Unknown;
    std::set<unsigned char> answered_;
};

}  // namespace qx84r::telnet
