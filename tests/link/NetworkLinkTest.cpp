// NetworkLink and its parts in-process: port URLs, the Telnet bytes, and the
// link against a plain QTcpServer that plays the server's side on a thread
// of its own (blocking calls, as the link uses them).
#include <gtest/gtest.h>

#include <QFile>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>

#include "CtlRun.h"
#include "EventLoopThread.h"
#include "LinkChecks.h"
#include "Ser2netHarness.h"
#include "TempDir.h"
#include "io/LinkFactory.h"
#include "io/NetworkLink.h"
#include "link/PortUrl.h"
#include "link/Telnet.h"
#include "protocol/Trace.h"

using namespace qx84r;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

// Telnet bytes spelled out, never built by the code under test.
const std::string IAC = "\xFF", DONT = "\xFE", DO = "\xFD", WONT = "\xFC", WILL = "\xFB",
                  SB = "\xFA", SE = "\xF0", NOP = "\xF1", COM = "\x2C";
const std::string kOffer = IAC + WILL + COM;
const std::string kSettings = IAC + SB + COM + std::string("\x01\x00\x00\x25\x80", 5) + IAC +
                              SE +                                      // 9600 bit/s
                              IAC + SB + COM + "\x02\x08" + IAC + SE +  // 8 data bits
                              IAC + SB + COM + "\x03\x01" + IAC + SE +  // no parity
                              IAC + SB + COM + "\x04\x01" + IAC + SE +  // 1 stop bit
                              IAC + SB + COM + "\x05\x01" + IAC + SE;   // no flow control
const std::string kSettingAnswers = IAC + SB + COM + std::string("\x65\x00\x00\x25\x80", 5) + IAC +
                                    SE + IAC + SB + COM + "\x66\x08" + IAC + SE + IAC + SB + COM +
                                    "\x67\x01" + IAC + SE + IAC + SB + COM + "\x68\x01" + IAC + SE +
                                    IAC + SB + COM + "\x69\x01" + IAC + SE;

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
bool readUntil(QTcpSocket& s, std::string& in, const std::string& wanted) {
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

void send(QTcpSocket& s, const std::string& bytes) {
    if (s.state() != QAbstractSocket::ConnectedState) return;
    s.write(bytes.data(), qint64(bytes.size()));
    s.waitForBytesWritten(1000);
}

// One byte at a time, with pauses, so that commands arrive across reads.
void sendByBytes(QTcpSocket& s, const std::string& bytes) {
    for (char c : bytes) {
        send(s, std::string(1, c));
        std::this_thread::sleep_for(2ms);
    }
}

// Waits for the client to close its end (at most 5 s).
void awaitClose(QTcpSocket& s) {
    const auto deadline = Clock::now() + 5s;
    while (s.state() == QAbstractSocket::ConnectedState && Clock::now() < deadline)
        if (s.waitForReadyRead(50)) s.readAll();
}

// The server's part of an RFC 2217 start: other options asked first, then
// the COM-PORT-OPTION taken and each setting answered, in pieces.
void acceptComPort(QTcpSocket& s, std::string& in) {
    send(s, IAC + DO + "\x18" + IAC + WILL + "\x01" + IAC + WILL + "\x03");
    if (!readUntil(s, in, kOffer)) return;
    send(s, IAC + DO + COM);
    if (!readUntil(s, in, kSettings)) return;
    sendByBytes(s, kSettingAnswers);
}

// A server that sends without end: `chunk` again and again, as fast as the
// client takes it, until the client closes or `stop` is raised. `sent`
// counts what went out. Ends by itself after two minutes, in case a client
// never closes.
void stream(QTcpSocket& s, const std::string& chunk, const std::atomic<bool>* stop = nullptr,
            std::atomic<std::uint64_t>* sent = nullptr) {
    QObject::connect(&s, &QTcpSocket::bytesWritten, [sent](qint64 n) {
        if (sent) *sent += std::uint64_t(n);
    });
    const auto guard = Clock::now() + 120s;
    while (s.state() == QAbstractSocket::ConnectedState && Clock::now() < guard &&
           !(stop && *stop)) {
        if (s.bytesToWrite() < qint64(1) << 20) s.write(chunk.data(), qint64(chunk.size()));
        s.waitForBytesWritten(20);
        if (s.state() == QAbstractSocket::ConnectedState) s.readAll();
    }
}

std::string repeated(const std::string& text, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += text;
    return out;
}

// Bytes with no CR LF among them (a CR alone, though), and none that Telnet
// takes for a command.
std::string noLines() {
    return repeated("0123456789ABCD\r\x01", 512);
}

// Polls `done` until it holds, at most `bound`.
bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds bound) {
    const auto deadline = Clock::now() + bound;
    while (!done()) {
        if (Clock::now() > deadline) return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

LinkError errorOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const LinkError& e) {
        return e;
    }
    ADD_FAILURE() << "no LinkError";
    return LinkError(LinkError::Kind::Io, {"none", "none"});
}

