/*
 * Small helpers that make bytes, durations and counts readable in messages. Printable ASCII, 0x20
 * to 0x7E, is the shared line between what passes as it stands and what is reported or escaped.
 */
#include "table/Text.h"

#include <cstdio>

#include "table/Phrase.h"

namespace qx84r {

std::string describeBadCharacter(char c) {
    // Where char is signed, a byte such as 0xE9 would be negative and compare as below 0x20.
    const auto u = static_cast<unsigned char>(c);
    if (u >= 0x20 && u <= 0x7E) return {};
    char hex[8];
    std::snprintf(hex, sizeof hex, "0x%02X", u);
    if (u < 0x20 || u == 0x7F)
        return say(QX84R_TEXT("qx84r::Text", "a control character (%1)"), {hex});
    return say(QX84R_TEXT("qx84r::Text", "a non-ASCII byte (%1)"), {hex});
}

std::string findBadCharacter(const std::string& text) {
    // Stops at the first bad character; later ones are not reported.
    for (char c : text) {
        std::string what = describeBadCharacter(c);
        if (!what.empty()) return say(QX84R_TEXT("qx84r::Text", "holds %1"), {what});
    }
    return {};
}

std::string escapeBytes(std::string_view bytes, Escape rule) {
    std::string out;
    out.reserve(bytes.size());
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (rule == Escape::Message && (c == '\r' || c == '\n' || c == '\t')) {
            // Reversible also escapes the backslash, as \x5C, so a literal backslash can't be
            // mistaken for the start of an escape.
            out += c == '\r' ? "\\r" : c == '\n' ? "\\n" : "\\t";
        } else if (byte >= 0x20 && byte <= 0x7E && (byte != '\\' || rule != Escape::Reversible)) {
            out += c;
        } else {
            static constexpr char kHex[] = "0123456789ABCDEF";
            out += "\\x";
            out += kHex[byte >> 4];
            out += kHex[byte & 0x0F];
        }
    }
    return out;
}

std::string printable(std::string_view text) {
    return escapeBytes(text, Escape::Message);
}

std::string formatDuration(std::chrono::milliseconds duration) {
    const long long ms = duration.count();
    char text[32];
    // Whole seconds come first, so 2000 gives "2 s" and 0 gives "0 s"; 1500 gives "1.5 s" and 250
    // gives "250 ms".
    if (ms % 1000 == 0) {
        std::snprintf(text, sizeof text, "%lld s", ms / 1000);
    } else if (ms > 1000) {
        std::snprintf(text, sizeof text, "%.1f s", static_cast<double>(ms) / 1000.0);
    } else {
        std::snprintf(text, sizeof text, "%lld ms", ms);
    }
    return text;
}

std::string cellCount(std::size_t count) {
    return count == 1 ? words(QX84R_TEXT("qx84r::Text", "1 cell"))
                      : say(QX84R_TEXT("qx84r::Text", "%1 cells"), {std::to_string(count)});
}

}  // namespace qx84r
