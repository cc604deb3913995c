/*
 * Carries command lines and replies over TCP to a serial device server, either as plain bytes or,
 * for RFC 2217, through a Telnet decoder. open() looks the host up, connects and negotiates under
 * one deadline; sendLine(), discardInput() and awaitReply() then work on that connection. What the
 * socket reads goes through takeIn() into received_, where awaitReply() looks for a whole reply.
 * calls_ is raised while one of those three runs, so that the socket's signals are acted on only
 * between calls. lost() and onIdleClose() leave the reason of a loss in lostReason_ for later
 * calls.
 */
#include "io/NetworkLink.h"

#include <QByteArray>
#include <QEventLoop>
#include <QHostAddress>
#include <QHostInfo>
#include <QList>
#include <QTcpSocket>
#include <QTimer>
#include <algorithm>
#include <optional>

#include "io/HostLookup.h"
#include "io/QtText.h"
#include "link/Deadline.h"
#include "link/LinkShared.h"
#include "table/Phrase.h"
#include "table/Text.h"

namespace qx84r {

namespace {

using link_shared::CallScope;
using std::chrono::milliseconds;

QByteArray bytesOf(const std::string& text) {
    return QByteArray(text.data(), qsizetype(text.size()));
}

std::string closedReason(const QTcpSocket& socket) {
    if (socket.error() == QAbstractSocket::RemoteHostClosedError)
        return words(QX84R_TEXT("qx84r::NetworkLink", "the server closed the connection"));
    return toStdString(socket.errorString());
}

// What to do when the server closed the connection while it was being made.
std::string serverPortAdvice() {
    return words(QX84R_TEXT("qx84r::NetworkLink",
                            "check that the server's port is free and its device can be opened"));
}

}  // namespace

NetworkLink::NetworkLink() = default;

NetworkLink::~NetworkLink() {
    // The signal handlers hold this object's address, so close() disconnects them before its
    // members go.
    close();
}

void NetworkLink::open(const PortUrl& url) {
    close();
    url_ = url;
    // A reason left from an earlier connection would make requireOpen() speak of a loss after this
    // attempt has failed.
    lostReason_.clear();
    received_.clear();
    // The answers of an earlier server must not count: a COM-PORT state already known would end
    // the first wait in negotiate() before this server has answered.
    decoder_ = telnet::Decoder{};
    // One bound for the look-up, the addresses and the negotiation together; each step gets only
    // what the earlier ones left.
    const Deadline deadline = Deadline::in(kConnectTimeout);

    QList<QHostAddress> addresses;
    if (QHostAddress literal; literal.setAddress(toQString(url.host))) {
        addresses.append(literal);
    } else {
        const std::optional<QHostInfo> found = lookUpHost(toQString(url.host), deadline);
        if (!found && !deadline.expired())  // the thread is ending: the window closes
            connectFailed(
                say(QX84R_TEXT("qx84r::NetworkLink", "the look-up of %1 was stopped"), {url.host}),
                {});
        if (!found)
            connectFailed(say(QX84R_TEXT("qx84r::NetworkLink",
                                         "the name %1 could not be looked up within %2"),
                              {url.host, formatDuration(kConnectTimeout)}),
                          words(QX84R_TEXT("qx84r::NetworkLink",
                                           "check the name server, or give the address")));
        // connectFailed() throws, so found holds a value from here on.
        if (found->error() != QHostInfo::NoError || found->addresses().isEmpty())
            connectFailed(
                say(QX84R_TEXT("qx84r::NetworkLink", "the name %1 was not found"), {url.host}),
                words(
                    QX84R_TEXT("qx84r::NetworkLink", "check the host name, or give its address")));
        addresses = found->addresses();
    }
    // Each address in turn while time is left: a name may stand for an IPv6
    // and an IPv4 address, and the server listen on only one of them.
    for (qsizetype i = 0; i < addresses.size(); ++i) {
        // Created here, on the thread that connects and then uses the socket.
        socket_ = std::make_unique<QTcpSocket>();
        socket_->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        // One take from the system is bounded however fast the server sends.
        socket_->setReadBufferSize(qint64(kKeptInputBound));
        socket_->connectToHost(addresses[i], url.port);
        if (socket_->waitForConnected(deadline.remainingMs())) break;
        const QAbstractSocket::SocketError error = socket_->error();
        const bool tryNext = i + 1 < addresses.size() && !deadline.expired() &&
                             (error == QAbstractSocket::ConnectionRefusedError ||
                              error == QAbstractSocket::NetworkError);
        if (tryNext) continue;
        const std::string port = std::to_string(url.port);
        // No case needs a break, since connectFailed() does not return.
        switch (error) {
            case QAbstractSocket::ConnectionRefusedError:
                connectFailed(words(QX84R_TEXT("qx84r::NetworkLink", "the connection was refused")),
                              say(QX84R_TEXT("qx84r::NetworkLink",
                                             "check that the server runs and listens on port %1"),
                                  {port}));
            case QAbstractSocket::NetworkError:
                connectFailed(
                    say(QX84R_TEXT("qx84r::NetworkLink", "the host is unreachable (%1)"),
                        {toStdString(socket_->errorString())}),
                    words(QX84R_TEXT("qx84r::NetworkLink", "check the address and the network")));
            case QAbstractSocket::SocketTimeoutError:
                connectFailed(say(QX84R_TEXT("qx84r::NetworkLink", "no answer within %1"),
                                  {formatDuration(kConnectTimeout)}),
                              words(QX84R_TEXT("qx84r::NetworkLink",
                                               "check the address, the network and any firewall")));
            case QAbstractSocket::RemoteHostClosedError:
                connectFailed(closedReason(*socket_), serverPortAdvice());
            default:
                connectFailed(toStdString(socket_->errorString()), {});
        }
    }
    // Zero of the times in the trace: the look-up and the connecting lie before it, the
    // negotiation after it.
    openedAt_ = Clock::now();
    // Comes before readyRead is connected: calls_ is not raised here, so onIdleInput() would
    // otherwise read during the waits of negotiate().
    if (telnet()) negotiate(deadline);
    // Between our calls, on a thread with an event loop, the socket reads on
    // its own: take that in at once, beyond the bound only counted.
    QObject::connect(socket_.get(), &QIODevice::readyRead, socket_.get(),
                     [this] { onIdleInput(); });
}

void NetworkLink::negotiate(const Deadline& deadline) {
    // RFC 2217: offer to control the server's port, then set the line. The
    // deadline is checked on every turn: a server that keeps sending must
    // not hold the connection past it.
    const auto waitUntil = [&](auto done, const std::string& what, const std::string& advice) {
        // Tested before each wait, since one read can bring several answers at once and a wait for
        // more would then run out.
        while (!done()) {
            const int left = deadline.remainingMs();
            if (left == 0 || !socket_->waitForReadyRead(left)) {
                if (left > 0 && (socket_->state() != QAbstractSocket::ConnectedState ||
                                 socket_->error() != QAbstractSocket::SocketTimeoutError))
                    connectFailed(say(QX84R_TEXT("qx84r::NetworkLink", "%1 (while %2)"),
                                      {closedReason(*socket_), what}),
                                  serverPortAdvice());
                // Ordinary data that passes the decoder piles up in received_, so an overflow
                // tells a chattering port from a silent server.
                if (received_.overflowed())
                    connectFailed(say(QX84R_TEXT("qx84r::NetworkLink",
                                                 "the port sends a stream of data, and no answer "
                                                 "came within %1 (while %2)"),
                                      {formatDuration(kConnectTimeout), what}),
                                  advice);
                connectFailed(say(QX84R_TEXT("qx84r::NetworkLink",
                                             "the server did not answer within %1 (while %2)"),
                                  {formatDuration(kConnectTimeout), what}),
                              advice);
            }
            takeIn();
        }
    };
    const std::string notTelnet =
        say(QX84R_TEXT("qx84r::NetworkLink",
                       "is the server set up for RFC 2217 (telnet(rfc2217) in ser2net)? for a port "
                       "that passes bytes through use socket://%1"),
            {url_.text.substr(url_.text.find("://") + 3)});
    socket_->write(bytesOf(telnet::offerComPort()));
    socket_->flush();
    waitUntil([this] { return decoder_.comPort() != telnet::Decoder::ComPort::Unknown; },
              words(QX84R_TEXT("qx84r::NetworkLink", "offering the COM-PORT-OPTION")), notTelnet);
    if (decoder_.comPort() == telnet::Decoder::ComPort::Refused)
        connectFailed(words(QX84R_TEXT("qx84r::NetworkLink",
                                       "the server refused the COM-PORT-OPTION (RFC 2217)")),
                      notTelnet);
    socket_->write(bytesOf(telnet::lineSettingRequests()));
    socket_->flush();
    waitUntil(
        [this] {
            // Every setting must be answered, in whatever order the answers come.
            const auto& all = telnet::lineSettingCommands();
            return std::all_of(all.begin(), all.end(),
                               [this](telnet::ComPortCommand c) { return decoder_.answered(c); });
        },
        words(QX84R_TEXT("qx84r::NetworkLink",
                         "setting the line to 9600 bit/s, 8 data bits, no parity, 1 stop bit, no "
                         "flow control")),
        words(QX84R_TEXT("qx84r::NetworkLink", "check the server's RFC 2217 support")));
}

void NetworkLink::connectFailed(const std::string& reason, const std::string& advice) {
    // Dropped before the throw, so that a failed open() leaves the link not open.
    socket_.reset();
    throw LinkError(LinkError::Kind::OpenFailed,
                    {say(QX84R_TEXT("qx84r::NetworkLink", "could not connect to %1"), {url_.text}),
                     reason,
                     {},
                     advice});
}

// Drops the input not yet read and the socket; a second call changes nothing more. lostReason_
// stays, because lost() sets it just before calling this.
void NetworkLink::close() {
    received_.clear();
    if (socket_) {
        socket_->disconnect();  // a close of our own is no loss to report
        socket_->disconnectFromHost();
        socket_.reset();
    }
}

// Call it after open(): the signal is connected on the present socket, and the next open() makes a
// new one.
void NetworkLink::setIdleLossHandler(std::function<void(const LinkError& lost)> handler) {
    onIdleLoss_ = std::move(handler);
    if (socket_) {
        QObject::connect(socket_.get(), &QAbstractSocket::disconnected, socket_.get(),
                         [this] { onIdleClose(); });
    }
}

// Reports a close that the event loop notices between calls. During a call it stays out, because
// the call's own waits look for the loss.
void NetworkLink::onIdleClose() {
    if (calls_ > 0 || !onIdleLoss_ || !socket_) return;
    lostReason_ = closedReason(*socket_);
    // Inside the socket's own signal: it goes once the signal has returned.
    QTcpSocket* gone = socket_.release();
    // No further signal may reach this object, as the socket lives on until the event loop deletes
    // it.
    gone->disconnect();
    gone->deleteLater();
    // Comes last, when socket_ is already empty: a handler that asks isOpen() gets false.
    onIdleLoss_(LinkError(LinkError::Kind::HangUp, lostParts({})));
}

bool NetworkLink::isOpen() const {
    return socket_ && socket_->state() == QAbstractSocket::ConnectedState;
}

void NetworkLink::requireOpen() const {
    if (isOpen()) return;
    // A loss noted by lost() or onIdleClose() is told again with its reason on later calls, until
    // open() clears it.
    if (!lostReason_.empty()) throw link_shared::notConnected(url_.text, lostReason_);
    throw noPortOpen();
}

void NetworkLink::lost(const std::string& doing) {
    // Read before close(), which destroys the socket that knows the reason.
    lostReason_ = closedReason(*socket_);
    close();
    throw LinkError(LinkError::Kind::HangUp, lostParts(doing));
}

LinkError::Parts NetworkLink::lostParts(const std::string& doing) const {
    return link_shared::lostConnection(
        url_.text, lostReason_, doing,
        words(QX84R_TEXT("qx84r::NetworkLink",
                         "check the server and the network, then open the port again")));
}

std::chrono::microseconds NetworkLink::sinceOpen() const {
    return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - openedAt_);
}

