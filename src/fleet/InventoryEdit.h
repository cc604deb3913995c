// Changing an inventory as its author wrote it: a key added to one
// controller's table by editing the text, so that every comment, blank line
// and the order of the file stay as they were (a TOML library would write
// the file anew without them).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace qx84r::fleet {

// `text` with the line `golden = "PATH"` added right below the header
// [controllers.NAME] on line `headerLine` (1-based), in the file's own line
// ending. nullopt when that line is not the table's header (an inline
// table, a dotted key): the key must then be added by hand. `golden` must
// need no escaping in a TOML string (a plain relative path).
std::optional<std::string> withGoldenKey(std::string_view text, int headerLine,
                                         std::string_view golden);

}  // namespace qx84r::fleet
