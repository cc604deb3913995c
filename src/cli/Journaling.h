// The journal entry that write and apply leave behind.
#pragma once

#include <string>

#include "transfer/Journal.h"
#include "transfer/WriteOutcome.h"

namespace qx84r::cli {

// Adds the entry of a write that sent at least one command to `port` to the
// journal, unless `enabled` is false (--no-journal). A journal that cannot
// be written is told on stderr and changes nothing else.
void addToJournal(bool enabled, const std::string& port, const EndedWrite& write,
                  const JournalOrigin& origin = {});

// Stamps `entry` with this run's user, host, program and version and adds
// it to the journal. Returns "" or why it could not be added.
std::string appendToJournal(JournalEntry entry);

}  // namespace qx84r::cli
