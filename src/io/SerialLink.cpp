// SerialLink: the parts every system shares, then its back end on Windows
// (on the Win32 port of io/WinSerialPort.h) or else on QtSerialPort.
#include "io/SerialLink.h"

#include <algorithm>
#include <cstdio>

#include "protocol/ControllerProtocol.h"
#include "table/Text.h"

#ifdef _WIN32
#include "io/WinSerialPort.h"
#else
#include <QByteArray>
#include <QSerialPort>
#include <QSerialPortInfo>
#include <QString>

#include "io/QtText.h"
#endif

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#endif

namespace qx84r {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Time allowed, beyond the line time of the bytes themselves, for a command
// to be handed to the operating system.
constexpr milliseconds kSendMargin{2000};

// Milliseconds left until `deadline`, rounded up so that a wait never ends
// just short of it; 0 once it has passed.
int millisecondsUntil(Clock::time_point deadline) {
    const auto left = deadline - Clock::now();
    if (left <= Clock::duration::zero()) return 0;
    return static_cast<int>(
        std::min<long long>(std::chrono::ceil<milliseconds>(left).count(), 24LL * 3600 * 1000));
}

#ifndef _WIN32
// Counts a running call for as long as it lives.
class CallScope {
public:
    explicit CallScope(int& calls) : calls_(calls) { ++calls_; }
    ~CallScope() { --calls_; }
    CallScope(const CallScope&) = delete;
    CallScope& operator=(const CallScope&) = delete;

private:
    int& calls_;
};
#endif

// ---- Everything that depends on the operating system is in this block. ----

// What the system calls the port: the path on Unix-like systems, where
// QSerialPort also takes a bare name from /dev.
std::string systemLocation(const std::string& name) {
#ifdef Q_OS_UNIX
    if (!name.empty() && name.front() != '/') return "/dev/" + name;
#endif
    return name;
}

std::string platformDefaultPort() {
#ifdef _WIN32
    return "COM1";
#else
    return "/dev/ttyS0";
#endif
}

#ifndef _WIN32

enum class OpenProblem { NoDevice, PermissionDenied, Busy, NotASerialPort, Other };

// QSerialPort reports "permission error" for a port that the user may not
// open, for one that another program holds exclusively and for one whose
// lock file belongs to another program; ask the system which it is.
OpenProblem probeOpenProblem(const std::string& location, QSerialPort::SerialPortError error) {
#ifdef Q_OS_UNIX
    if (error == QSerialPort::DeviceNotFoundError) return OpenProblem::NoDevice;
    const int fd = ::open(location.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        switch (errno) {
            case ENOENT:
            case ENODEV:
            case ENXIO:
                return OpenProblem::NoDevice;
            case EISDIR:
                return OpenProblem::NotASerialPort;
            case EACCES:
            case EPERM:
                return OpenProblem::PermissionDenied;
            case EBUSY:
                return OpenProblem::Busy;
            default:
                return OpenProblem::Other;
        }
    }
    const bool terminal = ::isatty(fd) != 0;
    ::close(fd);
    if (!terminal) return OpenProblem::NotASerialPort;
    // Openable by us, yet refused to QSerialPort: its lock file is held.
    return error == QSerialPort::PermissionError ? OpenProblem::Busy : OpenProblem::Other;
#else
    (void)location;
    switch (error) {
        case QSerialPort::DeviceNotFoundError:
            return OpenProblem::NoDevice;
        case QSerialPort::PermissionError:
            return OpenProblem::Busy;
        default:
            return OpenProblem::Other;
    }
#endif
}

// True when the device behind an open port has gone: a USB adapter
// unplugged, or the far end of a pseudo-terminal closed. A hung-up terminal
// reads as end of file, which QSerialPort reports as a plain read error with
// a stale reason, so ask the system directly.
bool deviceHungUp(qintptr handle) {
#ifdef Q_OS_UNIX
    if (handle < 0) return true;
    pollfd fd{static_cast<int>(handle), POLLIN, 0};
    int ready;
    do {
        ready = ::poll(&fd, 1, 0);
    } while (ready < 0 && errno == EINTR);
    return ready > 0 && (fd.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
#else
    (void)handle;
    return false;
#endif
}

// What would give this user access to the port: joining the port's group
// when that group may read and write it, else only its owner or an
// administrator can help.
std::string permissionAdvice(const std::string& location) {
#ifdef Q_OS_UNIX
    struct stat st {};
    if (::stat(location.c_str(), &st) == 0) {
        const group* g = ::getgrgid(st.st_gid);
        const std::string groupName = g ? g->gr_name : std::to_string(st.st_gid);
        if ((st.st_mode & (S_IRGRP | S_IWGRP)) == (S_IRGRP | S_IWGRP) && st.st_gid != 0) {
#ifdef Q_OS_LINUX
            return "add your user to the " + groupName + " group (sudo usermod -aG " + groupName +
                   " $USER) and log in again";
#else
            return "add your user to the " + groupName + " group and log in again";
#endif
        }
        const passwd* owner = ::getpwuid(st.st_uid);
        const std::string ownerName = owner ? owner->pw_name : std::to_string(st.st_uid);
        return "only " + ownerName + " may use it; ask your administrator for access";
    }
#else
    (void)location;
#endif
    return "ask your administrator for access to the port";
}

// The name a user types for a listed port: its path.
std::string userPortName(const QSerialPortInfo& info) {
    return toStdString(info.systemLocation());
}

#endif  // !_WIN32

// ---- End of the operating-system block. ----

}  // namespace

SerialLink::SerialLink() = default;

SerialLink::~SerialLink() {
    close();
}

LinkError::Parts SerialLink::hangUp(const std::string& doing) const {
    return {"lost the connection to " + systemLocation(portName_), lostReason_, doing,
            "check the cable and the adapter, then open the port again"};
}

std::chrono::microseconds SerialLink::sinceOpen() const {
    return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - openedAt_);
}

