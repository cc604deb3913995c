// Any bytes as the journal, and its first line as --since: a date that is
// taken reads back as the same moment; the reader gives, in order, only
// JSON objects with a time at or after it, tells damaged lines without
// throwing, and the table shows every entry on one line of its own, with
// no control character (nor a line or paragraph separator, nor a
// bidirectional override) left raw in it.
#include <unistd.h>

#include <QDateTime>
#include <QString>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>

#include "cli/JournalView.h"

using namespace qx84r::cli;

namespace {

std::string path;

bool rawControl(const std::string& line) {
    for (std::size_t i = 0; i < line.size(); ++i) {
        const auto b = static_cast<unsigned char>(line[i]);
        if (b < 0x20 || b == 0x7F) return true;
        // U+2028, U+2029 and U+202A..U+202E in UTF-8.
        if (b == 0xE2 && i + 2 < line.size() && static_cast<unsigned char>(line[i + 1]) == 0x80) {
            const auto c = static_cast<unsigned char>(line[i + 2]);
            if (c >= 0xA8 && c <= 0xAE) return true;
        }
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    char name[] = "/tmp/qx84r-fuzz-journal-XXXXXX";
    const int fd = mkstemp(name);
    if (fd < 0) std::abort();
    ::close(fd);
    path = name;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view all(reinterpret_cast<const char*>(data), size);
    const std::size_t newline = all.find('\n');
    const std::string_view sinceText = all.substr(0, std::min(newline, all.size()));
    const std::string_view journal =
        newline == std::string_view::npos ? std::string_view() : all.substr(newline + 1);

    JournalFilter filter;
    const QString given = QString::fromUtf8(sinceText.data(), qsizetype(sinceText.size()));
    filter.since = parseSince(given);
    if (filter.since) {
        if (!filter.since->isValid()) std::abort();
        // Written out in UTC with its milliseconds, it is the same moment.
        const auto again = parseSince(filter.since->toUTC().toString(Qt::ISODateWithMs));
        if (!again || *again != *filter.since) std::abort();
    }

    {
        std::ofstream file(path, std::ios::binary | std::ios::trunc);
        file.write(journal.data(), std::streamsize(journal.size()));
    }
    std::size_t warned = 0;
    JournalReader reader(path, filter, [&](const std::string&) { ++warned; });
    std::size_t lines = 0;
    JournalTable table([&](const std::string& line) {
        if (rawControl(line)) std::abort();
        ++lines;
    });
    std::size_t entries = 0;
    while (const std::optional<JournalLine> line = reader.next()) {
        if (!line->object.is_object() || !line->object.contains("time")) std::abort();
        table.add(line->object);
        ++entries;
    }
    table.release();
    if (warned > JournalReader::kDamagedTold) std::abort();
    if (table.entries() != entries) std::abort();
    // The heading and a line per entry.
    if (lines != entries + 1) std::abort();
    return 0;
}
