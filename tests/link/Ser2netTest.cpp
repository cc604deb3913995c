// The whole path to a controller behind a serial device server: qx84rctl or
// NetworkLink, a real ser2net (raw TCP and Telnet with RFC 2217), and
// qx84r-sim on the pseudo-terminal ser2net opens.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <termios.h>
#include <unistd.h>

#include <QFile>
#include <QString>
#include <chrono>
#include <memory>
#include <string>

#include "CtlRun.h"
#include "ExpectedTraffic.h"
#include "Ser2netHarness.h"
#include "SimHarness.h"
#include "TempDir.h"
#include "WholeFile.h"
#include "io/LinkFactory.h"
#include "io/ParameterFileIO.h"

using namespace qx84r;
using namespace std::chrono_literals;
using qx84r::test::CtlRun;
using qx84r::test::fileBytes;
using qx84r::test::q;
using qx84r::test::Ser2netHarness;
using qx84r::test::SimHarness;
using Accepter = Ser2netHarness::Accepter;

namespace {

std::string nameOf(const ::testing::TestParamInfo<Accepter>& info) {
    return info.param == Accepter::Raw ? "Raw" : "Rfc2217";
}

class Ser2net : public ::testing::TestWithParam<Accepter> {
protected:
    void SetUp() override {
        const std::string why = Ser2netHarness::unavailableReason();
        if (!why.empty()) GTEST_SKIP() << why;
    }
    test::TempDir dir_{"qx84r-net"};
};

}  // namespace

// A full read and a full write through the server carry exactly their lines,
// and what was written reads back the same.
TEST_P(Ser2net, FullReadAndWriteCarryExactlyTheirLines) {
    SimHarness sim;
    Ser2netHarness server(sim.port(), GetParam());
    const ChannelTable table = test::sampleTable(SpeedUnit::Code, 3);
    const std::string file = dir_.file("table.txt");
    ParameterFileIO::save(file, table);

    CtlRun r =
        test::runCtl({"--port", q(server.url()), "read", "-o", q(dir_.file("before.txt"))}, 60s);
    ASSERT_TRUE(r.finished);
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    // Once ser2net has let go of the device, nothing more of the read can
    // arrive: what came before the mark is all of it.
    ASSERT_TRUE(server.waitForDeviceClosed(10s));
    const auto read = sim.receivedBeforeMark(10s);
    ASSERT_TRUE(read);
    EXPECT_EQ(*read, test::expectedReadLines(SpeedUnit::Code));

    r = test::runCtl({"--port", q(server.url()), "--no-journal", "write", q(file)}, 90s);
    ASSERT_TRUE(r.finished);
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    // The same for the write, after the read and its mark.
    ASSERT_TRUE(server.waitForDeviceClosed(10s));
    const auto sent = sim.receivedBeforeMark(10s);
    ASSERT_TRUE(sent);
    ASSERT_GE(sent->size(), 304u + 1);
    EXPECT_EQ((*sent)[304], SimHarness::kMark);
    const std::vector<std::string> written(sent->begin() + 304 + 1, sent->end());
    EXPECT_EQ(written, test::expectedWriteLines(table));

    r = test::runCtl({"--port", q(server.url()), "read", "-o", q(dir_.file("after.txt"))}, 60s);
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(fileBytes(dir_.file("after.txt")), fileBytes(file));
}

// ser2net killed mid-read: one line naming the lost connection and where
// the read stopped, exit 1, no file.
TEST_P(Ser2net, DroppedConnectionMidReadIsOneHangUp) {
    SimHarness sim(
        std::vector<std::string>{});  // paced, so that the read is still going when the server dies
    Ser2netHarness server(sim.port(), GetParam());
    const std::string out = dir_.file("out.txt");
    const CtlRun r =
        test::runCtl({"--port", q(server.url()), "read", "-o", q(out)}, 60s, [&](QProcess&) {
            ASSERT_TRUE(sim.waitForLines(40, 20s));
            server.kill();
        });
    ASSERT_TRUE(r.finished) << "qx84rctl hung";
    EXPECT_EQ(r.exitCode, 1);
    ASSERT_EQ(r.errLines().size(), 1) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(q("lost the connection to " + server.url()).toUtf8()))
        << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("read stopped at")) << r.err.toStdString();
    EXPECT_FALSE(QFile::exists(q(out)));
}

