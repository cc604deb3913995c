// The journal's file: where it lives, and appending one line to it so that
// two programs (the window and qx84rctl) or two threads writing at the same
// time never mix their lines. The line itself comes from transfer/Journal.h:
//
//     JournalEntry entry;  ...                       // fill it in
//     const std::string error = JournalFile::append(JournalFile::path(),
//                                                   journalLine(entry));
//     if (!error.empty()) ...                        // tell it once; the write stands
#pragma once

#include <string>
#include <string_view>

#include "transfer/WriteOutcome.h"

namespace qx84r::JournalFile {

// The file named by $QX84R_JOURNAL when that is set and not empty, else
// defaultPath().
std::string path();

// journal.jsonl in the platform's data folder for qx84r, the same for every
// program: $XDG_DATA_HOME/qx84r/ (by default ~/.local/share/qx84r/) on
// Linux, ~/Library/Application Support/qx84r/ on macOS,
// %LOCALAPPDATA%/qx84r/ on Windows.
std::string defaultPath();

// Appends `line` and a newline to the file at `path` as one write, holding
// a lock file beside it (PATH.lock) meanwhile; makes the folder when
// missing. Waits at most about two seconds for the lock. Returns an empty
// string on success, else the sentence "could not add to the journal PATH:
// REASON" (nothing was added: a line cut short by a full disk is taken
// back), with REASON such as "No space left on device", "read-only file
// system" or "permission denied (the lock file PATH.lock could not be
// made)". A device, a FIFO or a socket (/dev/null, a named pipe) takes the
// line directly, without a lock file, and never waits for a reader ("no
// program is reading from the FIFO"). Safe to call from any thread; never
// throws.
std::string append(const std::string& path, std::string_view line);

// Journals a write that sent at least one command to `port`, for the
// window and qx84rctl alike: its entry (transfer/WriteOutcome's
// journalEntry) stamped with the user, the host, `program` and the version,
// appended to the file at path(). Returns an empty string when the entry
// was added or nothing was sent, else the sentence to tell once: append()'s
// "could not add to the journal PATH: REASON; the write itself is not
// affected by this".
// `origin`'s command, file and commit, when set, go into the entry too (a
// qx84rctl command other than write or apply that wrote the cells).
std::string addWrite(const EndedWrite& write, std::string_view program, const std::string& port,
                     const JournalOrigin& origin = {});

// Any entry stamped with the user, the host, `program` and the version and
// appended to the file at path(). Returns "" or append()'s sentence.
std::string addStamped(JournalEntry entry, std::string_view program);

// The user's login name and the computer's name, for an entry.
std::string currentUser();
std::string currentHost();

}  // namespace qx84r::JournalFile
