// SerialLink's back end on QtSerialPort (every system but Windows).
#include <QByteArray>
#include <QSerialPort>
#include <QSerialPortInfo>
#include <QString>
#include <algorithm>

#include "io/QtText.h"
#include "io/SerialLink.h"
#include "link/Deadline.h"
#include "link/LinkShared.h"
#include "link/StablePortName.h"
#include "link/UsbLatency.h"
#include "protocol/ControllerProtocol.h"
#include "table/Phrase.h"

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "io/PortLock.h"
#endif
#ifdef Q_OS_LINUX
#include <linux/serial.h>
#include <sys/ioctl.h>

#include <cerrno>
#include <cstring>
#endif

namespace qx84r {

namespace {

using std::chrono::milliseconds;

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
            return say(QX84R_TEXT("qx84r::SerialLink",
                                  "add your user to the %1 group (sudo usermod -aG %1 $USER) and "
                                  "log in again"),
                       {groupName});
#else
            return say(
                QX84R_TEXT("qx84r::SerialLink", "add your user to the %1 group and log in again"),
                {groupName});
#endif
        }
        const passwd* owner = ::getpwuid(st.st_uid);
        const std::string ownerName = owner ? owner->pw_name : std::to_string(st.st_uid);
        return say(QX84R_TEXT("qx84r::SerialLink",
                              "only %1 may use it; ask your administrator for access"),
                   {ownerName});
    }
#else
    (void)location;
#endif
    return words(QX84R_TEXT("qx84r::SerialLink", "ask your administrator for access to the port"));
}

#ifdef Q_OS_UNIX
// "the port is in use by minicom (pid 812)", or by another program when the
// system does not tell which.
std::string inUseBy(const std::optional<port_lock::Holder>& holder) {
    if (holder && holder->pid > 0) {
        if (!holder->program.empty())
            return say(QX84R_TEXT("qx84r::SerialLink", "the port is in use by %1 (pid %2)"),
                       {holder->program, std::to_string(holder->pid)});
        return say(QX84R_TEXT("qx84r::SerialLink", "the port is in use by process %1"),
                   {std::to_string(holder->pid)});
    }
    return words(QX84R_TEXT("qx84r::SerialLink", "the port is in use by another program"));
}

// Who holds the device: a running program's lock file, else its lock on the device.
std::optional<port_lock::Holder> holderOf(const std::string& location,
                                          const port_lock::Device& device) {
    const port_lock::Finding found = port_lock::examineLockFiles(location, device);
    if (found.kind == port_lock::Finding::Kind::Held) return found.holder;
    return port_lock::flockHolder(device);
}

// Why a device is a terminal someone works in rather than a serial line,
// or "" for a serial line.
std::string terminalReason(const port_lock::Device& device) {
    const std::optional<port_lock::TerminalUse> use = port_lock::terminalInUse(device);
    if (!use) return {};
    if (use->ours)
        return words(QX84R_TEXT("qx84r::SerialLink",
                                "it is the terminal this program runs in, not a serial line"));
    if (use->session.pid > 0)
        return say(
            QX84R_TEXT("qx84r::SerialLink", "it is the terminal of %1 (pid %2), not a serial line"),
            {use->session.program.empty() ? std::string("?") : use->session.program,
             std::to_string(use->session.pid)});
    return words(QX84R_TEXT("qx84r::SerialLink", "it is a console, not a serial line"));
}

LinkError busy(const std::string& location, const std::optional<port_lock::Holder>& holder,
               std::string detail = {}) {
    return LinkError(LinkError::Kind::OpenFailed,
                     {say(QX84R_TEXT("qx84r::SerialLink", "could not open %1"), {location}),
                      inUseBy(holder), std::move(detail),
                      words(QX84R_TEXT("qx84r::SerialLink", "close that program and try again"))});
}
#endif

#ifdef Q_OS_LINUX
// Asks the driver to pass on each received byte at once (a USB adapter's
// driver then holds bytes for 1 ms instead of its latency timer's 16 ms).
// A port that has no such setting (a pseudo-terminal) or refuses it is used
// as it is.
void setLowLatency(qintptr handle) {
    serial_struct settings{};
    if (::ioctl(int(handle), TIOCGSERIAL, &settings) != 0) return;
    if ((settings.flags & ASYNC_LOW_LATENCY) != 0) return;
    settings.flags |= ASYNC_LOW_LATENCY;
    (void)::ioctl(int(handle), TIOCSSERIAL, &settings);
}
#endif

