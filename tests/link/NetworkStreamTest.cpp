// NetworkLink against servers that send without end, fast or slowly: the
// wait for a reply and the RFC 2217 start keep their bounds, the link keeps
// no more than its bound of bytes, a stream while idle is dropped as it
// comes, and qx84rctl names the stream. Against the scripted server of
// ScriptedServer.h.
#include <gtest/gtest.h>

#include <QFile>
#include <QTcpSocket>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

#include "CtlRun.h"
#include "EventLoopThread.h"
#include "LinkChecks.h"
#include "ScriptedServer.h"
#include "TempDir.h"
#include "io/LinkFactory.h"
#include "io/NetworkLink.h"
#include "link/PortUrl.h"
#include "protocol/Trace.h"

using namespace qx84r;
using namespace std::chrono_literals;
using namespace qx84r::test::net;

namespace {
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

}  // namespace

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
