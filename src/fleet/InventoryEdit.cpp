/*
 * Splices one `golden` line into inventory text by byte offsets alone: it walks to the header's
 * line, checks that the line looks like a table header for a controller, and joins the untouched
 * text on either side around the new line.
 */
#include "fleet/InventoryEdit.h"

namespace qx84r::fleet {

std::optional<std::string> withGoldenKey(std::string_view text, int headerLine,
                                         std::string_view golden) {
    // The start and end of the header's line.
    std::size_t start = 0;
    for (int line = 1; line < headerLine; ++line) {
        const std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            start = text.size();
        else
            start = end + 1;
    }
    std::size_t end = text.find('\n', start);
    const bool lastLine = end == std::string_view::npos;
    if (lastLine) end = text.size();
    std::string_view header = text.substr(start, end - start);
    const bool crlf = lastLine ? text.find("\r\n") != std::string_view::npos
                               : !header.empty() && header.back() == '\r';
    const std::size_t first = header.find_first_not_of(" \t");
    const bool isHeader = first != std::string_view::npos && header[first] == '[' &&
                          header.substr(first, 2) != "[[" &&
                          header.find("controllers", first) != std::string_view::npos;
    if (headerLine < 1 || start >= text.size() || !isHeader) return std::nullopt;
    // The line ending of the header, or of the file when the header ends it.
    const std::string newline = crlf ? "\r\n" : "\n";
    // `end` stands at the newline, so a '\r' before it is already copied and only '\n' has to
    // follow.
    std::string out(text.substr(0, end));
    if (lastLine)
        out += newline;
    else
        out += '\n';
    out += "golden = \"" + std::string(golden) + "\"" + newline;
    if (!lastLine) out += text.substr(end + 1);
    return out;
}

}  // namespace qx84r::fleet