void SerialLink::traceReceived(std::string_view bytes, TraceLine::Note firstNote,
                               TraceLine::Note restNote, std::uint64_t dropped) {
    recordReceived(*trace_, sinceOpen(), bytes, firstNote, restNote, dropped);
}

std::optional<std::string> SerialLink::replyIn(KeptInput& collected, std::string_view command) {
    if (collected.kept().find("\r\n") != std::string::npos) {
        if (trace_)
            traceReceived(collected.kept(), TraceLine::Note::None, TraceLine::Note::Discarded,
                          collected.dropped());
        std::string reply = collected.kept();
        collected.clear();
        return reply;
    }
    if (collected.overflowed()) {
        if (trace_)
            trace_->record({sinceOpen(), TraceLine::Direction::Received, collected.kept(),
                            TraceLine::Note::Incomplete, collected.dropped()});
        collected.clear();
        throw streamed(command);
    }
    return std::nullopt;
}

void SerialLink::requireOpen() {
    if (isOpen()) return;
    if (hangUpUnreported_) {
        hangUpUnreported_ = false;
        port_.reset();
        throw LinkError(LinkError::Kind::HangUp, hangUp({}));
    }
    if (!lostReason_.empty()) {
        throw LinkError(
            LinkError::Kind::NotOpen,
            {"not connected",
             "the connection to " + systemLocation(portName_) + " was lost (" + lostReason_ + ")",
             {},
             "open the port again"});
    }
    throw LinkError(LinkError::Kind::NotOpen, {{}, "no serial port is open"});
}

std::chrono::milliseconds SerialLink::sendBound(size_t bytes) {
    return kSendMargin + std::chrono::ceil<milliseconds>(ControllerProtocol::kByteTime * bytes);
}

LinkError SerialLink::sendTimedOut(std::string_view text, std::chrono::milliseconds bound) const {
    return LinkError(LinkError::Kind::Timeout,
                     {"could not send " + printable(text) + " to " + systemLocation(portName_),
                      "the port took nothing within " + formatDuration(bound) +
                          " (flow control or a stuck adapter?)"});
}

LinkError SerialLink::noReply(std::string_view command, const std::string& collected) const {
    std::string message = "no reply from the controller to " + printable(command) + " within " +
                          formatDuration(replyTimeout_);
    if (!collected.empty())
        message += " (received only \"" + printable(collected) + "\", without CR LF)";
    return LinkError(LinkError::Kind::Timeout, {{}, message});
}

LinkError SerialLink::streamed(std::string_view command) const {
    const std::string location = systemLocation(portName_);
    return LinkError(
        LinkError::Kind::Io,
        {"no reply from the controller to " + printable(command) + " on " + location,
         "the port sends a stream of data that is not a controller's reply",
         {},
         "check that the controller, and no other device, is connected to " + location});
}

std::string SerialLink::listOfPorts() {
    const std::vector<PortInfo> ports = availablePorts();
    if (ports.empty()) return "no serial ports were found on this computer";
    std::string list = "available ports: ";
    for (size_t i = 0; i < ports.size(); ++i) {
        if (i > 0) list += ", ";
        list += ports[i].name;
    }
    return list;
}

void SerialLink::pause(std::chrono::milliseconds duration, const CancelToken& cancel) {
    cancel.waitFor(duration);
}