// Needs trace_ to be set; the callers test it first.
void NetworkLink::traceReceived(std::string_view bytes, TraceLine::Note firstNote,
                                TraceLine::Note restNote, std::uint64_t dropped) {
    recordReceived(*trace_, sinceOpen(), bytes, firstNote, restNote, dropped);
}

// Moves what the socket holds into received_ without waiting. For RFC 2217 the bytes pass the
// decoder first, so that received_ gets the port's data, and the answers the decoder has ready go
// back to the server.
void NetworkLink::takeIn() {
    const QByteArray bytes = socket_->readAll();
    if (bytes.isEmpty()) return;
    const std::string_view view(bytes.constData(), size_t(bytes.size()));
    if (!telnet()) {
        received_.append(view);
        return;
    }
    received_.append(decoder_.feed(view));
    const std::string answers = decoder_.takeAnswers();
    // A server that asks without end and never reads must not grow what
    // waits to be sent: answers beyond the bound are left out.
    if (!answers.empty() && socket_->state() == QAbstractSocket::ConnectedState &&
        socket_->bytesToWrite() < qint64(kKeptInputBound)) {
        socket_->write(bytesOf(answers));
        socket_->flush();
    }
}

std::size_t NetworkLink::bytesHeld() const {
    return received_.kept().size() + (socket_ ? std::size_t(socket_->bytesAvailable()) : 0);
}

