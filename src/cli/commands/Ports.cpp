// qx84rctl ports: the local serial ports found, each with what the system
// tells of its adapter, the name that survives a re-plug and a USB adapter's
// latency timer.
#include <cstdio>

#include "cli/Failure.h"
#include "cli/Output.h"
#include "cli/commands/Commands.h"
#include "io/SerialLink.h"
#include "report/JsonReport.h"

namespace qx84r::cli {

int runPorts(const Request& request, const RunContext& /*context*/) {
    const auto ports = SerialLink::availablePorts();
    std::vector<report::PortReport> list;
    for (const PortInfo& p : ports)
        list.push_back({p.name, p.description, p.manufacturer, p.serialNumber, p.stableName,
                        p.latencyTimerMs, p.latencyTimerFile});
    if (request.json) {
        writeStdout(report::portsDocument(list));
        return kSuccess;
    }
    if (ports.empty()) std::fprintf(stderr, "%s: no serial ports found\n", kProgram);
    printLines(report::portLines(list));
    return kSuccess;
}

}  // namespace qx84r::cli
