#include "fleet/InventoryEdit.h"

#include "fleet/Inventory.h"

namespace qx84r::fleet {

std::string withGoldenKey(std::string_view text, int headerLine, std::string_view golden,
                          std::string_view path) {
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
    const bool crlf = !header.empty() && header.back() == '\r';
    const std::size_t first = header.find_first_not_of(" \t");
    const bool isHeader = first != std::string_view::npos && header[first] == '[' &&
                          header.substr(first, 2) != "[[" &&
                          header.find("controllers", first) != std::string_view::npos;
    if (start >= text.size() || !isHeader)
        throw InventoryError(std::string(path) + ":" + std::to_string(headerLine) +
                             ": this controller is not a [controllers.NAME] table of its own; "
                             "add golden = \"" +
                             std::string(golden) + "\" to it by hand");
    const std::string newline = crlf ? "\r\n" : "\n";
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