void NetworkLink::onIdleInput() {
    // A wait inside a call emits readyRead too; that call takes the input in itself.
    if (calls_ > 0 || !socket_) return;
    takeIn();
}

// Waits once for input and takes it in. True means that bytes came, though Telnet commands alone
// may leave received_ as it was; false means that time ran out, or that the connection is gone
// when closed is set.
bool NetworkLink::waitForData(const Deadline& deadline, bool& closed) {
    closed = false;
    if (socket_->waitForReadyRead(deadline.remainingMs())) {
        takeIn();
        return true;
    }
    takeIn();  // whatever came just before the connection closed
    // Still connected with a timeout error means only that nothing came in time; anything else is
    // a loss.
    closed = socket_->state() != QAbstractSocket::ConnectedState ||
             socket_->error() != QAbstractSocket::SocketTimeoutError;
    return false;
}

void NetworkLink::sendLine(std::string_view text) {
    // Raised first, since the waits below emit the signals that onIdleInput() and onIdleClose()
    // serve.
    const CallScope call(calls_);
    requireOpen();
    std::string bytes(text);
    bytes += "\r\n";
    // Telnet takes byte 255 as the start of a command, so data has to be escaped; the send bound
    // below counts the escaped bytes.
    if (telnet()) bytes = telnet::escape(bytes);
    const std::string doing = link_shared::sending(text);

    // Taken before the write, so that the trace shows when the line was handed over, not when it
    // had gone out.
    const std::chrono::microseconds handedAt = trace_ ? sinceOpen() : std::chrono::microseconds{};
    if (socket_->write(bytes.data(), qint64(bytes.size())) != qint64(bytes.size())) lost(doing);
    takeIn();  // room for what the wait reads meanwhile
    const milliseconds bound = link_shared::sendBound(bytes.size());
    const Deadline deadline = Deadline::in(bound);
    while (socket_->bytesToWrite() > 0) {
        if (deadline.expired())
            throw link_shared::sendTimedOut(
                text, url_.text,
                say(QX84R_TEXT("qx84r::NetworkLink", "the server took nothing within %1"),
                    {formatDuration(bound)}));
        const bool wrote = socket_->waitForBytesWritten(deadline.remainingMs());
        takeIn();  // what the wait read meanwhile: kept for the reply, or dropped
        if (!wrote && (socket_->state() != QAbstractSocket::ConnectedState ||
                       socket_->error() != QAbstractSocket::SocketTimeoutError))
            lost(doing);
    }
    // Only now has it gone out: a line the server never took is no line sent.
    if (trace_)
        trace_->record(
            {handedAt, TraceLine::Direction::Sent, std::string(text), TraceLine::Note::None});
}

