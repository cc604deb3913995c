// Reading and writing parameter files on disk. Saving is atomic: the text
// goes to a temporary file that replaces the target only once complete, so a
// failure never leaves a truncated file behind.
#pragma once

#include <string>

#include "files/ParameterFile.h"

namespace qx84r::ParameterFileIO {

// Throws ParameterFile::Error with the path and the reason
// ("could not open /a/b.txt: No such file or directory"); files larger than
// ParameterFile::kMaxFileSize are refused without reading them whole.
ChannelTable load(const std::string& path);

// Encodes first (throws ParameterFile::Error naming the cells, nothing
// written), then writes atomically (throws ParameterFile::Error with the path
// and the reason).
void save(const std::string& path, const ChannelTable& table);

}  // namespace qx84r::ParameterFileIO
