// Any bytes as a parameter file: decoding either refuses with an error or
// yields a table that saves back to exactly the canonical text.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "files/ParameterFile.h"

using namespace qx84r;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    ChannelTable table;
    try {
        table = ParameterFile::decode(text);
    } catch (const ParameterFile::Error& e) {
        if (std::string(e.what()).empty()) std::abort();  // every refusal says why
        return 0;
    }
    // A table that loaded must save without complaint and load back the same.
    const std::string saved = ParameterFile::encode(table);
    if (saved.size() != ParameterFile::expectedLength(table.speedUnit()) + 2) std::abort();
    if (!(ParameterFile::decode(saved) == table)) std::abort();
    return 0;
}