void NetworkLink::discardInput() {
    const CallScope call(calls_);
    requireOpen();
    takeIn();
    bool closed = false;
    // Take in what the system holds; bounded, in case the server keeps sending.
    for (int i = 0; i < 64 && waitForData(Deadline::now(), closed); ++i) {
    }
    if (trace_ && !received_.empty())
        traceReceived(received_.kept(), TraceLine::Note::Discarded, TraceLine::Note::Discarded,
                      received_.dropped());
    received_.clear();
    // Thrown only after the input is traced and cleared, so that the trace still shows what came
    // before the loss.
    if (closed) lost(link_shared::discardingInput());
}

std::string NetworkLink::awaitReply(std::string_view command) {
    const CallScope call(calls_);
    requireOpen();
    const std::string doing = link_shared::waitingForReply(command);
    const Deadline deadline = Deadline::in(replyTimeout_);
    // What is already there may be a whole reply, which is then returned without a wait.
    takeIn();
    for (;;) {
        const Framing framing = framingOf(received_);
        if (framing == Framing::Reply) {
            std::string collected = received_.kept();
            if (trace_)
                traceReceived(collected, TraceLine::Note::None, TraceLine::Note::Discarded,
                              received_.dropped());
            received_.clear();
            return collected;
        }
        if (framing == Framing::Streamed) {
            // More than a reply can be, and no CR LF: not a controller.
            if (trace_)
                trace_->record({sinceOpen(), TraceLine::Direction::Received, received_.kept(),
                                TraceLine::Note::Incomplete, received_.dropped()});
            received_.clear();
            throw link_shared::streamed(command, url_.text,
                                        words(QX84R_TEXT("qx84r::NetworkLink",
                                                         "check that the host and port lead to the "
                                                         "controller's serial device server")));
        }
        bool closed = false;
        const bool timedOut = deadline.expired();
        if (!timedOut && waitForData(deadline, closed)) continue;
        // The wait can end early without data; while time is left and the connection stands, wait
        // again.
        if (!closed && !timedOut && !deadline.expired()) continue;
        // The last takeIn() may have completed the reply, which is then returned even if the
        // connection closed or the time ran out during that wait.
        if (framingOf(received_) == Framing::Reply) continue;
        // A stream is reported as such rather than as a timeout, but on a closed connection the
        // loss is reported instead.
        if (!closed && framingOf(received_) == Framing::Streamed) continue;
        if (trace_)
            trace_->record({sinceOpen(), TraceLine::Direction::Received, received_.kept(),
                            TraceLine::Note::Incomplete, received_.dropped()});
        // A closed connection ends the link, while a timeout leaves it open.
        if (closed) lost(doing);
        throw link_shared::noReply(command, replyTimeout_, received_.kept());
    }
}

// Touches neither the socket nor calls_, so it works without a connection.
void NetworkLink::pause(std::chrono::milliseconds duration, const CancelToken& cancel) {
    cancel.waitFor(duration);
}

}  // namespace qx84r