// ser2net's own setting of the device is 1200 bit/s, even parity, 7 data
// bits, 2 stop bits. A raw port keeps it; RFC 2217 replaces it with 9600
// bit/s, 8 data bits, no parity, 1 stop bit. A Linux pseudo-terminal holds
// the speed and the stop bits as set, but always reports 8 data bits and no
// parity, so only those two tell the modes apart there.
TEST_P(Ser2net, Rfc2217SetsTheLineAndRawKeepsTheServers) {
    SimHarness sim;
    Ser2netHarness server(sim.port(), GetParam(), "1200e72");
    std::unique_ptr<Link> link = openLink(server.url());
    // A round trip: ser2net has opened and set up the device by then.
    link->discardInput();
    link->sendLine("S400");
    EXPECT_EQ(link->awaitReply("S400").substr(0, 1), "=");

    const int fd = ::open(sim.port().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(fd, 0) << "could not open " << sim.port();
    termios tio{};
    const int got = ::tcgetattr(fd, &tio);
    ::close(fd);
    ASSERT_EQ(got, 0);
    if (GetParam() == Accepter::Rfc2217) {
        EXPECT_EQ(::cfgetospeed(&tio), speed_t(B9600));
        EXPECT_EQ(::cfgetispeed(&tio), speed_t(B9600));
        EXPECT_EQ(tio.c_cflag & CSIZE, tcflag_t(CS8));
        EXPECT_EQ(tio.c_cflag & PARENB, tcflag_t(0));
        EXPECT_EQ(tio.c_cflag & CSTOPB, tcflag_t(0));
        EXPECT_EQ(tio.c_cflag & CRTSCTS, tcflag_t(0));
    } else {
        EXPECT_EQ(::cfgetospeed(&tio), speed_t(B1200));
        EXPECT_NE(tio.c_cflag & CSTOPB, tcflag_t(0));
    }
}

INSTANTIATE_TEST_SUITE_P(Accepters, Ser2net, ::testing::Values(Accepter::Raw, Accepter::Rfc2217),
                         nameOf);

// No server at the address: one line, exit 1, well before any read bound.
TEST(NetworkCli, ServerThatIsNotThereIsOneLineAndExitOne) {
    const std::string port = std::to_string(Ser2netHarness::freePort());
    for (const std::string scheme : {"socket", "rfc2217"}) {
        SCOPED_TRACE(scheme);
        test::TempDir dir("qx84r-net");
        const std::string url = scheme + "://127.0.0.1:" + port;
        const CtlRun r = test::runCtl({"--port", q(url), "read", "-o", q(dir.file("x.txt"))}, 5s);
        ASSERT_TRUE(r.finished) << "still running after 5 s";
        EXPECT_EQ(r.exitCode, 1);
        ASSERT_EQ(r.errLines().size(), 1) << r.err.toStdString();
        EXPECT_EQ(r.err.toStdString(),
                  "qx84rctl: could not connect to " + url +
                      ": the connection was refused; check that the server runs and listens "
                      "on port " +
                      port + "\n");
        EXPECT_FALSE(QFile::exists(q(dir.file("x.txt"))));
    }
    // A URL that cannot be read is bad usage, not a device failure.
    const CtlRun bad = test::runCtl({"--port", "socket://[::1:2000", "read"}, 5s);
    EXPECT_EQ(bad.exitCode, 2);
    EXPECT_TRUE(bad.err.contains("not a usable port URL")) << bad.err.toStdString();
}
