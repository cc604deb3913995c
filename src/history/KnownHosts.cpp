/*
 * Decides how a server's SSH host key stands against the text of known_hosts files, which the
 * caller has already read. checkHostKey walks the lines, splits them into fields, decodes the key
 * and asks namesCover whether the line speaks of the host; plain patterns go through globMatch,
 * hashed names through hmacSha1 and the sha1 here. Nothing is kept between calls and no file is
 * opened, so a verdict depends on the arguments alone. The host name has to come in the form
 * knownHostName gives, or lines for ports other than 22 do not match.
 */
#include "history/KnownHosts.h"

#include <array>
#include <cstring>

namespace qx84r::history {

namespace {

// `n` has to lie in 1 to 31, since shifting a 32-bit value by 32 is undefined; the callers here
// pass 1, 5 and 30.
std::uint32_t rotl(std::uint32_t x, int n) {
    return (x << n) | (x >> (32 - n));
}

// SHA-1 of `data` (20 bytes), for the names ssh-keygen -H hashes.
std::string sha1(std::string_view data) {
    std::uint32_t h[5] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0};
    std::string message(data);
    const std::uint64_t bits = static_cast<std::uint64_t>(data.size()) * 8;
    // The padding is one 0x80 byte, zeros up to 56 modulo 64, then the bit count in eight bytes,
    // highest first. A 3-byte message fills one block; a 56-byte one has no room left for the
    // count and takes two (57 bytes, zeros to 120, then 128).
    message += static_cast<char>(0x80);
    while (message.size() % 64 != 56) message += '\0';
    for (int i = 7; i >= 0; --i) message += static_cast<char>((bits >> (i * 8)) & 0xFF);
    for (std::size_t block = 0; block < message.size(); block += 64) {
        std::uint32_t w[80];
        for (int i = 0; i < 16; ++i) {
            w[i] = 0;
            // Words are built highest byte first on any machine; the unsigned char cast keeps a
            // byte of 0x80 or more from spreading its sign into the upper bits.
            for (int b = 0; b < 4; ++b)
                w[i] = (w[i] << 8) | static_cast<unsigned char>(message[block + i * 4 + b]);
        }
        for (int i = 16; i < 80; ++i) w[i] = rotl(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);
        std::uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4];
        for (int i = 0; i < 80; ++i) {
            std::uint32_t f, k;
            if (i < 20) {
                f = (b & c) | (~b & d);
                k = 0x5A827999;
            } else if (i < 40) {
                f = b ^ c ^ d;
                k = 0x6ED9EBA1;
            } else if (i < 60) {
                f = (b & c) | (b & d) | (c & d);
                k = 0x8F1BBCDC;
            } else {
                f = b ^ c ^ d;
                k = 0xCA62C1D6;
            }
            const std::uint32_t t = rotl(a, 5) + f + e + k + w[i];
            e = d;
            d = c;
            c = rotl(b, 30);
            b = a;
            a = t;
        }
        h[0] += a;
        h[1] += b;
        h[2] += c;
        h[3] += d;
        h[4] += e;
    }
    std::string out;
    for (const std::uint32_t v : h)
        for (int i = 3; i >= 0; --i) out += static_cast<char>((v >> (i * 8)) & 0xFF);
    return out;
}

