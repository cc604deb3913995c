// NetworkLink and its parts in-process: port URLs, the Telnet bytes, and the
// link against a plain QTcpServer that plays the server's side on a thread
// of its own (blocking calls, as the link uses them; ScriptedServer.h).
// Servers that send without end: NetworkStreamTest.cpp.
#include <gtest/gtest.h>

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "EventLoopThread.h"
#include "LinkChecks.h"
#include "ScriptedServer.h"
#include "Ser2netHarness.h"
#include "io/LinkFactory.h"
#include "io/NetworkLink.h"
#include "link/PortUrl.h"
#include "link/Telnet.h"
#include "protocol/Trace.h"

using namespace qx84r;
using namespace std::chrono_literals;
using namespace qx84r::test::net;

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
