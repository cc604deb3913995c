// Any bytes as a controller reply: the decoders never read past the reply,
// and the 24-bit codec agrees with itself.
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "protocol/ControllerProtocol.h"

namespace P = qx84r::ControllerProtocol;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view reply(reinterpret_cast<const char*>(data), size);
    if (P::replyPositionByte(reply).size() > 2) std::abort();
    if (P::replyByte(reply).size() > 2) std::abort();
    if (P::replySpeedPps(reply).size() > 6) std::abort();
    if (P::replyBacklash(reply).size() > 5) std::abort();

    const std::string hex6 = P::replyPositionByte(reply) +
                             P::replyPositionByte(reply.substr(std::min<size_t>(3, size))) +
                             P::replyPositionByte(reply.substr(std::min<size_t>(6, size)));
    if (P::isHexDigits(hex6, 6)) {
        const std::string text = P::decodeSigned24(hex6);
        if (text.size() != 8) std::abort();
        const auto bytes = P::encodeSigned24(text);  // must not throw for a decoded value
        std::string upper = hex6;
        for (char& c : upper)
            if (c >= 'a' && c <= 'f') c = static_cast<char>(c - 'a' + 'A');
        if (bytes[0] + bytes[1] + bytes[2] != upper) std::abort();
    } else {
        try {
            P::decodeSigned24(hex6);
            std::abort();  // anything but six hex digits is refused
        } catch (const std::invalid_argument&) {
        }
    }

    // The whole input as a typed cell: encoding either refuses or gives three hex bytes.
    try {
        const auto bytes = P::encodeSigned24(reply);
        for (const auto& b : bytes)
            if (!P::isHexDigits(b, 2)) std::abort();
    } catch (const std::invalid_argument&) {
    }
    return 0;
}
