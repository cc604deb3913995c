// A port named by URL: a controller behind a serial device server (a
// hardware terminal server, or ser2net) reached over TCP.
//   socket://HOST:PORT    raw TCP; the server passes the bytes through and
//                         keeps the line settings it was configured with
//   rfc2217://HOST:PORT   Telnet with the COM-PORT-OPTION; the link asks the
//                         server for 9600 bit/s, 8 data bits, no parity, 1 stop
//                         bit and no flow control
// HOST is a name, an IPv4 address or an IPv6 address in brackets
// ("socket://[::1]:2000"). Plain C++.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qx84r {

struct PortUrl {
    enum class Scheme { Socket, Rfc2217 };
    Scheme scheme = Scheme::Socket;
    std::string host;  // without brackets
    std::uint16_t port = 0;
    std::string text;  // the URL as given, for messages
};

// True when `portName` is meant as a URL (it has "://"); anything else names
// a serial port.
bool isPortUrl(std::string_view portName);

// Reads a port URL. Throws LinkError(OpenFailed) saying what is wrong with
// it (an unknown scheme, no host, no or a bad port number, an unclosed
// bracket, anything after the port) and how to write it.
PortUrl parsePortUrl(std::string_view text);

}  // namespace qx84r
