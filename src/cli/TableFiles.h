// Parameter files as the commands take and give them: loaded with the exit
// status their faults deserve, and a file to save checked before the
// controller is asked anything.
#pragma once

#include <string>

#include "files/ParameterFile.h"
#include "table/ChannelTable.h"

namespace qx84r::cli {

// The exit status of a parameter file's failure, by its kind alone: a file
// that could not be saved is a device failure (1), an unreadable or invalid
// file bad input (2).
int exitCodeOf(const ParameterFile::Error& error);

// Loads FILE; throws a Failure (exit 2) with the file's own message.
ChannelTable loadTable(const std::string& path);

// Loads FILE and checks it as a write does (its header gives the unit, every
// cell must meet the cell rule); throws a Failure (exit 2) before anything
// is sent.
ChannelTable loadWritableTable(const std::string& path);

// Why FILE can obviously not be written ("" when nothing says so): its
// directory (or that of the file a symbolic link to nothing yet names) is
// missing or not writable, or it is a disk or not writable.
std::string unsavableReason(const std::string& path);

// Throws a Failure (exit 1) "could not save to FILE: REASON" for a reason above.
void checkSavable(const std::string& path);

}  // namespace qx84r::cli
