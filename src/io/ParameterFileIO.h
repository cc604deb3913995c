// Reading and writing parameter files on disk. Saving follows io/OutputPath
// (included here for the callers that check a target before a save): a
// regular file is replaced atomically, the text going to a temporary file
// beside the target, which replaces the target only once every byte is
// written and synced to the disk; a save that fails (a full disk included)
// reports it and leaves the old file byte for byte, or no file when there was
// none, and no temporary file. A device, a FIFO or a socket (/dev/stdout, a
// named pipe) is written directly and never replaced; a directory is refused.
#pragma once

#include <string>

#include "files/ParameterFile.h"
#include "io/OutputPath.h"

namespace qx84r::ParameterFileIO {

// Reads through files/FileText (readParameterFileText: its bound, its
// sentences), a FIFO or a device too; a terminal or a serial port is refused
// without being read. Throws ParameterFile::Error with the path and the
// reason ("could not open /a/b.txt: No such file or directory", kind
// Unreadable; a file that is no parameter file, kind Invalid); files larger
// than ParameterFile::kMaxFileSize are refused without reading them whole.
ChannelTable load(const std::string& path);

// Encodes first (throws ParameterFile::Error naming the cells, nothing
// written), then saves (throws ParameterFile::Error with the path and the
// reason: "could not save to /a/b.txt: No space left on device", "could not
// save to /tmp/fifo: no program is reading from the FIFO"; kind NotSaved).
void save(const std::string& path, const ChannelTable& table);

}  // namespace qx84r::ParameterFileIO