const char* const kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// A shell-style pattern with * and ?, matched without regard to case.
bool globMatch(std::string_view pattern, std::string_view text) {
    // `star` is the last * met and `mark` the text position it has swallowed up to. On a mismatch
    // the * takes one more character and matching resumes behind it: "*.lan" against "a.b.lan"
    // fails at 'b', lets * grow to "a.b" and then matches.
    std::size_t p = 0, t = 0, star = std::string_view::npos, mark = 0;
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    while (t < text.size()) {
        if (p < pattern.size() && (pattern[p] == '?' || lower(pattern[p]) == lower(text[t]))) {
            ++p;
            ++t;
        } else if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            mark = t;
        } else if (star != std::string_view::npos) {
            p = star + 1;
            t = ++mark;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

// "|1|SALT|HASH" covering `hostName`.
bool hashedCovers(std::string_view field, const std::string& hostName) {
    const std::string_view prefix = "|1|";
    if (field.substr(0, prefix.size()) != prefix) return false;
    const std::string_view rest = field.substr(prefix.size());
    const std::size_t bar = rest.find('|');
    if (bar == std::string_view::npos) return false;
    std::string salt, hash;
    if (!decodeBase64(rest.substr(0, bar), salt) || !decodeBase64(rest.substr(bar + 1), hash))
        return false;
    // The salt is the HMAC key and the name its message, so the name must agree byte for byte,
    // without the case folding of globMatch.
    return hash.size() == 20 && hmacSha1(salt, hostName) == hash;
}

// The fields are views into `line` and are not empty, so a caller may read a field's first
// character; the text behind them has to outlive them.
std::vector<std::string_view> splitFields(std::string_view line) {
    std::vector<std::string_view> fields;
    std::size_t pos = 0;
    while (pos < line.size()) {
        while (pos < line.size() && (line[pos] == ' ' || line[pos] == '\t')) ++pos;
        if (pos >= line.size()) break;
        std::size_t end = pos;
        while (end < line.size() && line[end] != ' ' && line[end] != '\t') ++end;
        fields.push_back(line.substr(pos, end - pos));
        pos = end;
    }
    return fields;
}

}  // namespace

std::string hmacSha1(std::string_view key, std::string_view message) {
    std::string k(key);
    // A key over 64 bytes is replaced by its 20-byte hash, and a shorter one is filled with zeros,
    // so the two pads below have a full block to work on.
    if (k.size() > 64) k = sha1(k);
    k.resize(64, '\0');
    std::string inner(64, '\0'), outer(64, '\0');
    for (std::size_t i = 0; i < 64; ++i) {
        inner[i] = static_cast<char>(k[i] ^ 0x36);
        outer[i] = static_cast<char>(k[i] ^ 0x5C);
    }
    return sha1(outer + sha1(inner + std::string(message)));
}

// Each character adds 6 bits, and a byte leaves as soon as 8 are there: "QUI=" gives 'A' after two
// characters with 4 bits over, then 'B' with 2 over. Six bits left at the end mean a lone last
// character, which is refused. After false, `out` may hold the bytes decoded so far.
bool decodeBase64(std::string_view text, std::string& out) {
    out.clear();
    std::uint32_t buffer = 0;
    int bits = 0;
    std::size_t padding = 0;
    for (const char c : text) {
        if (c == '=') {
            ++padding;
            continue;
        }
        if (padding > 0) return false;  // data after the padding
        const char* at = std::strchr(kAlphabet, c);
        // strchr also finds the terminating zero of the alphabet, so a zero byte needs its own
        // test.
        if (c == '\0' || at == nullptr) return false;
        buffer = (buffer << 6) | static_cast<std::uint32_t>(at - kAlphabet);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out += static_cast<char>((buffer >> bits) & 0xFF);
        }
    }
    return padding <= 2 && bits < 6;
}

std::string encodeBase64(std::string_view bytes, bool pad) {
    std::string out;
    std::size_t i = 0;
    for (; i + 2 < bytes.size(); i += 3) {
        const auto v = static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i]) << 16 |
                                                  static_cast<unsigned char>(bytes[i + 1]) << 8 |
                                                  static_cast<unsigned char>(bytes[i + 2]));
        for (int s = 18; s >= 0; s -= 6) out += kAlphabet[(v >> s) & 63];
    }
    // One byte left gives two characters and "==", two give three and "="; a 32-byte hash without
    // padding thus comes to 43 characters.
    const std::size_t left = bytes.size() - i;
    if (left > 0) {
        std::uint32_t v = static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i]) << 16);
        if (left == 2)
            v |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i + 1]) << 8);
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        if (left == 2) out += kAlphabet[(v >> 6) & 63];
        if (pad) out.append(left == 1 ? 2 : 1, '=');
    }
    return out;
}

