#include "io/FileInUse.h"

namespace qx84r {

// A rename replaces a file that others hold open; they keep the old one.
std::string inUseBy(const std::string&) {
    return {};
}

}  // namespace qx84r
