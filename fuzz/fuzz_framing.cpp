// Any bytes from a port, in reads of any size: the kept input stays within
// its bound and counts the rest, a reply is found exactly when a CR LF is
// among the kept bytes, and the trace's lines of what came give back the
// kept bytes, cut at CR LF, with the dropped ones counted on the last line.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "protocol/Link.h"
#include "protocol/Trace.h"

using namespace qx84r;

namespace {

class Lines : public TraceSink {
public:
    void record(const TraceLine& line) override { lines.push_back(line); }
    std::vector<TraceLine> lines;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    // The first byte: how many following bytes are read sizes (in units of
    // 64 bytes, so that the bound of 4096 is reached); the rest is the stream,
    // repeated to reach the bound when a read asks for more than there is.
    const std::size_t cutCount = std::min<std::size_t>(data[0] % 16, size - 1);
    const std::string_view cuts(reinterpret_cast<const char*>(data + 1), cutCount);
    const std::string_view stream(reinterpret_cast<const char*>(data + 1 + cutCount),
                                  size - 1 - cutCount);
    if (stream.empty()) return 0;

    KeptInput input;
    std::string all;  // every byte that came, in order
    for (std::size_t i = 0; i <= cuts.size(); ++i) {
        const std::size_t length =
            i < cuts.size() ? (static_cast<unsigned char>(cuts[i]) * 64u) % 9000u : stream.size();
        std::string read;
        while (read.size() < length) read += stream.substr(0, length - read.size());
        input.append(read);
        all += read;

        // Kept: the first bytes of what came, within the bound; dropped: the rest.
        if (input.kept().size() > kKeptInputBound) std::abort();
        if (input.kept().size() + input.dropped() != all.size()) std::abort();
        if (all.compare(0, input.kept().size(), input.kept()) != 0) std::abort();
        if (input.overflowed() != (all.size() > kKeptInputBound)) std::abort();

        const Framing framing = framingOf(input);
        const bool crlf = input.kept().find("\r\n") != std::string::npos;
        if ((framing == Framing::Reply) != crlf) std::abort();
        if ((framing == Framing::Streamed) != (!crlf && input.overflowed())) std::abort();
        if (framing == Framing::Incomplete) continue;

        // A reply or a stream: what the links hand to the trace.
        Lines sink;
        recordReceived(sink, std::chrono::microseconds{0}, input.kept(), TraceLine::Note::None,
                       TraceLine::Note::Discarded, input.dropped());
        std::string joined;
        for (std::size_t n = 0; n < sink.lines.size(); ++n) {
            const TraceLine& line = sink.lines[n];
            if (line.direction != TraceLine::Direction::Received) std::abort();
            if (line.text.find("\r\n") != std::string::npos) std::abort();
            if (n + 1 < sink.lines.size() && line.dropped != 0) std::abort();
            // The reply is the first line, and it alone carries no note.
            if ((n == 0 && crlf) != (line.note == TraceLine::Note::None)) std::abort();
            joined += line.text;
            if (input.kept().compare(joined.size(), 2, "\r\n") == 0) joined += "\r\n";
        }
        if (joined != input.kept()) std::abort();
        if (input.dropped() > 0 &&
            (sink.lines.empty() || sink.lines.back().dropped != input.dropped()))
            std::abort();
        // Every line prints as one line of text.
        for (const TraceLine& line : sink.lines)
            if (formatTraceLine(line).find_first_of("\r\n") != std::string::npos) std::abort();
        input.clear();
        all.clear();
    }
    return 0;
}