// The name a user types for a listed port: its path.
std::string userPortName(const QSerialPortInfo& info) {
    return toStdString(info.systemLocation());
}

}  // namespace

SerialLink::SerialLink() = default;

SerialLink::~SerialLink() {
    close();
}

void SerialLink::open(const std::string& portName) {
    beginOpen(portName);

    const std::string location = systemLocation(portName);
    std::string openAs = portName;
#ifdef Q_OS_UNIX
    // One device, one program, whatever name either gave it: the terminal
    // someone works in is refused, and so is a device another program has
    // marked as its own. Opened by its own path, so that the lock file made
    // for it is named after the device, not after this spelling of it.
    const std::optional<port_lock::Device> device = port_lock::resolve(location);
    if (device) {
        if (const std::string reason = terminalReason(*device); !reason.empty())
            throw LinkError(
                LinkError::Kind::OpenFailed,
                {say(QX84R_TEXT("qx84r::SerialLink", "could not open %1"), {location}),
                 reason,
                 {},
                 say(QX84R_TEXT("qx84r::SerialLink",
                                "name the serial port the controller is connected to (%1)"),
                     {listOfPorts()})});
        const port_lock::Finding found = port_lock::examineLockFiles(location, *device);
        if (found.kind == port_lock::Finding::Kind::Held) throw busy(location, found.holder);
        if (found.kind == port_lock::Finding::Kind::StaleKept)
            throw LinkError(
                LinkError::Kind::OpenFailed,
                {say(QX84R_TEXT("qx84r::SerialLink", "could not open %1"), {location}),
                 say(QX84R_TEXT("qx84r::SerialLink",
                                "a stale lock file of a program that ended, owned by %1: %2"),
                     {found.owner, found.file}),
                 {},
                 say(QX84R_TEXT("qx84r::SerialLink", "ask %1 or an administrator to remove it"),
                     {found.owner})});
        openAs = device->path;
    }
#endif
    // Created here, on the thread that opens and then uses the port.
    auto port = std::make_unique<QSerialPort>();
    port->setPortName(toQString(openAs));
    port->setBaudRate(ControllerProtocol::kBitsPerSecond);
    port->setDataBits(QSerialPort::DataBits(ControllerProtocol::kDataBits));
    port->setParity(QSerialPort::NoParity);
    port->setStopBits(QSerialPort::StopBits(ControllerProtocol::kStopBits));
    port->setFlowControl(QSerialPort::NoFlowControl);
    // One take from the system is bounded however fast the device sends.
    port->setReadBufferSize(qint64(kKeptInputBound));
    if (!port->open(QIODevice::ReadWrite)) {
        const QSerialPort::SerialPortError error = port->error();
        const std::string detail = toStdString(port->errorString());
        LinkError::Parts parts{
            say(QX84R_TEXT("qx84r::SerialLink", "could not open %1"), {location}), detail};
        switch (probeOpenProblem(location, error)) {
            case OpenProblem::NoDevice:
                parts.reason = words(QX84R_TEXT("qx84r::SerialLink", "no such device"));
                parts.advice = say(QX84R_TEXT("qx84r::SerialLink",
                                              "check the port name and that the adapter is "
                                              "plugged in (%1)"),
                                   {listOfPorts()});
                break;
            case OpenProblem::PermissionDenied:
                parts.reason = words(QX84R_TEXT("qx84r::SerialLink", "permission denied"));
                parts.advice = permissionAdvice(location);
                break;
            case OpenProblem::Busy:
#ifdef Q_OS_UNIX
                if (device) throw busy(location, holderOf(location, *device), detail);
#endif
                parts.reason =
                    words(QX84R_TEXT("qx84r::SerialLink", "the port is in use by another program"));
                parts.advice =
                    words(QX84R_TEXT("qx84r::SerialLink", "close that program and try again"));
                break;
            case OpenProblem::NotASerialPort:
                parts.reason = words(QX84R_TEXT("qx84r::SerialLink", "not a serial port"));
                break;
            case OpenProblem::Other:
                break;
        }
        throw LinkError(LinkError::Kind::OpenFailed, std::move(parts));
    }
#ifdef Q_OS_UNIX
    // An exclusive open of a terminal keeps out everyone but root; a lock on
    // the device itself keeps out root too, whatever name it was opened by.
    if (device && ::flock(int(port->handle()), LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
        port->close();
        throw busy(location, holderOf(location, *device));
    }
#endif
#ifdef Q_OS_LINUX
    setLowLatency(port->handle());
#endif
    openedAt_ = Deadline::Clock::now();
    // On a thread with an event loop QSerialPort also reads between our
    // calls. A hang-up it meets there would make it retry without end (a
    // hung-up terminal keeps signalling "readable"); close the port instead,
    // from a queued call so that QSerialPort is not inside its own code, and
    // let the next call report it. Pending calls die with the port object.
    // Only an error is queued: clearError() and every wait that ends without
    // bytes report NoError and TimeoutError too, on each command, and on a
    // thread that never runs its event loop (qx84rctl's reads) each queued
    // call would be kept until the thread ends.
    QSerialPort* raw = port.get();
    QObject::connect(
        raw, &QSerialPort::errorOccurred, raw, [this, raw](QSerialPort::SerialPortError error) {
            if (error == QSerialPort::NoError || error == QSerialPort::TimeoutError) return;
            QMetaObject::invokeMethod(
                raw, [this, raw, error] { onIdleError(raw, error); }, Qt::QueuedConnection);
        });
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
    return error == QSerialPort::ResourceError
               ? words(QX84R_TEXT("qx84r::SerialLink", "the port went away (unplugged?)"))
               : words(QX84R_TEXT("qx84r::SerialLink", "the device hung up (unplugged?)"));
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
    throw LinkError(LinkError::Kind::Io, {say(QX84R_TEXT("qx84r::SerialLink", "error on %1"),
                                              {systemLocation(portName_)}),
                                          reason, doing});
}

void SerialLink::sendLine(std::string_view text) {
    const link_shared::CallScope call(calls_);
    requireOpen();
    QByteArray bytes(text.data(), qsizetype(text.size()));
    bytes.append("\r\n", 2);
    const std::string doing = link_shared::sending(text);

    const std::chrono::microseconds handedAt = trace_ ? sinceOpen() : std::chrono::microseconds{};
    port_->clearError();
    if (port_->write(bytes) != bytes.size()) fail(doing);
    const milliseconds bound = link_shared::sendBound(size_t(bytes.size()));
    const Deadline deadline = Deadline::in(bound);
    while (port_->bytesToWrite() > 0) {
        if (deadline.expired()) throw sendTimedOut(text, bound);
        const bool wrote = port_->waitForBytesWritten(deadline.remainingMs());
        takeIn();  // what the wait read meanwhile: kept for the reply, or dropped
        if (!wrote) {
            const auto error = port_->error();
            if (error != QSerialPort::NoError && error != QSerialPort::TimeoutError) fail(doing);
            port_->clearError();
        }
    }
    // Only now has it gone out: a line the port failed to pass on is no line sent.
    if (trace_)
        trace_->record(
            {handedAt, TraceLine::Direction::Sent, std::string(text), TraceLine::Note::None});
}

void SerialLink::discardInput() {
    const link_shared::CallScope call(calls_);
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
    if (port_->error() == QSerialPort::ResourceError) fail(link_shared::discardingInput());
    port_->clearError();
}

std::string SerialLink::awaitReply(std::string_view command) {
    const link_shared::CallScope call(calls_);
    requireOpen();
    const std::string doing = link_shared::waitingForReply(command);
    const Deadline deadline = Deadline::in(replyTimeout_);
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

        if (deadline.expired()) {
            const std::string collected = input_.kept();
            incomplete();
            throw noReply(command, collected);
        }
        if (!port_->waitForReadyRead(deadline.remainingMs())) {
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
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts()) {
        const std::string name = userPortName(info);
        PortInfo port{name, toStdString(info.description()), toStdString(info.manufacturer()),
                      toStdString(info.serialNumber()), stablePortName(name)};
        if (const std::optional<UsbLatencyTimer> timer = usbLatencyTimer(name)) {
            port.latencyTimerMs = timer->milliseconds;
            port.latencyTimerFile = timer->file;
        }
        ports.push_back(std::move(port));
    }
    std::sort(ports.begin(), ports.end(),
              [](const PortInfo& a, const PortInfo& b) { return a.name < b.name; });
    return ports;
}

}  // namespace qx84r
