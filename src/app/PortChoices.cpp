/*
 * Gathers the ports on offer from two sources, the lister and the inventory's controllers, and
 * translates between a port's name and the label shown for it. The lister is called anew at each
 * use, so its answers can change between calls, while the controllers stay as last set. Where both
 * could match, portFor tries the controllers first.
 */
#include "app/PortChoices.h"

#include <QCoreApplication>
#include <QStringList>
#include <string>

#include "io/QtText.h"
#include "io/SerialLink.h"

namespace qx84r {

namespace {

std::vector<PortChoice> serialPorts() {
    std::vector<PortChoice> ports;
    for (const PortInfo& port : SerialLink::availablePorts()) {
        QStringList adapter;
        // A manufacturer identical to the description is listed once; the comparison is of whole
        // strings.
        for (const std::string& part : {port.description, port.manufacturer})
            if (!part.empty() && !adapter.contains(toQString(part))) adapter << toQString(part);
        if (!port.serialNumber.empty())
            adapter << QCoreApplication::translate("qx84r::PortChoices", "serial number %1")
                           .arg(toQString(port.serialNumber));
        // A USB adapter is connected and remembered by its stable name.
        if (port.stableName.empty())
            ports.push_back({toQString(port.name), adapter.join(QStringLiteral(", "))});
        else
            ports.push_back({toQString(port.stableName),
                             adapter.join(QStringLiteral(", ")),
                             {},
                             toQString(port.name)});
    }
    return ports;
}

}  // namespace

PortChoices::PortChoices() : lister_(serialPorts) {}

std::vector<PortChoice> PortChoices::all() const {
    // Calling an empty std::function would throw, so a lister set to nothing yields no ports.
    std::vector<PortChoice> ports = lister_ ? lister_() : std::vector<PortChoice>{};
    ports.insert(ports.end(), controllers_.begin(), controllers_.end());
    return ports;
}

QString PortChoices::portFor(const QString& typed) const {
    // Controllers are matched without asking the lister, which runs only for text containing the
    // label's separator.
    for (const PortChoice& c : controllers_)
        if (typed == c.label() || typed == c.controller) return c.name;
    // A listed port chosen as the chooser shows it.
    if (typed.contains(QStringLiteral(" — ")) && lister_)
        for (const PortChoice& c : lister_())
            if (typed == c.label()) return c.name;
    return typed;
}

QString PortChoices::labelOf(const QString& port) const {
    // If two controllers share a port, the first in the list gives the label.
    for (const PortChoice& c : controllers_)
        if (c.name == port) return c.label();
    return port;
}

QString PortChoices::controllerAt(const QString& port) const {
    for (const PortChoice& c : controllers_)
        if (c.name == port) return c.controller;
    return {};
}

}  // namespace qx84r