std::string SerialLink::defaultPortName() {
    return platformDefaultPort();
}

void SerialLink::beginOpen(const std::string& portName) {
    close();
    portName_ = portName;
    lostReason_.clear();
    if (portName.empty())
        throw LinkError(LinkError::Kind::OpenFailed, {{}, "no serial port was given"});
}

#ifdef _WIN32
// ---- The back end on Windows. ----
// Nothing reads between our calls here, so a device that goes away while the
// link is idle is reported by the next call.

void SerialLink::open(const std::string& portName) {
    beginOpen(portName);

    auto port = std::make_unique<WinSerialPort>();
    if (const WinSerialPort::ErrorCode error = port->open(portName)) {
        LinkError::Parts parts{"could not open " + portName, WinSerialPort::errorText(error)};
        switch (WinSerialPort::openProblem(error)) {
            case WinSerialPort::OpenProblem::NoSuchPort:
                parts.reason = "no such port";
                parts.advice = "check the port name and that the adapter is plugged in (" +
                               listOfPorts() + ")";
                break;
            case WinSerialPort::OpenProblem::Busy:
                parts.reason = "the port is in use by another program";
                parts.advice = "close that program and try again";
                break;
            case WinSerialPort::OpenProblem::NotASerialPort:
                parts.reason = "not a serial port";
                break;
            case WinSerialPort::OpenProblem::Other:
                break;
        }
        throw LinkError(LinkError::Kind::OpenFailed, std::move(parts));
    }
    openedAt_ = Clock::now();
    port_ = std::move(port);
}

void SerialLink::close() {
    hangUpUnreported_ = false;
    port_.reset();
}

std::size_t SerialLink::bytesHeld() const {
    return 0;
}

bool SerialLink::isOpen() const {
    return port_ && port_->isOpen();
}

void SerialLink::fail(const std::string& doing, std::uint32_t error) {
    if (WinSerialPort::deviceGone(error)) {
        // Report it once and let later calls fail at once.
        lostReason_ = "the port went away (unplugged?)";
        close();
        throw LinkError(LinkError::Kind::HangUp, hangUp(doing));
    }
    throw LinkError(LinkError::Kind::Io,
                    {"error on " + portName_, WinSerialPort::errorText(error), doing});
}

void SerialLink::sendLine(std::string_view text) {
    requireOpen();
    std::string bytes(text);
    bytes += "\r\n";
    const std::chrono::microseconds handedAt = trace_ ? sinceOpen() : std::chrono::microseconds{};
    const milliseconds bound = sendBound(bytes.size());
    size_t written = 0;
    if (const WinSerialPort::ErrorCode error = port_->write(bytes, bound, written))
        fail("sending " + printable(text), error);
    if (written < bytes.size()) throw sendTimedOut(text, bound);
    if (trace_)
        trace_->record(
            {handedAt, TraceLine::Direction::Sent, std::string(text), TraceLine::Note::None});
}

void SerialLink::discardInput() {
    requireOpen();
    const std::string doing = "discarding input";
    if (const WinSerialPort::ErrorCode error = port_->checkDevice()) fail(doing, error);
    KeptInput dropped;
    std::string taken;
    if (trace_) {
        // Take in what the driver holds, so that the trace can show it (its
        // start, and how much more); dropped all the same. Bounded, like the
        // wait for a reply.
        for (int i = 0; i < 64; ++i) {
            taken.clear();
            if (const WinSerialPort::ErrorCode error =
                    port_->readSome(taken, milliseconds{0}, kKeptInputBound))
                fail(doing, error);
            if (taken.empty()) break;
            dropped.append(taken);
        }
    }
    if (const WinSerialPort::ErrorCode error = port_->purgeInput()) fail(doing, error);
    taken.clear();
    if (const WinSerialPort::ErrorCode error =
            port_->readSome(taken, milliseconds{0}, kKeptInputBound))
        fail(doing, error);
    if (trace_) {
        dropped.append(taken);
        if (!dropped.empty())
            traceReceived(dropped.kept(), TraceLine::Note::Discarded, TraceLine::Note::Discarded,
                          dropped.dropped());
    }
}

