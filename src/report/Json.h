// What every document of qx84rctl --json is made of, for the documents of
// this folder and those built beside a command (history).
#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "table/ChannelTable.h"

namespace qx84r::report {

using Json = nlohmann::ordered_json;

// A cell as every document names it: {"channel": 3, "field": "Rate"}, the
// field as the text output names it; a document adds the cell's values.
Json cellJson(ParameterField field, int channel);

// A whole document: indented for a reader, with a final newline; a byte that
// is not part of valid UTF-8 (a file name, a port, a commit made by hand)
// becomes U+FFFD rather than failing the document.
std::string documentText(const Json& json);

}  // namespace qx84r::report
