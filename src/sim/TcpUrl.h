// The URL a client of the simulator's TCP port opens, from the address the
// port is bound to: "socket://127.0.0.1:5000", "socket://[::1]:5000". A port
// bound to every address is named on the loopback address of its family.
// Both socket APIs (POSIX, Winsock) provide what it takes.
#pragma once

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#endif

#include <cstring>
#include <string>

namespace qx84r::sim {

inline std::string socketUrl(const sockaddr* address, socklen_t length) {
    char host[NI_MAXHOST] = "";
    char service[NI_MAXSERV] = "";
    ::getnameinfo(address, length, host, sizeof host, service, sizeof service,
                  NI_NUMERICHOST | NI_NUMERICSERV);
    std::string name = host;
    if (address->sa_family == AF_INET6) {
        if (name == "::") name = "::1";
        name = "[" + name + "]";
    } else if (name == "0.0.0.0") {
        name = "127.0.0.1";
    }
    return "socket://" + name + ":" + service;
}

}  // namespace qx84r::sim