std::string SerialLink::awaitReply(std::string_view command) {
    requireOpen();
    const std::string doing = "waiting for the reply to " + printable(command);
    const Clock::time_point deadline = Clock::now() + replyTimeout_;
    KeptInput collected;
    const auto incomplete = [&] {
        if (trace_)
            trace_->record({sinceOpen(), TraceLine::Direction::Received, collected.kept(),
                            TraceLine::Note::Incomplete});
    };
    std::string taken;
    for (;;) {
        // Once the bound has passed, one more look at what is there.
        const milliseconds left{millisecondsUntil(deadline)};
        taken.clear();
        if (const WinSerialPort::ErrorCode error = port_->readSome(taken, left, kKeptInputBound)) {
            incomplete();
            fail(doing, error);
        }
        collected.append(taken);
        if (std::optional<std::string> reply = replyIn(collected, command)) return *reply;
        if (left == milliseconds{0}) {
            incomplete();
            throw noReply(command, collected.kept());
        }
        if (taken.empty()) {
            // A wait that ended with nothing: the device may have gone.
            if (const WinSerialPort::ErrorCode error = port_->checkDevice()) {
                incomplete();
                fail(doing, error);
            }
        }
    }
}

std::vector<PortInfo> SerialLink::availablePorts() {
    std::vector<PortInfo> ports;
    for (const std::string& name : WinSerialPort::listPorts()) ports.push_back({name, {}});
    return ports;
}

#else
// ---- The back end on QtSerialPort. ----

void SerialLink::open(const std::string& portName) {
    beginOpen(portName);

    const std::string location = systemLocation(portName);
    // Created here, on the thread that opens and then uses the port.
    auto port = std::make_unique<QSerialPort>();
    port->setPortName(toQString(portName));
    port->setBaudRate(QSerialPort::Baud9600);
    port->setDataBits(QSerialPort::Data8);
    port->setParity(QSerialPort::NoParity);
    port->setStopBits(QSerialPort::OneStop);
    port->setFlowControl(QSerialPort::NoFlowControl);
    // One take from the system is bounded however fast the device sends.
    port->setReadBufferSize(qint64(kKeptInputBound));
    if (!port->open(QIODevice::ReadWrite)) {
        const QSerialPort::SerialPortError error = port->error();
        const std::string detail = toStdString(port->errorString());
        LinkError::Parts parts{"could not open " + location, detail};
        switch (probeOpenProblem(location, error)) {
            case OpenProblem::NoDevice:
                parts.reason = "no such device";
                parts.advice = "check the port name and that the adapter is plugged in (" +
                               listOfPorts() + ")";
                break;
            case OpenProblem::PermissionDenied:
                parts.reason = "permission denied";
                parts.advice = permissionAdvice(location);
                break;
            case OpenProblem::Busy:
                parts.reason = "the port is in use by another program";
                parts.advice = "close that program and try again";
                break;
            case OpenProblem::NotASerialPort:
                parts.reason = "not a serial port";
                break;
            case OpenProblem::Other:
                break;
        }
        throw LinkError(LinkError::Kind::OpenFailed, std::move(parts));
    }
    openedAt_ = Clock::now();
    // On a thread with an event loop QSerialPort also reads between our
    // calls. A hang-up it meets there would make it retry without end (a
    // hung-up terminal keeps signalling "readable"); close the port instead,
    // from a queued call so that QSerialPort is not inside its own code, and
    // let the next call report it. Pending calls die with the port object.
    QSerialPort* raw = port.get();
    QObject::connect(
        raw, &QSerialPort::errorOccurred, raw,
        [this, raw](QSerialPort::SerialPortError error) { onIdleError(raw, error); },
        Qt::QueuedConnection);
    // What it reads there is taken in at once, so that a device that streams
    // cannot grow QSerialPort's buffer; beyond the bound it is only counted.
    QObject::connect(raw, &QIODevice::readyRead, raw, [this, raw] { onIdleInput(raw); });
    input_.clear();
    port_ = std::move(port);
}

void SerialLink::takeIn() {
    const QByteArray bytes = port_->readAll();
    input_.append(std::string_view(bytes.constData(), size_t(bytes.size())));
}

std::size_t SerialLink::bytesHeld() const {
    return input_.kept().size() + (port_ ? std::size_t(port_->bytesAvailable()) : 0);
}

void SerialLink::onIdleInput(QSerialPort* port) {
    if (calls_ > 0 || port != port_.get() || !port->isOpen()) return;
    takeIn();
}

std::string SerialLink::lostReason(int error) const {
    return error == QSerialPort::ResourceError ? "the port went away (unplugged?)"
                                               : "the device hung up (unplugged?)";
}

void SerialLink::onIdleError(QSerialPort* port, int error) {
    if (port != port_.get() || !port->isOpen()) return;
    const bool resourceGone = error == QSerialPort::ResourceError;
    if (!resourceGone && !deviceHungUp(port->handle())) return;
    lostReason_ = lostReason(error);
    port->close();
    if (onIdleLoss_) {
        // Told now; later calls fail with "not connected".
        onIdleLoss_(LinkError(LinkError::Kind::HangUp, hangUp({})));
    } else {
        hangUpUnreported_ = true;
    }
}