std::string knownHostName(const std::string& host, int port) {
    if (port == 22 || port <= 0) return host;
    return "[" + host + "]:" + std::to_string(port);
}

bool namesCover(std::string_view names, const std::string& hostName) {
    if (names.substr(0, 1) == "|") return hashedCovers(names, hostName);
    bool covered = false;
    std::size_t pos = 0;
    // With `<=` an empty field still gets one round, whose empty pattern is skipped; the last
    // round sets `pos` past the end. A field of negations alone covers nothing.
    while (pos <= names.size()) {
        std::size_t comma = names.find(',', pos);
        if (comma == std::string_view::npos) comma = names.size();
        std::string_view pattern = names.substr(pos, comma - pos);
        pos = comma + 1;
        if (pattern.empty()) continue;
        const bool negated = pattern.front() == '!';
        if (negated) pattern.remove_prefix(1);
        if (!globMatch(pattern, hostName)) continue;
        if (negated) return false;  // a negation wins over every other pattern
        covered = true;
    }
    return covered;
}

HostKeyVerdict checkHostKey(const std::vector<std::pair<std::string, std::string>>& files,
                            const std::string& hostName, const std::string& keyType,
                            std::string_view key) {
    // A `line` of 0 means not found yet, so the first matching line is the one reported. No
    // verdict is returned before all files are read, because a later line can outrank an earlier
    // one.
    HostKeyVerdict known, revoked, changed, other;
    for (const auto& [path, text] : files) {
        int number = 0;
        std::size_t start = 0;
        while (start < text.size()) {
            std::size_t end = text.find('\n', start);
            if (end == std::string::npos) end = text.size();
            std::string_view line(text.data() + start, end - start);
            start = end + 1;
            // Comments, blank lines and skipped entries count too, so the number agrees with what
            // an editor shows.
            ++number;
            if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
            std::vector<std::string_view> fields = splitFields(line);
            if (fields.empty() || fields.front().front() == '#') continue;
            std::string_view marker;
            if (fields.front().front() == '@') {
                marker = fields.front();
                // With the marker gone, names, type and key are fields 0, 1 and 2 on marked and
                // unmarked lines alike.
                fields.erase(fields.begin());
            }
            if (fields.size() < 3 || marker == "@cert-authority") continue;
            if (!marker.empty() && marker != "@revoked") continue;
            std::string blob;
            if (!decodeBase64(fields[2], blob)) continue;
            if (marker == "@revoked") {
                // A revoked key is refused for every host.
                if (blob == key && revoked.line == 0)
                    revoked = {HostKeyVerdict::Kind::Revoked, path, number, {}};
                continue;
            }
            if (!namesCover(fields[0], hostName)) continue;
            const std::string type(fields[1]);
            if (type == keyType) {
                if (blob == key) {
                    if (known.line == 0) known = {HostKeyVerdict::Kind::Known, path, number, {}};
                } else if (changed.line == 0) {
                    changed = {HostKeyVerdict::Kind::Changed, path, number, {}};
                }
            } else {
                other.kind = HostKeyVerdict::Kind::OtherType;
                bool listed = false;
                for (const std::string& t : other.knownTypes) listed = listed || t == type;
                if (!listed) other.knownTypes.push_back(type);
            }
        }
    }
    // Revoked comes first, so a @revoked line in the second file beats a match in the first. Known
    // comes before Changed because a host may have several keys of one type listed, and one that
    // fits is enough.
    if (revoked.line != 0) return revoked;
    if (known.line != 0) return known;
    if (changed.line != 0) return changed;
    if (other.kind == HostKeyVerdict::Kind::OtherType) return other;
    return {};
}

}  // namespace qx84r::history
