// The server's side of a network link for the tests of NetworkLink: the
// Telnet bytes spelled out, a QTcpServer that plays one scripted session on
// a thread of its own (blocking calls, as the link uses them), and the
// steps such a session takes.
#pragma once

#include <gtest/gtest.h>

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>

#include "io/NetworkLink.h"
#include "link/PortUrl.h"
#include "protocol/Link.h"

namespace qx84r::test::net {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Telnet bytes spelled out, never built by the code under test.
inline const std::string IAC = "\xFF", DONT = "\xFE", DO = "\xFD", WONT = "\xFC", WILL = "\xFB",
                         SB = "\xFA", SE = "\xF0", NOP = "\xF1", COM = "\x2C";
inline const std::string kOffer = IAC + WILL + COM;
inline const std::string kSettings = IAC + SB + COM + std::string("\x01\x00\x00\x25\x80", 5) + IAC +
                                     SE +                                      // 9600 bit/s
                                     IAC + SB + COM + "\x02\x08" + IAC + SE +  // 8 data bits
                                     IAC + SB + COM + "\x03\x01" + IAC + SE +  // no parity
                                     IAC + SB + COM + "\x04\x01" + IAC + SE +  // 1 stop bit
                                     IAC + SB + COM + "\x05\x01" + IAC + SE;   // no flow control
inline const std::string kSettingAnswers =
    IAC + SB + COM + std::string("\x65\x00\x00\x25\x80", 5) + IAC + SE + IAC + SB + COM +
    "\x66\x08" + IAC + SE + IAC + SB + COM + "\x67\x01" + IAC + SE + IAC + SB + COM + "\x68\x01" +
    IAC + SE + IAC + SB + COM + "\x69\x01" + IAC + SE;

// The server's side of one connection, on a thread: the first client that
// connects is handed to `session`; everything it sent is kept.
class ScriptedServer {
public:
    using Session = std::function<void(QTcpSocket&, std::string& in)>;

    explicit ScriptedServer(Session session) {
        std::promise<quint16> listening;
        std::future<quint16> port = listening.get_future();
        thread_ = std::thread([this, session = std::move(session), &listening] {
            QTcpServer server;
            server.listen(QHostAddress::LocalHost, 0);
            listening.set_value(server.serverPort());
            if (!server.waitForNewConnection(10000)) return;
            std::unique_ptr<QTcpSocket> socket(server.nextPendingConnection());
            session(*socket, received_);
            if (socket->state() == QAbstractSocket::ConnectedState)
                socket->waitForBytesWritten(1000);
        });
        port_ = port.get();
    }
    ~ScriptedServer() { finish(); }

    std::string url(const char* scheme) const {
        return std::string(scheme) + "://127.0.0.1:" + std::to_string(port_);
    }
    quint16 port() const { return port_; }
    // Waits for the session to end; then received() holds all the client sent.
    void finish() {
        if (thread_.joinable()) thread_.join();
    }
    const std::string& received() const { return received_; }

private:
    std::thread thread_;
    quint16 port_ = 0;
    std::string received_;
};

// Reads into `in` until it holds `wanted` (at most 5 s); false otherwise.
inline bool readUntil(QTcpSocket& s, std::string& in, const std::string& wanted) {
    const auto deadline = Clock::now() + 5s;
    while (in.find(wanted) == std::string::npos) {
        if (Clock::now() > deadline) return false;
        // The last bytes can come together with the client's close, and then
        // the wait reports the close: what is buffered is taken all the same.
        s.waitForReadyRead(50);
        in += s.readAll().toStdString();
        if (in.find(wanted) == std::string::npos && s.state() != QAbstractSocket::ConnectedState)
            return false;
    }
    return true;
}

inline void send(QTcpSocket& s, const std::string& bytes) {
    if (s.state() != QAbstractSocket::ConnectedState) return;
    s.write(bytes.data(), qint64(bytes.size()));
    s.waitForBytesWritten(1000);
}

// One byte at a time, with pauses, so that commands arrive across reads.
inline void sendByBytes(QTcpSocket& s, const std::string& bytes) {
    for (char c : bytes) {
        send(s, std::string(1, c));
        std::this_thread::sleep_for(2ms);
    }
}

// Waits for the client to close its end (at most 5 s).
inline void awaitClose(QTcpSocket& s) {
    const auto deadline = Clock::now() + 5s;
    while (s.state() == QAbstractSocket::ConnectedState && Clock::now() < deadline)
        if (s.waitForReadyRead(50)) s.readAll();
}

// The server's part of an RFC 2217 start: other options asked first, then
// the COM-PORT-OPTION taken and each setting answered, in pieces.
inline void acceptComPort(QTcpSocket& s, std::string& in) {
    send(s, IAC + DO + "\x18" + IAC + WILL + "\x01" + IAC + WILL + "\x03");
    if (!readUntil(s, in, kOffer)) return;
    send(s, IAC + DO + COM);
    if (!readUntil(s, in, kSettings)) return;
    sendByBytes(s, kSettingAnswers);
}

// Polls `done` until it holds, at most `bound`.
inline bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds bound) {
    const auto deadline = Clock::now() + bound;
    while (!done()) {
        if (Clock::now() > deadline) return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

inline LinkError errorOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const LinkError& e) {
        return e;
    }
    ADD_FAILURE() << "no LinkError";
    return LinkError(LinkError::Kind::Io, {"none", "none"});
}

inline std::unique_ptr<NetworkLink> connectTo(const std::string& url) {
    auto link = std::make_unique<NetworkLink>();
    link->open(parsePortUrl(url));
    return link;
}

}  // namespace qx84r::test::net
