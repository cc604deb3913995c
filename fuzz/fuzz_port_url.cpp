// Any text as a port name: a URL is read or refused with a LinkError, never
// anything else; what is read holds a host of a name's or an address's
// characters and a port of 1 to 65535, and written again reads the same.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "link/PortUrl.h"
#include "protocol/Link.h"

using namespace qx84r;

namespace {

bool hostCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == ':' || c == '%';
}

std::string written(const PortUrl& url) {
    std::string out = url.scheme == PortUrl::Scheme::Socket ? "socket://" : "rfc2217://";
    const bool address = url.host.find(':') != std::string::npos;
    out += address ? "[" + url.host + "]" : url.host;
    return out + ":" + std::to_string(url.port);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    PortUrl url;
    try {
        url = parsePortUrl(text);
    } catch (const LinkError& e) {
        if (e.kind() != LinkError::Kind::OpenFailed) std::abort();
        if (std::string(e.what()).empty()) std::abort();
        return 0;
    }
    if (!isPortUrl(text) || url.text != text) std::abort();
    if (url.host.empty() || url.port == 0) std::abort();
    for (const char c : url.host)
        if (!hostCharacter(c)) std::abort();
    const PortUrl again = parsePortUrl(written(url));
    if (again.scheme != url.scheme || again.host != url.host || again.port != url.port)
        std::abort();
    return 0;
}
