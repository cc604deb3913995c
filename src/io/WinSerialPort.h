// A Windows serial port (COM1, COM10, ...) on the plain Win32 calls, for
// SerialLink on Windows: open at 9600 bit/s 8N1 without flow control, write
// within a bound, read what arrives within a bound, drop pending input, list
// the ports. No Qt, so that it can be built and tried on its own.
//
// Every call that can fail returns the Win32 error code (0 for success);
// errorText() turns a code into the system's own words. Use one object from
// one thread at a time.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qx84r {

class WinSerialPort {
public:
    using ErrorCode = std::uint32_t;  // a Win32 error code, as from GetLastError()

    // What an error of open() means to the user.
    enum class OpenProblem { NoSuchPort, Busy, NotASerialPort, Other };
    static OpenProblem openProblem(ErrorCode code);
    // True for the errors with which a call fails once the device has gone
    // (a USB adapter unplugged) rather than for a passing fault.
    static bool deviceGone(ErrorCode code);

    WinSerialPort() = default;
    ~WinSerialPort();
    WinSerialPort(const WinSerialPort&) = delete;
    WinSerialPort& operator=(const WinSerialPort&) = delete;

    // Opens `name` ("COM3", also "COM10" and above; "\\.\COM3" as it is) for
    // reading and writing, alone, and sets 9600 bit/s, 8 data bits, no
    // parity, 1 stop bit, binary, no hardware or XON/XOFF flow control, DTR
    // and RTS raised (as a Unix-like system leaves them on open). A device
    // that takes no line settings is closed again and reported as
    // ERROR_INVALID_FUNCTION (OpenProblem::NotASerialPort).
    ErrorCode open(const std::string& name);
    void close();
    bool isOpen() const { return handle_ != nullptr; }

    // Writes all of `bytes`, waiting at most `bound` for the driver to take
    // them. `written` tells how many it took; fewer than all with a result of
    // 0 means the bound passed.
    ErrorCode write(std::string_view bytes, std::chrono::milliseconds bound, size_t& written);

    // Appends to `out` what has arrived, at most `maxBytes` of it, waiting at
    // most `wait` for the first byte when nothing is there yet (0: only what
    // is there). Returns once something came and the line fell quiet for a
    // millisecond, or `maxBytes` came, so a reply may come in pieces; the
    // rest stays with the driver.
    ErrorCode readSome(std::string& out, std::chrono::milliseconds wait, size_t maxBytes);

    // Drops what the driver has received and not yet handed over.
    ErrorCode purgeInput();

    // Clears and returns the port's pending error state; fails (with a code)
    // when the device is gone.
    ErrorCode checkDevice();

    // The COM names the system lists (HKLM\HARDWARE\DEVICEMAP\SERIALCOMM),
    // in natural order: COM2 before COM10.
    static std::vector<std::string> listPorts();
    // What the system says of the adapter behind each COM name (SetupAPI's
    // Ports class), found by the name in any case; a port it does not know
    // (a name mapped by hand, Wine's) is missing.
    struct Details {
        std::string description;   // "USB Serial Port", without " (COM3)"
        std::string manufacturer;  // "FTDI"
        std::string serialNumber;  // "A12345", empty when the device has none
        // The FTDI driver's LatencyTimer (ms) among the port's settings, when it has one.
        std::optional<int> latencyTimerMs = std::nullopt;
    };
    struct NameLess {
        bool operator()(const std::string& a, const std::string& b) const;
    };
    static std::map<std::string, Details, NameLess> portDetails();
    // The adapter's serial number in a device instance ID:
    // "USB\VID_0403&PID_6001\A12345" gives "A12345",
    // "FTDIBUS\VID_0403+PID_6001+A12345A\0000" gives "A12345" (the last letter
    // names the chip's channel), and an ID that Windows made up for a device
    // without one ("...\5&2B1D3F1&0&2") gives "".
    static std::string serialFromInstanceId(std::string_view id);
    // A friendly name without the port it ends in: "USB Serial Port (COM3)"
    // gives "USB Serial Port".
    static std::string withoutPortName(std::string_view friendlyName, std::string_view port);
    // Natural order of port names: letters as text, digit runs as numbers.
    static bool naturalLess(const std::string& a, const std::string& b);
    // The system's text for a Win32 error code, as UTF-8, without the line
    // end and full stop it comes with.
    static std::string errorText(ErrorCode code);
    // The path CreateFileW is given for a port name: "\\.\COM10" for "COM10".
    static std::wstring devicePath(const std::string& name);

private:
    ErrorCode setReadTimeout(std::chrono::milliseconds wait);

    void* handle_ = nullptr;  // HANDLE; nullptr when closed
};

}  // namespace qx84r
