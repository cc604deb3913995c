// The ports the window offers: the serial ports the system has (each with
// its adapter; a USB adapter by the name that survives a re-plug) and the
// controllers of the inventory; and what a label chosen or typed in the
// port chooser stands for.
#pragma once

#include <QString>
#include <functional>
#include <vector>

namespace qx84r {

// A port the operator may choose, as the port chooser lists it.
struct PortChoice {
    // What Connect takes and the window remembers: "/dev/ttyUSB0", "COM3",
    // or the name of a USB adapter that stays the same after a re-plug
    // ("/dev/serial/by-id/usb-FTDI_...").
    QString name;
    QString description;      // the adapter: "FT232R USB UART, FTDI, serial number A1"
    QString controller = {};  // the inventory's name for the controller there, or empty
    QString device = {};      // the device, when `name` is a stable name: "/dev/ttyUSB0"

    // As the port chooser lists it: "press-1 — rfc2217://ts-hall2:7001",
    // "/dev/ttyUSB0 — FT232R USB UART, FTDI, serial number A1", or the name.
    QString label() const {
        if (!controller.isEmpty()) return controller + QStringLiteral(" — ") + name;
        const QString shown = device.isEmpty() ? name : device;
        return description.isEmpty() ? shown : shown + QStringLiteral(" — ") + description;
    }
};

class PortChoices {
public:
    using Lister = std::function<std::vector<PortChoice>()>;

    // By default the serial ports the system has (io's SerialLink).
    PortChoices();

    void setLister(Lister lister) { lister_ = std::move(lister); }
    // The controllers of the inventory, each with its `controller` name.
    void setControllers(std::vector<PortChoice> controllers) {
        controllers_ = std::move(controllers);
    }

    // The ports, then the controllers.
    std::vector<PortChoice> all() const;
    // The port `typed` stands for: that of the inventory's controller it
    // names (by label or name), that of a listed port shown by its label,
    // else `typed` itself.
    QString portFor(const QString& typed) const;
    // `port` as the chooser lists it when it is a controller's, else `port`.
    QString labelOf(const QString& port) const;
    // The name of the inventory's controller on `port`, or "".
    QString controllerAt(const QString& port) const;

private:
    Lister lister_;
    std::vector<PortChoice> controllers_;
};

}  // namespace qx84r
