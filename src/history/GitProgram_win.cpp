#include "history/GitProgram.h"

namespace qx84r::history {

// Not on Windows yet: an https remote there takes its credential in the
// URL's user name and from nowhere else; ssh:// remotes are the way.
Ran runGit(const std::vector<std::string>&, const std::string&) {
    Ran ran;
    ran.err = "not done on Windows; use an ssh:// remote";
    return ran;
}

}  // namespace qx84r::history
