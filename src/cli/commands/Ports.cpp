// qx84rctl ports: the local serial ports found.
#include <cstdio>

#include "cli/Failure.h"
#include "cli/Output.h"
#include "cli/commands/Commands.h"
#include "io/SerialLink.h"

namespace qx84r::cli {

int runPorts(const Request& /*request*/, const RunContext& /*context*/) {
    const auto ports = SerialLink::availablePorts();
    if (ports.empty()) std::fprintf(stderr, "%s: no serial ports found\n", kProgram);
    for (const PortInfo& p : ports) {
        if (p.description.empty())
            std::printf("%s\n", p.name.c_str());
        else
            std::printf("%s  %s\n", p.name.c_str(), p.description.c_str());
    }
    finishStdout();
    return kSuccess;
}

}  // namespace qx84r::cli
