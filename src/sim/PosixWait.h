// The wait of the POSIX channels: their own descriptors, the stop signals
// (SIGTERM, SIGINT, SIGHUP) and stdin when it is a pipe or a socket, whose
// end means the launcher has gone. A terminal on stdin is left alone:
// started with "&" from an interactive shell, a read from it would stop the
// simulator (SIGTTIN) as soon as anything is typed at the prompt. POSIX only.
#pragma once

#include <poll.h>

#include <chrono>
#include <optional>
#include <vector>

namespace qx84r::sim::posix {

// Blocks the stop signals outside the wait and ignores SIGPIPE. Call once,
// before the first wait.
void prepareWait();

// Waits on `fds` (their revents are filled in), the stop signals and stdin,
// until `wake` when it is set. True when asked to end. Throws
// ChannelError when the wait itself fails.
bool waitFor(std::vector<pollfd>& fds, std::optional<std::chrono::steady_clock::time_point> wake);

}  // namespace qx84r::sim::posix