std::unique_ptr<NetworkLink> connectTo(const std::string& url) {
    auto link = std::make_unique<NetworkLink>();
    link->open(parsePortUrl(url));
    return link;
}

}  // namespace

TEST(PortUrl, ReadsBothSchemesAndBracketedIpv6) {
    struct Case {
        const char* text;
        PortUrl::Scheme scheme;
        const char* host;
        int port;
    };
    const Case cases[] = {
        {"socket://terminal-7.lab:4001", PortUrl::Scheme::Socket, "terminal-7.lab", 4001},
        {"rfc2217://10.0.0.5:2217", PortUrl::Scheme::Rfc2217, "10.0.0.5", 2217},
        {"socket://[::1]:2000", PortUrl::Scheme::Socket, "::1", 2000},
        {"rfc2217://[fe80::1:2]:65535", PortUrl::Scheme::Rfc2217, "fe80::1:2", 65535},
        {"socket://[fe80::1%eth0]:2000", PortUrl::Scheme::Socket, "fe80::1%eth0", 2000},
        {"socket://h:1", PortUrl::Scheme::Socket, "h", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const PortUrl url = parsePortUrl(c.text);
        EXPECT_EQ(url.scheme, c.scheme);
        EXPECT_EQ(url.host, c.host);
        EXPECT_EQ(url.port, c.port);
        EXPECT_EQ(url.text, c.text);
        EXPECT_TRUE(isPortUrl(c.text));
    }
    for (const char* serial : {"/dev/ttyUSB0", "COM3", "ttyS0"}) EXPECT_FALSE(isPortUrl(serial));
}

TEST(PortUrl, MalformedUrlsAreRefusedSayingWhatIsWrong) {
    struct Case {
        const char* text;
        const char* reason;
    };
    const Case cases[] = {
        {"telnet://host:23", "unknown scheme \"telnet\""},
        {"socket://", "no host and port"},
        {"socket://host", "no port number"},
        {"socket://:2000", "no host"},
        {"socket://host:", "no port number"},
        {"socket://host:0", "\"0\" is not a port number"},
        {"socket://host:65536", "\"65536\" is not a port number"},
        {"socket://host:20x0", "\"20x0\" is not a port number"},
        {"socket://host:2000/path", "nothing may follow the port number"},
        {"socket://::1:2000", "an IPv6 address needs brackets"},
        {"socket://[::1:2000", "is not closed"},
        {"socket://[::1]", "no port number after the address"},
        {"socket://[10.0.0.1]:2000", "brackets are for IPv6 addresses only"},
        {"socket://ho st:2000", "is not a host name"},
        // In brackets, an address's characters alone: no byte that a message,
        // a trace or the lookup would misread.
        {"socket://[::1\n]:2000", "is not a host name"},
        {"socket://[fe80::\xB1%eth0]:2000", "is not a host name"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const LinkError e = errorOf([&] { parsePortUrl(c.text); });
        EXPECT_EQ(e.kind(), LinkError::Kind::OpenFailed);
        EXPECT_EQ(e.where(), std::string("not a usable port URL: ") + c.text);
        EXPECT_NE(e.reason().find(c.reason), std::string::npos) << e.reason();
        EXPECT_NE(e.advice().find("socket://HOST:PORT or rfc2217://HOST:PORT"), std::string::npos);
    }
}

// The factory refuses a malformed URL without trying to connect anywhere.
TEST(LinkFactory, MalformedUrlNeverConnects) {
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    const std::string base = "socket://127.0.0.1:" + std::to_string(server.serverPort());
    for (const std::string& bad : {base + "/x", base + ":1", "rfc2217" + base.substr(6) + "?"}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(errorOf([&] { openLink(bad); }).kind(), LinkError::Kind::OpenFailed);
    }
    EXPECT_FALSE(server.waitForNewConnection(300));
}

// What the window asks of openLink: the reply bound it is given, and the
// loss of a connection while nothing runs, told on the link's thread.
TEST(LinkFactory, OpensWithTheReplyBoundAndTellsALossWhileIdle) {
    std::atomic<bool> closeNow{false};
    ScriptedServer server([&closeNow](QTcpSocket& s, std::string& in) {
        if (!readUntil(s, in, "S400\r\n")) return;
        send(s, "=0");  // and never the rest
        while (!closeNow && s.state() == QAbstractSocket::ConnectedState) s.waitForReadyRead(20);
        s.close();
    });
    qx84r::test::EventLoopThread loop;
    std::atomic<bool> lost{false};
    std::string lostWhat;
    std::unique_ptr<Link> link;
    std::string timeout;
    loop.run([&] {
        LinkSettings settings;
        settings.replyTimeout = 300ms;
        settings.onIdleLoss = [&](const LinkError& e) {
            lostWhat = e.what();
            lost = true;
        };
        link = openLink(server.url("socket"), settings);
        link->sendLine("S400");
        timeout = errorOf([&] { link->awaitReply("S400"); }).what();
    });
    EXPECT_EQ(timeout,
              "no reply from the controller to S400 within 300 ms (received only \"=0\", without "
              "CR LF)");
    closeNow = true;
    const bool told = waitFor([&] { return lost.load(); }, 10s);
    EXPECT_TRUE(told) << "the loss while idle went untold";
    if (told) {
        EXPECT_EQ(lostWhat, "lost the connection to " + server.url("socket") +
                                ": the server closed the connection; check the server and the "
                                "network, then open the port again");
    }
    loop.run([&] { link.reset(); });
}

TEST(Telnet, EscapesIacOnTheWayOut) {
    EXPECT_EQ(telnet::escape("S400"), "S400");
    EXPECT_EQ(telnet::escape("A\xFF"
                             "B\xFF\xFF"),
              "A\xFF\xFF"
              "B\xFF\xFF\xFF\xFF");
    EXPECT_EQ(telnet::escape(""), "");
}

// Every command, negotiation and subnegotiation is taken out of the data,
// wherever the stream is cut; DO and WILL of other options are declined.
TEST(Telnet, DecoderStripsCommandsSplitAnywhere) {
    const std::string stream = "=1" + IAC + NOP + "2" + IAC + DO + "\x18" + IAC + IAC + IAC + SB +
                               COM + "\x6B" + IAC + IAC + "\x30" + IAC + SE + IAC + WILL + "\x01" +
                               IAC + WONT + "\x03" + IAC + DO + COM + "\r" + IAC + SB + COM +
                               "\x65\x00\x00\x25\x80" + IAC + SE + "\n";
    const std::string data = "=12\xFF\r\n";
    const std::string answers = IAC + WONT + "\x18" + IAC + DONT + "\x01";
    for (size_t cut1 = 0; cut1 <= stream.size(); ++cut1) {
        for (size_t cut2 = cut1; cut2 <= stream.size(); cut2 += 3) {
            SCOPED_TRACE("cut at " + std::to_string(cut1) + " and " + std::to_string(cut2));
            telnet::Decoder decoder;
            std::string got = decoder.feed(stream.substr(0, cut1));
            got += decoder.feed(stream.substr(cut1, cut2 - cut1));
            got += decoder.feed(stream.substr(cut2));
            ASSERT_EQ(got, data);
            ASSERT_EQ(decoder.takeAnswers(), answers);
            ASSERT_EQ(decoder.comPort(), telnet::Decoder::ComPort::Accepted);
            ASSERT_TRUE(decoder.answered(telnet::ComPortCommand::SetBaudRate));
            ASSERT_FALSE(decoder.answered(telnet::ComPortCommand::SetParity));
        }
    }
}

// The whole exchange on a socket: the offer, declined options, the five
// settings, an escaped IAC out, and a reply with commands inside, in pieces.
TEST(NetworkLink, Rfc2217NegotiatesSettingsEscapesAndStripsAcrossReads) {
    std::atomic<bool> declined{false};
    ScriptedServer server([&declined](QTcpSocket& s, std::string& in) {
        acceptComPort(s, in);
        if (!readUntil(s, in, "B\r\n")) return;
        sendByBytes(s, "=1" + IAC + NOP + "2" + IAC + SB + COM + "\x6B\x30" + IAC + SE + IAC + IAC +
                           IAC + DO + "\x1F" + "\r\n");
        if (!readUntil(s, in, IAC + WONT + "\x1F")) return;
        declined = true;
        awaitClose(s);
    });
    auto link = connectTo(server.url("rfc2217"));
    link->sendLine(
        "A\xFF"
        "B");
    EXPECT_EQ(link->awaitReply("A"), "=12\xFF\r\n");
    // The decline of the option asked for inside the reply goes out on its own.
    EXPECT_TRUE(waitFor(
        [&] {
            link->discardInput();
            return declined.load();
        },
        10s));
    link->close();
    server.finish();
    EXPECT_EQ(server.received(), kOffer + IAC + WONT + "\x18" + IAC + DONT + "\x01" + IAC + DONT +
                                     "\x03" + kSettings +
                                     "A\xFF\xFF"
                                     "B\r\n" +
                                     IAC + WONT + "\x1F");
}

// The trace shows the data alone, never the Telnet commands around it:
// junk before a command and bytes after a reply's CR LF as discarded, a
// reply in pieces as one line, one without CR LF as incomplete.
TEST(NetworkLink, TraceShowsTheDataLinesOnly) {
    ScriptedServer server([](QTcpSocket& s, std::string& in) {
        acceptComPort(s, in);
        send(s, "JUNK\r\n" + IAC + NOP);
        if (!readUntil(s, in, "S400\r\n")) return;
        send(s, "=1" + IAC + NOP);
        std::this_thread::sleep_for(30ms);
        send(s, "2\r\nX" + IAC + DO + "\x05");
        if (!readUntil(s, in, "S401\r\n")) return;
        send(s, "=3");
        awaitClose(s);
    });
    auto recorder = std::make_shared<qx84r::test::TraceRecorder>();
    NetworkLink link;
    link.setTrace(recorder);
    link.setReplyTimeout(300ms);
    link.open(parsePortUrl(server.url("rfc2217")));
    // The junk has arrived, its line whole, before the first command.
    ASSERT_TRUE(qx84r::test::runEventsUntil([&] { return link.bytesHeld() >= 6; }, 10s));
    link.discardInput();
    link.sendLine("S400");
    EXPECT_EQ(link.awaitReply("S400").substr(0, 5), "=12\r\n");
    link.discardInput();
    link.sendLine("S401");
    EXPECT_EQ(errorOf([&] { link.awaitReply("S401"); }).kind(), LinkError::Kind::Timeout);
    EXPECT_EQ(recorder->shown(),
              (std::vector<std::string>{"< JUNK (discarded)", "> S400", "< =12", "< X (discarded)",
                                        "> S401", "< =3 (incomplete)"}));
}

TEST(NetworkLink, RawSocketPassesEveryByteUnchanged) {
    ScriptedServer server([](QTcpSocket& s, std::string& in) {
        if (!readUntil(s, in, "\r\n")) return;
        sendByBytes(s, "=\xFF" + IAC + NOP + "\r\n");
        awaitClose(s);
    });
    auto link = connectTo(server.url("socket"));
    link->sendLine("S4\xFF");
    EXPECT_EQ(link->awaitReply("S4"), "=\xFF\xFF\xF1\r\n");
    link->close();
    server.finish();
    EXPECT_EQ(server.received(), "S4\xFF\r\n");
}

// A reply that stops short: a timeout that shows what came; the link stays usable.
TEST(NetworkLink, IncompleteReplyTimesOutAndDiscardDropsItsRest) {
    ScriptedServer server([](QTcpSocket& s, std::string& in) {
        if (!readUntil(s, in, "S400\r\n")) return;
        send(s, "=1");
        if (!readUntil(s, in, "S401\r\n")) return;
        send(s, "\r\n");  // the rest of the first reply, arriving late
        std::this_thread::sleep_for(50ms);
        if (!readUntil(s, in, "S402\r\n")) return;
        send(s, "=C4\r\n");
        awaitClose(s);
    });
    auto link = connectTo(server.url("socket"));
    link->setReplyTimeout(300ms);
    link->sendLine("S400");
    const LinkError e = errorOf([&] { link->awaitReply("S400"); });
    EXPECT_EQ(e.kind(), LinkError::Kind::Timeout);
    EXPECT_NE(e.reason().find("no reply from the controller to S400 within"), std::string::npos);
    EXPECT_NE(e.reason().find("(received only \"=1\", without CR LF)"), std::string::npos);
    link->sendLine("S401");
    // The first reply whole is held: the "=1" the wait ended with and its
    // late CR LF.
    ASSERT_TRUE(qx84r::test::runEventsUntil([&] { return link->bytesHeld() >= 4; }, 10s))
        << link->bytesHeld();
    link->discardInput();
    link->sendLine("S402");
    EXPECT_EQ(link->awaitReply("S402"), "=C4\r\n");
}

// A dropped connection is one HangUp naming what was being done; every
// later call fails at once, saying the connection was lost.
TEST(NetworkLink, DropIsOneHangUpThenCallsFailAtOnce) {
    for (const char* scheme : {"socket", "rfc2217"}) {
        SCOPED_TRACE(scheme);
        const bool rfc2217 = std::string(scheme) == "rfc2217";
        ScriptedServer server([rfc2217](QTcpSocket& s, std::string& in) {
            if (rfc2217) acceptComPort(s, in);
            if (!readUntil(s, in, "S4A1\r\n")) return;
            send(s, "=0");
            s.close();
        });
        auto link = connectTo(server.url(scheme));
        link->sendLine("S4A1");
        const LinkError e = errorOf([&] { link->awaitReply("S4A1"); });
        EXPECT_EQ(e.kind(), LinkError::Kind::HangUp);
        EXPECT_EQ(e.where(), "lost the connection to " + server.url(scheme));
        EXPECT_EQ(e.reason(), "the server closed the connection");
        EXPECT_EQ(e.during(), "waiting for the reply to S4A1");
        EXPECT_FALSE(link->isOpen());

        const auto start = Clock::now();
        for (const std::function<void()>& call : std::initializer_list<std::function<void()>>{
                 [&] { link->sendLine("S4A2"); }, [&] { link->discardInput(); },
                 [&] { link->awaitReply("S4A2"); }}) {
            const LinkError later = errorOf(call);
            EXPECT_EQ(later.kind(), LinkError::Kind::NotOpen);
            EXPECT_NE(later.reason().find("was lost (the server closed the connection)"),
                      std::string::npos)
                << later.what();
        }
        EXPECT_LT(Clock::now() - start, 1s) << "a call waited on a lost connection";
    }
}

TEST(NetworkLink, ConnectFailuresSayWhatFailed) {
    struct Case {
        const char* name;
        const char* scheme;
        ScriptedServer::Session server;  // none: nothing listens
        const char* reason;
    };
    const Case cases[] = {
        {"nothing listens", "socket", nullptr, "the connection was refused"},
        {"no RFC 2217", "rfc2217",
         [](QTcpSocket& s, std::string& in) {
             if (readUntil(s, in, kOffer)) send(s, IAC + DONT + COM);
             awaitClose(s);
         },
         "the server refused the COM-PORT-OPTION (RFC 2217)"},
        {"closed at once", "rfc2217", [](QTcpSocket& s, std::string&) { s.close(); },
         "the server closed the connection"},
        {"a raw port asked for RFC 2217", "rfc2217",
         [](QTcpSocket& s, std::string&) { awaitClose(s); },
         "the server did not answer within 3 s"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<ScriptedServer> server;
        std::string url = std::string(c.scheme) +
                          "://127.0.0.1:" + std::to_string(test::Ser2netHarness::freePort());
        if (c.server) {
            server = std::make_unique<ScriptedServer>(c.server);
            url = server->url(c.scheme);
        }
        const LinkError e = errorOf([&] { openLink(url); });
        EXPECT_EQ(e.kind(), LinkError::Kind::OpenFailed);
        EXPECT_EQ(e.where(), "could not connect to " + url);
        EXPECT_NE(e.reason().find(c.reason), std::string::npos) << e.what();
    }

    // A name is looked up; when it stands for several addresses, the one the
    // server listens on is found.
    {
        ScriptedServer server([](QTcpSocket& s, std::string& in) {
            if (readUntil(s, in, "S400\r\n")) send(s, "=00\r\n");
            awaitClose(s);
        });
        const std::string url = "socket://localhost:" + std::to_string(server.port());
        std::unique_ptr<Link> link = openLink(url);
        link->sendLine("S400");
        EXPECT_EQ(link->awaitReply("S400"), "=00\r\n");
    }

    const LinkError unknown = errorOf([] { openLink("socket://no-such-host.invalid:2000"); });
    EXPECT_EQ(unknown.kind(), LinkError::Kind::OpenFailed);
    EXPECT_EQ(unknown.reason(), "the name no-such-host.invalid was not found");
}

// A server that streams without end (a wrong port is enough): the wait for a
// reply ends once more came than a link keeps, long before its bound, with
// what the port does; the link keeps no more than the bound however long it
// goes on, and stays usable. A stream of lines gives replies of that size.
TEST(NetworkLink, AStreamingServerEndsTheWaitAndIsKeptToTheBound) {
    struct Case {
        const char* scheme;
        std::string chunk;
        bool lines;
    };
    const Case cases[] = {
        {"socket", noLines(), false},
        {"rfc2217", noLines(), false},
        {"socket", repeated("LINE\r\n", 700), true},
        {"rfc2217", repeated("=0\r\n" + IAC + NOP, 700), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.scheme) + (c.lines ? " lines" : " no lines"));
        const bool rfc2217 = std::string(c.scheme) == "rfc2217";
        ScriptedServer server([&c, rfc2217](QTcpSocket& s, std::string& in) {
            if (rfc2217) acceptComPort(s, in);
            stream(s, c.chunk);
        });
        auto recorder = std::make_shared<qx84r::test::TraceRecorder>();
        NetworkLink link;
        link.setTrace(recorder);
        link.setReplyTimeout(60s);  // far beyond what the bound of kept bytes takes
        link.open(parsePortUrl(server.url(c.scheme)));
        for (int round = 0; round < 5; ++round) {
            link.discardInput();
            link.sendLine("S400");
            if (c.lines) {
                const std::string reply = link.awaitReply("S400");
                EXPECT_NE(reply.find("\r\n"), std::string::npos);
                EXPECT_LE(reply.size(), kKeptInputBound);
            } else {
                const LinkError e = errorOf([&] { link.awaitReply("S400"); });
                EXPECT_EQ(e.kind(), LinkError::Kind::Io) << e.what();
                EXPECT_EQ(e.where(),
                          "no reply from the controller to S400 on " + server.url(c.scheme));
                EXPECT_EQ(e.reason(),
                          "the port sends a stream of data that is not a controller's reply");
                EXPECT_EQ(e.advice(),
                          "check that the host and port lead to the controller's serial device "
                          "server");
            }
        }
        EXPECT_TRUE(link.isOpen());
        std::uint64_t dropped = 0;
        for (const TraceLine& line : recorder->lines) {
            EXPECT_LE(line.text.size(), kKeptInputBound);
            dropped += line.dropped;
            if (!c.lines && line.note == TraceLine::Note::Incomplete) {
                EXPECT_EQ(line.text.size(), kKeptInputBound);
                EXPECT_GT(line.dropped, 0u);
                EXPECT_NE(formatTraceLine(line).find(" (incomplete) ("), std::string::npos);
                EXPECT_NE(formatTraceLine(line).find(" more bytes discarded)"), std::string::npos);
            }
        }
        if (!c.lines) {
            EXPECT_GT(dropped, 0u) << "nothing was counted as dropped";
        }
    }
}

// A server that sends slowly and never a CR LF: the wait ends at its bound.
TEST(NetworkLink, ASlowStreamWithoutALineEndsAtTheReplyBound) {
    std::atomic<bool> stop{false};
    ScriptedServer server([&stop](QTcpSocket& s, std::string& in) {
        if (!readUntil(s, in, "S400\r\n")) return;
        while (s.state() == QAbstractSocket::ConnectedState && !stop) {
            send(s, "x");
            std::this_thread::sleep_for(5ms);
        }
    });
    auto link = connectTo(server.url("socket"));
    link->setReplyTimeout(300ms);
    link->sendLine("S400");
    const auto start = Clock::now();
    const LinkError e = errorOf([&] { link->awaitReply("S400"); });
    EXPECT_LT(Clock::now() - start, 10s) << "the wait outlasted its bound";
    stop = true;
    EXPECT_EQ(e.kind(), LinkError::Kind::Timeout);
    EXPECT_NE(
        e.reason().find("no reply from the controller to S400 within 300 ms (received only \"x"),
        std::string::npos)
        << e.what();
}

// The RFC 2217 start keeps its 3 s whatever the server sends meanwhile:
// data without end, requests without end, a subnegotiation without end.
TEST(NetworkLink, NegotiationAgainstAStreamingServerKeepsItsBound) {
    struct Case {
        const char* name;
        ScriptedServer::Session server;
        const char* reason;
    };
    const Case cases[] = {
        {"data", [](QTcpSocket& s, std::string&) { stream(s, noLines()); },
         "the port sends a stream of data, and no answer came within 3 s (while offering the "
         "COM-PORT-OPTION)"},
        {"requests", [](QTcpSocket& s, std::string&) { stream(s, IAC + DO + "\x18"); },
         "the server did not answer within 3 s (while offering the COM-PORT-OPTION)"},
        {"a subnegotiation",
         [](QTcpSocket& s, std::string& in) {
             if (readUntil(s, in, kOffer)) send(s, IAC + DO + COM + IAC + SB + COM + "\x65");
             stream(s, std::string(4096, '\x25'));
         },
         "the server did not answer within 3 s (while setting the line"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedServer server(c.server);
        const auto start = Clock::now();
        const LinkError e = errorOf([&] { openLink(server.url("rfc2217")); });
        EXPECT_LT(Clock::now() - start, 10s) << "the start outlasted its bound";
        EXPECT_EQ(e.kind(), LinkError::Kind::OpenFailed);
        EXPECT_NE(e.reason().find(c.reason), std::string::npos) << e.what();
    }
}

// A subnegotiation longer than any answer is passed over to its IAC SE;
// what follows is read as ever.
TEST(Telnet, DecoderPassesOverAnEndlessSubnegotiation) {
    telnet::Decoder decoder;
    std::string data = decoder.feed(IAC + SB + COM + "\x65\x00\x00\x25\x80");
    for (int i = 0; i < 1024; ++i) data += decoder.feed(std::string(1024, '\x25') + IAC + IAC);
    data += decoder.feed(IAC + SE + "=1\r\n" + IAC + SB + COM + "\x66\x08" + IAC + SE);
    EXPECT_EQ(data, "=1\r\n");
    EXPECT_TRUE(decoder.answered(telnet::ComPortCommand::SetBaudRate));
    EXPECT_TRUE(decoder.answered(telnet::ComPortCommand::SetDataSize));
}

// In the window the link waits between transfers on a thread with an event
// loop, where the socket reads by itself. A server that streams then is read
// and dropped as it comes (its count kept for the trace), not heaped up; the
// link still notices when the server goes.
TEST(NetworkLink, AStreamWhileIdleIsDroppedAndTheLossStillNoticed) {
    for (const char* scheme : {"socket", "rfc2217"}) {
        SCOPED_TRACE(scheme);
        const bool rfc2217 = std::string(scheme) == "rfc2217";
        std::atomic<bool> stop{false};
        std::atomic<std::uint64_t> sent{0};
        ScriptedServer server([&, rfc2217](QTcpSocket& s, std::string& in) {
            if (rfc2217) acceptComPort(s, in);
            stream(s, noLines(), &stop, &sent);
            s.close();
        });
        qx84r::test::EventLoopThread loop;
        auto recorder = std::make_shared<qx84r::test::TraceRecorder>();
        std::unique_ptr<NetworkLink> link;
        std::atomic<bool> lost{false};
        loop.run([&] {
            link = std::make_unique<NetworkLink>();
            link->setTrace(recorder);
            link->open(parsePortUrl(server.url(scheme)));
            link->setIdleLossHandler([&lost](const LinkError&) { lost = true; });
        });
        // Far more than the system's buffers hold: it went through the link.
        constexpr std::uint64_t kStreamed = 32u << 20;
        // (No ASSERT from here on: the link must end on its thread.)
        const bool streamed = waitFor([&] { return sent >= kStreamed; }, 60s);
        EXPECT_TRUE(streamed) << "the idle link took only " << sent << " bytes";
        if (streamed) {
            std::size_t held = 0;
            loop.run([&] { held = link->bytesHeld(); });
            EXPECT_LE(held, 2 * kKeptInputBound);
            loop.run([&] { link->discardInput(); });
            EXPECT_EQ(recorder->lines.size(), 1u);
            if (!recorder->lines.empty()) {
                const TraceLine& dropped = recorder->lines[0];
                EXPECT_EQ(dropped.note, TraceLine::Note::Discarded);
                EXPECT_EQ(dropped.text.size(), kKeptInputBound);
                EXPECT_GE(dropped.dropped, kStreamed / 2);
            }
        }
        stop = true;
        EXPECT_TRUE(waitFor([&] { return lost.load(); }, 20s)) << "the loss went unnoticed";
        loop.run([&] { link.reset(); });
    }
}

// qx84rctl read from a port that streams: one line that names the cause,
// the exit status of a device failure, no file.
TEST(NetworkLink, CtlReadFromAStreamingPortFailsNamingTheStream) {
    ScriptedServer server([](QTcpSocket& s, std::string&) { stream(s, noLines()); });
    const qx84r::test::TempDir dir("qx84r-net");
    const QString out = QString::fromStdString(dir.file("out.txt"));
    const test::CtlRun r = test::runCtl(
        {"--port", QString::fromStdString(server.url("socket")), "read", "-o", out}, 60s);
    ASSERT_TRUE(r.finished) << "qx84rctl hung";
    EXPECT_EQ(r.exitCode, 1);
    ASSERT_EQ(r.errLines().size(), 1) << r.err.toStdString();
    EXPECT_TRUE(r.err.startsWith(
        QString::fromStdString("qx84rctl: no reply from the controller to S400 on " +
                               server.url("socket") +
                               ": the port sends a stream of data that is not a controller's "
                               "reply; ")
            .toUtf8()))
        << r.err.toStdString();
    EXPECT_FALSE(QFile::exists(out));
}
