// The SSH host keys a user trusts, as OpenSSH keeps them in known_hosts:
// one key a line, "NAMES TYPE BASE64 [COMMENT]", NAMES a comma-separated
// list of host patterns (* and ? wildcards, ! for a negation, [host]:port for
// a port other than 22) or one hashed name "|1|SALT|HASH" (HMAC-SHA1 of the
// name under the salt, as ssh-keygen -H writes it), optionally after a marker
// "@revoked" or "@cert-authority". Plain C++, no Qt.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qx84r::history {

// How a host's key stands against known_hosts files.
struct HostKeyVerdict {
    enum class Kind {
        Known,      // a line names the host with exactly this key
        Unknown,    // no line names the host
        Changed,    // lines name the host with another key of the same type
        OtherType,  // lines name the host, with keys of other types only
        Revoked,    // the key is marked @revoked
    };
    Kind kind = Kind::Unknown;
    std::string file;                     // the file of the deciding line (Known, Changed, Revoked)
    int line = 0;                         // its line number, from 1
    std::vector<std::string> knownTypes;  // OtherType: the types known for the host
};

// The name a host goes by in known_hosts: "host" on port 22,
// "[host]:port" on another.
std::string knownHostName(const std::string& host, int port);

// Holds `keyType` ("ssh-ed25519") and the raw key `key` (the bytes the
// base64 field encodes) of the host `hostName` (knownHostName()) against the
// text of each file in turn (path, text). Certificate authorities are not
// taken as keys of the host.
HostKeyVerdict checkHostKey(const std::vector<std::pair<std::string, std::string>>& files,
                            const std::string& hostName, const std::string& keyType,
                            std::string_view key);

// Does the known_hosts name field `names` cover `hostName`?
bool namesCover(std::string_view names, const std::string& hostName);

// Base64 (with or without padding) decoded; false for text that is not.
bool decodeBase64(std::string_view text, std::string& out);
std::string encodeBase64(std::string_view bytes, bool pad = true);

// HMAC-SHA1 of `message` under `key` (20 bytes).
std::string hmacSha1(std::string_view key, std::string_view message);

}  // namespace qx84r::history