void SerialLink::close() {
    hangUpUnreported_ = false;
    input_.clear();
    if (port_) {
        if (port_->isOpen()) port_->close();
        port_.reset();
    }
}

bool SerialLink::isOpen() const {
    return port_ && port_->isOpen();
}

void SerialLink::fail(const std::string& doing) {
    const QSerialPort::SerialPortError error = port_->error();
    const std::string reason = toStdString(port_->errorString());
    if (error == QSerialPort::ResourceError || deviceHungUp(port_->handle())) {
        // The device went away (unplugged, or the far end of a terminal
        // closed): report it once and let later calls fail at once.
        lostReason_ = lostReason(error);
        close();
        throw LinkError(LinkError::Kind::HangUp, hangUp(doing));
    }
    port_->clearError();
    throw LinkError(LinkError::Kind::Io, {"error on " + systemLocation(portName_), reason, doing});
}

void SerialLink::sendLine(std::string_view text) {
    const CallScope call(calls_);
    requireOpen();
    QByteArray bytes(text.data(), qsizetype(text.size()));
    bytes.append("\r\n", 2);
    const std::string doing = "sending " + printable(text);

    const std::chrono::microseconds handedAt = trace_ ? sinceOpen() : std::chrono::microseconds{};
    port_->clearError();
    if (port_->write(bytes) != bytes.size()) fail(doing);
    if (trace_)
        trace_->record(
            {handedAt, TraceLine::Direction::Sent, std::string(text), TraceLine::Note::None});
    const auto bound = sendBound(size_t(bytes.size()));
    const Clock::time_point deadline = Clock::now() + bound;
    while (port_->bytesToWrite() > 0) {
        const int left = millisecondsUntil(deadline);
        if (left == 0) throw sendTimedOut(text, bound);
        const bool wrote = port_->waitForBytesWritten(left);
        takeIn();  // what the wait read meanwhile: kept for the reply, or dropped
        if (!wrote) {
            const auto error = port_->error();
            if (error != QSerialPort::NoError && error != QSerialPort::TimeoutError) fail(doing);
            port_->clearError();
        }
    }
}

void SerialLink::discardInput() {
    const CallScope call(calls_);
    requireOpen();
    if (trace_) {
        // Take in what the system holds, so that the trace can show it (its
        // start, and how much more); dropped all the same. Bounded: a
        // hung-up terminal stays readable, a streaming device never ends.
        takeIn();
        for (int i = 0; i < 64 && port_->waitForReadyRead(0); ++i) takeIn();
    }
    port_->clearError();
    port_->clear(QSerialPort::Input);
    takeIn();
    if (trace_ && !input_.empty())
        traceReceived(input_.kept(), TraceLine::Note::Discarded, TraceLine::Note::Discarded,
                      input_.dropped());
    input_.clear();
    if (port_->error() == QSerialPort::ResourceError) fail("discarding input");
    port_->clearError();
}

std::string SerialLink::awaitReply(std::string_view command) {
    const CallScope call(calls_);
    requireOpen();
    const std::string doing = "waiting for the reply to " + printable(command);
    const Clock::time_point deadline = Clock::now() + replyTimeout_;
    // input_ may hold the reply's start already: taken in during the send,
    // or while idle.
    const auto incomplete = [&] {
        if (trace_)
            trace_->record({sinceOpen(), TraceLine::Direction::Received, input_.kept(),
                            TraceLine::Note::Incomplete});
        input_.clear();
    };
    port_->clearError();
    for (;;) {
        takeIn();
        if (std::optional<std::string> reply = replyIn(input_, command)) return *reply;

        const int left = millisecondsUntil(deadline);
        if (left == 0) {
            const std::string collected = input_.kept();
            incomplete();
            throw noReply(command, collected);
        }
        if (!port_->waitForReadyRead(left)) {
            const auto error = port_->error();
            if ((error != QSerialPort::NoError && error != QSerialPort::TimeoutError) ||
                deviceHungUp(port_->handle())) {
                incomplete();
                fail(doing);
            }
            port_->clearError();
        }
    }
}

std::vector<PortInfo> SerialLink::availablePorts() {
    std::vector<PortInfo> ports;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts())
        ports.push_back({userPortName(info), toStdString(info.description())});
    std::sort(ports.begin(), ports.end(),
              [](const PortInfo& a, const PortInfo& b) { return a.name < b.name; });
    return ports;
}

#endif

}  // namespace qx84r
