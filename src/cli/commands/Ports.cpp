// qx84rctl ports: the local serial ports found, each with what the system
// tells of its adapter and the name that survives a re-plug.
#include <cstdio>

#include "cli/Failure.h"
#include "cli/Output.h"
#include "cli/commands/Commands.h"
#include "io/SerialLink.h"
#include "report/JsonReport.h"

namespace qx84r::cli {

namespace {

// "FT232R USB UART, FTDI, serial number A12345": what is known, in that order.
std::string adapterText(const PortInfo& p) {
    std::string text = p.description;
    auto add = [&text](const std::string& part) {
        if (part.empty() || part == text) return;
        text += (text.empty() ? "" : ", ") + part;
    };
    add(p.manufacturer);
    if (!p.serialNumber.empty()) add("serial number " + p.serialNumber);
    return text;
}

}  // namespace

int runPorts(const Request& request, const RunContext& /*context*/) {
    const auto ports = SerialLink::availablePorts();
    if (request.json) {
        std::vector<report::PortReport> list;
        for (const PortInfo& p : ports)
            list.push_back({p.name, p.description, p.manufacturer, p.serialNumber, p.stableName});
        writeStdout(report::portsDocument(list));
        return kSuccess;
    }
    if (ports.empty()) std::fprintf(stderr, "%s: no serial ports found\n", kProgram);
    std::vector<std::string> lines;
    for (const PortInfo& p : ports) {
        const std::string adapter = adapterText(p);
        lines.push_back(adapter.empty() ? p.name : p.name + "  " + adapter);
        if (!p.stableName.empty())
            lines.push_back("  also " + p.stableName + " (the same after a re-plug)");
    }
    printLines(lines);
    return kSuccess;
}

}  // namespace qx84r::cli
