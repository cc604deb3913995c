// Any bytes from a network server, cut into reads anywhere: the Telnet
// decoder gives the same data and the same answers however the bytes are
// cut, keeps a bounded part of what it holds, and gives back exactly the
// data that escape() sent through it.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "link/Telnet.h"

namespace telnet = qx84r::telnet;

namespace {

struct Result {
    std::string data;
    std::string answers;
    telnet::Decoder::ComPort comPort;
    unsigned answered = 0;  // a bit per COM-PORT-OPTION command answered
};

Result decode(std::string_view bytes, std::string_view cuts) {
    telnet::Decoder decoder;
    Result out;
    std::size_t at = 0;
    for (std::size_t i = 0; at < bytes.size(); ++i) {
        // Each cut byte is the length of the next read (0 reads nothing);
        // past the cuts, the rest in one read.
        const std::size_t length =
            i < cuts.size() ? static_cast<unsigned char>(cuts[i]) % 17 : bytes.size() - at;
        const std::string_view read = bytes.substr(at, length);
        const std::string data = decoder.feed(read);
        if (data.size() > read.size()) std::abort();  // data is never more than came
        out.data += data;
        out.answers += decoder.takeAnswers();
        at += read.size();
        if (i > bytes.size() + cuts.size()) break;
    }
    out.comPort = decoder.comPort();
    for (unsigned c = 1; c <= 5; ++c)
        if (decoder.answered(static_cast<telnet::ComPortCommand>(c))) out.answered |= 1u << c;
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    // The first byte says how many of the following bytes are cuts.
    const std::size_t cutCount = std::min<std::size_t>(data[0], size - 1);
    const std::string_view cuts(reinterpret_cast<const char*>(data + 1), cutCount);
    const std::string_view bytes(reinterpret_cast<const char*>(data + 1 + cutCount),
                                 size - 1 - cutCount);

    const Result whole = decode(bytes, {});
    const Result piecewise = decode(bytes, cuts);
    if (whole.data != piecewise.data || whole.answers != piecewise.answers ||
        whole.comPort != piecewise.comPort || whole.answered != piecewise.answered)
        std::abort();
    // An answer is three bytes (IAC WONT/DONT option) for three bytes that asked.
    if (whole.answers.size() % 3 != 0 || whole.answers.size() > bytes.size()) std::abort();

    // What a client escapes, the decoder gives back as it was, cut or not.
    const std::string escaped = telnet::escape(bytes);
    const Result back = decode(escaped, cuts);
    if (back.data != bytes || !back.answers.empty()) std::abort();
    return 0;
}
