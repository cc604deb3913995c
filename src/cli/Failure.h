// How a command ends early: a Failure thrown anywhere below run() becomes one
// line on stderr ("qx84rctl: MESSAGE") and the exit code.
#pragma once

#include <string>

#include "cli/ExitCodes.h"

namespace qx84r::cli {

// The name that starts every line the tool writes to stderr.
inline constexpr const char* kProgram = "qx84rctl";

struct Failure {
    int code;
    std::string message;
};

[[noreturn]] inline void throwFailure(int code, std::string message) {
    throw Failure{code, std::move(message)};
}

}  // namespace qx84r::cli
