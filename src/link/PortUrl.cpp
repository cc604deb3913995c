/*
 * Tells port URLs from plain port names and takes a URL apart into scheme, host and port.
 * parsePortUrl() works from left to right on views into the caller's text, cutting off each piece
 * once it is checked, and copies the host out only at the end. A failed check goes through
 * refuse(), which throws LinkError with kind OpenFailed, so a PortUrl that is returned has passed
 * all the checks.
 */
#include "link/PortUrl.h"

#include "protocol/Link.h"
#include "table/Phrase.h"

namespace qx84r {

namespace {

constexpr std::string_view kSeparator = "://";

// Must not return: parsePortUrl() goes on after a refusal as if the check had held, for example
// using `separator` without testing it again.
[[noreturn]] void refuse(std::string_view text, const std::string& reason) {
    throw LinkError(LinkError::Kind::OpenFailed,
                    {say(QX84R_TEXT("qx84r::PortUrl", "not a usable port URL: %1"), {text}),
                     reason,
                     {},
                     words(QX84R_TEXT("qx84r::PortUrl",
                                      "write it as socket://HOST:PORT or rfc2217://HOST:PORT "
                                      "(an IPv6 address in brackets: socket://[::1]:2000)"))});
}

[[noreturn]] void refuse(std::string_view text, const Phrase& reason) {
    refuse(text, words(reason));
}

// Empty text is refused too. Signs and spaces must be caught here because std::stol would accept
// "+80" or " 80".
bool allDigits(std::string_view s) {
    if (s.empty()) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

// A name's characters (letters, digits, '-', '.', '_'); in brackets, an
// IPv6 address's colons and its zone's '%' too.
bool hostCharacters(std::string_view host, bool address) {
    for (char c : host) {
        const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                             (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' ||
                             (address && (c == ':' || c == '%'));
        if (!allowed) return false;
    }
    return true;
}

// Refuses `text` when its host has a character hostCharacters() does not allow.
void checkHost(std::string_view text, std::string_view host, bool address) {
    if (!hostCharacters(host, address))
        refuse(text, say(QX84R_TEXT("qx84r::PortUrl", "\"%1\" is not a host name"), {host}));
}

}  // namespace

bool isPortUrl(std::string_view portName) {
    return portName.find(kSeparator) != std::string_view::npos;
}

PortUrl parsePortUrl(std::string_view text) {
    PortUrl url;
    url.text = std::string(text);
    const size_t separator = text.find(kSeparator);
    if (separator == std::string_view::npos)
        refuse(text, QX84R_TEXT("qx84r::PortUrl", "it has no scheme"));
    const std::string_view scheme = text.substr(0, separator);
    if (scheme == "socket")
        url.scheme = PortUrl::Scheme::Socket;
    else if (scheme == "rfc2217")
        url.scheme = PortUrl::Scheme::Rfc2217;
    else
        refuse(text, say(QX84R_TEXT("qx84r::PortUrl", "unknown scheme \"%1\""), {scheme}));

    std::string_view rest = text.substr(separator + kSeparator.size());
    if (rest.empty()) refuse(text, QX84R_TEXT("qx84r::PortUrl", "no host and port"));
    std::string_view host;
    if (rest.front() == '[') {
        const size_t close = rest.find(']');
        if (close == std::string_view::npos)
            refuse(text, QX84R_TEXT("qx84r::PortUrl", "the \"[\" of the address is not closed"));
        // In "[::1]:2000" the closing bracket is at index 4, so three characters from index 1 give
        // "::1", without the brackets.
        host = rest.substr(1, close - 1);
        if (host.empty())
            refuse(text, QX84R_TEXT("qx84r::PortUrl", "no address between the brackets"));
        if (host.find(':') == std::string_view::npos)
            refuse(text, QX84R_TEXT("qx84r::PortUrl", "brackets are for IPv6 addresses only"));
        // Hex digits, colons, an embedded IPv4 address's dots and a zone
        // ("fe80::1%eth0"): nothing that a message or a lookup would misread.
        checkHost(text, host, true);
        rest = rest.substr(close + 1);
        if (rest.empty() || rest.front() != ':')
            refuse(text, QX84R_TEXT("qx84r::PortUrl", "no port number after the address"));
        rest.remove_prefix(1);
    } else {
        const size_t colon = rest.find(':');
        if (colon == std::string_view::npos)
            refuse(text, QX84R_TEXT("qx84r::PortUrl", "no port number (HOST:PORT)"));
        // In "::1:2000" nothing shows where the address ends and the port begins. This comes
        // before the test for an empty host, so that such text gets the hint about brackets and
        // not "no host".
        if (rest.find(':', colon + 1) != std::string_view::npos)
            refuse(text, QX84R_TEXT("qx84r::PortUrl", "an IPv6 address needs brackets"));
        host = rest.substr(0, colon);
        rest = rest.substr(colon + 1);
        if (host.empty()) refuse(text, QX84R_TEXT("qx84r::PortUrl", "no host"));
        checkHost(text, host, false);
    }
    if (rest.empty()) refuse(text, QX84R_TEXT("qx84r::PortUrl", "no port number"));
    // Tested before the digits so that "2000/" gets this more exact message.
    if (rest.find('/') != std::string_view::npos || rest.find('?') != std::string_view::npos)
        refuse(text, QX84R_TEXT("qx84r::PortUrl", "nothing may follow the port number"));
    // The order matters: std::stol throws its own exceptions on text without digits or on a number
    // too large for long, so both are ruled out first. Five digits reach at most 99999, which
    // fits. Leading zeros count towards the length: "00080" is port 80, "000080" is refused.
    if (!allDigits(rest) || rest.size() > 5 || std::stol(std::string(rest)) < 1 ||
        std::stol(std::string(rest)) > 65535)
        refuse(text, say(QX84R_TEXT("qx84r::PortUrl", "\"%1\" is not a port number (1 to 65535)"),
                         {rest}));
    url.host = std::string(host);
    // The range check above keeps the value within 16 bits, so the cast loses nothing.
    url.port = static_cast<std::uint16_t>(std::stol(std::string(rest)));
    return url;
}

}  // namespace qx84r
