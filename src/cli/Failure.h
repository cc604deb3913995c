// How a command ends early: a Failure thrown anywhere below run() becomes one
// line on stderr ("qx84rctl: MESSAGE") and the exit code.
#pragma once

#include <stdexcept>
#include <string>
#include <utility>

#include "cli/ExitCodes.h"

namespace qx84r::cli {

// The name that starts every line the tool writes to stderr.
inline constexpr const char* kProgram = "qx84rctl";

// The end of a command: what() is the line, code() the exit status.
class Failure : public std::runtime_error {
public:
    Failure(int code, const std::string& message) : std::runtime_error(message), code_(code) {}
    int code() const { return code_; }

private:
    int code_;
};

[[noreturn]] inline void throwFailure(int code, const std::string& message) {
    throw Failure(code, message);
}

}  // namespace qx84r::cli
