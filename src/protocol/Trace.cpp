/*
 * Cuts received bytes into trace lines and turns a trace line into text. recordReceived has
 * receivedTraceLines do the cutting, then settles the notes and the dropped count before the sink
 * sees a line. formatTraceLine works on one finished line and needs no earlier call.
 */
#include "protocol/Trace.h"

#include <cstdio>

#include "table/Text.h"

namespace qx84r {

std::string formatTraceLine(const TraceLine& line) {
    // A negative time counts as zero. The division truncates: 12345678 microseconds become 12345
    // ms, printed as 12.345.
    const long long ms = line.sinceOpen.count() < 0 ? 0 : line.sinceOpen.count() / 1000;
    char time[32];
    std::snprintf(time, sizeof time, "%lld.%03lld", ms / 1000, ms % 1000);
    std::string out = time;
    out += line.direction == TraceLine::Direction::Sent ? " > " : " < ";
    out += escapeBytes(line.text);
    switch (line.note) {
        case TraceLine::Note::None:
            break;
        case TraceLine::Note::Incomplete:
            out += " (incomplete)";
            break;
        case TraceLine::Note::Discarded:
            out += " (discarded)";
            break;
    }
    if (line.dropped > 0)
        out += " (" + std::to_string(line.dropped) +
               (line.dropped == 1 ? " more byte discarded)" : " more bytes discarded)");
    return out;
}

std::vector<TraceLine> receivedTraceLines(std::chrono::microseconds sinceOpen,
                                          std::string_view bytes, TraceLine::Note linesNote,
                                          TraceLine::Note restNote) {
    std::vector<TraceLine> out;
    std::size_t from = 0;
    for (;;) {
        // Only CR LF together ends a line; a lone CR or LF stays in the text. In "=12\r\n=1" the
        // pair is found at 3, from moves to 5 and "=1" is the rest.
        const std::size_t end = bytes.find("\r\n", from);
        if (end == std::string_view::npos) break;
        out.push_back({sinceOpen, TraceLine::Direction::Received,
                       std::string(bytes.substr(from, end - from)), linesNote});
        from = end + 2;
    }
    if (from < bytes.size())
        out.push_back(
            {sinceOpen, TraceLine::Direction::Received, std::string(bytes.substr(from)), restNote});
    return out;
}

void recordReceived(TraceSink& sink, std::chrono::microseconds sinceOpen, std::string_view bytes,
                    TraceLine::Note firstNote, TraceLine::Note restNote, std::uint64_t dropped) {
    // Every line starts with restNote; the first gets firstNote only if a CR LF shows that it is
    // complete.
    std::vector<TraceLine> lines = receivedTraceLines(sinceOpen, bytes, restNote, restNote);
    if (!lines.empty() && bytes.find("\r\n") != std::string_view::npos)
        lines.front().note = firstNote;
    if (dropped > 0) {
        // The count needs a line to sit on, so an empty one is made when no bytes were kept.
        if (lines.empty())
            lines.push_back({sinceOpen, TraceLine::Direction::Received, {}, restNote});
        lines.back().dropped = dropped;
    }
    for (const TraceLine& line : lines) sink.record(line);
}

}  // namespace qx84r
