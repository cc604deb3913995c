// The user the program runs as: the home folder (for ~/.ssh) and the login
// name. Platform code: UserHome_posix.cpp, UserHome_win.cpp.
#pragma once

#include <string>

namespace qx84r::history {

// $HOME, else the password database's; "" when neither is known.
std::string homeDir();
// The login name; "" when it is not known.
std::string currentUser();

}  // namespace qx84r::history
