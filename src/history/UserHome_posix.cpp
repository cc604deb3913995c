/*
 * Looks up the running user's home folder and login name, asking the password database by
 * effective user id.
 */
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

#include "history/UserHome.h"

namespace qx84r::history {

std::string homeDir() {
    // An empty HOME counts as unset.
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') return home;
    const passwd* pw = ::getpwuid(::geteuid());
    return pw != nullptr && pw->pw_dir != nullptr ? pw->pw_dir : "";
}

std::string currentUser() {
    const passwd* pw = ::getpwuid(::geteuid());
    return pw != nullptr && pw->pw_name != nullptr ? pw->pw_name : "";
}

}  // namespace qx84r::history
