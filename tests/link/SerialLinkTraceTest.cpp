// The trace a real SerialLink reports, on a pseudo-terminal whose far end the
// test writes itself: what is sent, a reply in pieces, a reply that never
// completes, bytes that came unasked, and a device that sends without end.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "EventLoopThread.h"
#include "LinkChecks.h"
#include "io/SerialLink.h"
#include "protocol/Trace.h"

using namespace qx84r;
using namespace std::chrono_literals;
using qx84r::test::TraceRecorder;
using N = TraceLine::Note;
using D = TraceLine::Direction;

namespace {

// The far end of a new pseudo-terminal, non-blocking; its terminal's name in `name`.
int openPseudoTerminal(std::string& name) {
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) return -1;
    const char* slave = ::ptsname(master);
    if (slave == nullptr) return -1;
    name = slave;
    return master;
}

// A device that sends without end: `chunk` again and again to `fd`, on a
// thread of its own, as fast as the far end takes it, until stopped.
class Streamer {
public:
    Streamer(int fd, std::string chunk)
        : thread_([this, fd, chunk = std::move(chunk)] {
              while (!stop_) {
                  pollfd p{fd, POLLOUT, 0};
                  if (::poll(&p, 1, 20) <= 0) continue;
                  const ssize_t n = ::write(fd, chunk.data(), chunk.size());
                  if (n > 0) sent_ += std::uint64_t(n);
                  if (n < 0 && errno != EAGAIN && errno != EINTR) break;
              }
          }) {}
    ~Streamer() { stop(); }
    Streamer(const Streamer&) = delete;
    Streamer& operator=(const Streamer&) = delete;
    void stop() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
    }
    std::uint64_t sent() const { return sent_; }

private:
    std::atomic<bool> stop_{false};
    std::atomic<std::uint64_t> sent_{0};
    std::thread thread_;
};

// Bytes with no CR LF among them (a CR alone, though).
std::string noLines() {
    std::string chunk;
    for (int i = 0; i < 256; ++i) chunk += "0123456789ABCD\r\xFF";
    return chunk;
}

// A pseudo-terminal: the link opens its terminal side, the test plays the
// controller on the other.
class PtyLink : public ::testing::Test {
protected:
    void SetUp() override {
        master_ = openPseudoTerminal(name_);
        ASSERT_GE(master_, 0);
        link_.setTrace(trace_);
        link_.open(name_);
        link_.setReplyTimeout(300ms);
    }
    void TearDown() override {
        link_.close();
        if (master_ >= 0) ::close(master_);
    }

    void controllerWrites(const std::string& bytes) const {
        ASSERT_EQ(::write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }
    // What the link sent, as far as it has arrived within a moment.
    std::string controllerReads() const {
        std::string got;
        pollfd fd{master_, POLLIN, 0};
        while (::poll(&fd, 1, 200) > 0) {
            char buf[256];
            const ssize_t n = ::read(master_, buf, sizeof buf);
            if (n <= 0) break;
            got.append(buf, static_cast<size_t>(n));
            if (got.size() >= 2 && got.compare(got.size() - 2, 2, "\r\n") == 0) break;
        }
        return got;
    }

    // Waits until the link holds `bytes` bytes the controller wrote.
    void awaitHeld(std::size_t bytes) {
        ASSERT_TRUE(qx84r::test::runEventsUntil([&] { return link_.bytesHeld() >= bytes; }, 10s))
            << "the link holds " << link_.bytesHeld() << " bytes, not " << bytes;
    }

    int master_ = -1;
    std::string name_;
    SerialLink link_;
    std::shared_ptr<TraceRecorder> trace_ = std::make_shared<TraceRecorder>();
};

}  // namespace

TEST_F(PtyLink, ARequestAndAReplyInPiecesAreOneLineEach) {
    link_.sendLine("S400");
    EXPECT_EQ(controllerReads(), "S400\r\n");
    std::thread controller([this] {
        for (const char* piece : {"=", "1", "2\r", "\n"}) {
            std::this_thread::sleep_for(20ms);
            controllerWrites(piece);
        }
    });
    const std::string reply = link_.awaitReply("S400");
    controller.join();
    EXPECT_EQ(reply, "=12\r\n");
    EXPECT_EQ(trace_->shown(), (std::vector<std::string>{"> S400", "< =12"}));
    ASSERT_EQ(trace_->lines.size(), 2u);
    EXPECT_LE(trace_->lines[0].sinceOpen, trace_->lines[1].sinceOpen);
    // The reply is stamped when it was complete, after its pieces.
    EXPECT_GE(trace_->lines[1].sinceOpen - trace_->lines[0].sinceOpen, 60ms);
}

TEST_F(PtyLink, AReplyThatNeverCompletesIsShownWithWhatArrived) {
    link_.sendLine("S401");
    controllerWrites(std::string("=4\r", 3));
    EXPECT_THROW(link_.awaitReply("S401"), LinkError);
    link_.sendLine("B0?");
    EXPECT_THROW(link_.awaitReply("B0?"), LinkError);  // nothing at all
    EXPECT_EQ(trace_->shown(), (std::vector<std::string>{"> S401", "< =4\\x0D (incomplete)",
                                                         "> B0?", "<  (incomplete)"}));
}

TEST_F(PtyLink, BytesThatCameUnaskedAreShownAsDiscarded) {
    const std::string unasked = "=77\r\nst\xFFray";
    controllerWrites(unasked);
    awaitHeld(unasked.size());  // arrived before the command
    link_.discardInput();
    link_.sendLine("S402");
    controllerWrites("=D2\r\nJUNK");  // junk in the same take as the reply
    EXPECT_EQ(link_.awaitReply("S402"), "=D2\r\nJUNK");
    link_.discardInput();  // nothing more came: no line
    EXPECT_EQ(trace_->shown(),
              (std::vector<std::string>{"< =77 (discarded)", "< st\\xFFray (discarded)", "> S402",
                                        "< =D2", "< JUNK (discarded)"}));
}

TEST_F(PtyLink, WithoutASinkNothingIsRecordedAndTheLinkWorksAlike) {
    link_.setTrace(nullptr);
    controllerWrites("old\r\n");
    awaitHeld(5);
    link_.discardInput();
    link_.sendLine("S403");
    EXPECT_EQ(controllerReads(), "S403\r\n");
    controllerWrites("=05\r\n");
    EXPECT_EQ(link_.awaitReply("S403"), "=05\r\n");
    EXPECT_TRUE(trace_->lines.empty());
}

// A device that streams (another device on the port): the wait for a reply
// ends once more came than a link keeps, long before its bound, naming the
// port and what it does; the trace shows the kept start and counts the
// rest, however long it goes on; the port stays open.
TEST_F(PtyLink, AStreamingDeviceEndsTheWaitAndIsKeptToTheBound) {
    link_.setReplyTimeout(60s);  // far beyond what the bound of kept bytes takes
    Streamer device(master_, noLines());
    for (int round = 0; round < 5; ++round) {
        link_.discardInput();
        link_.sendLine("S400");
        try {
            link_.awaitReply("S400");
            ADD_FAILURE() << "a reply came";
        } catch (const LinkError& e) {
            EXPECT_EQ(e.kind(), LinkError::Kind::Io) << e.what();
            EXPECT_EQ(std::string(e.what()),
                      "no reply from the controller to S400 on " + name_ +
                          ": the port sends a stream of data that is not a controller's reply; "
                          "check that the controller, and no other device, is connected to " +
                          name_);
        }
        EXPECT_LE(link_.bytesHeld(), 2 * kKeptInputBound);
    }
    device.stop();
    EXPECT_TRUE(link_.isOpen());
    int incomplete = 0;
    for (const TraceLine& line : trace_->lines) {
        EXPECT_LE(line.text.size(), kKeptInputBound);
        if (line.note != N::Incomplete) continue;
        ++incomplete;
        EXPECT_EQ(line.text.size(), kKeptInputBound);
        EXPECT_GT(line.dropped, 0u);
        const std::string shown = formatTraceLine(line);
        const std::string end =
            " (incomplete) (" + std::to_string(line.dropped) + " more bytes discarded)";
        EXPECT_EQ(shown.substr(shown.size() - std::min(shown.size(), end.size())), end) << shown;
    }
    EXPECT_EQ(incomplete, 5);
}

// In the window the link waits between transfers on a thread with an event
// loop, where QSerialPort reads by itself. A device that streams then is
// read and dropped as it comes (its count kept for the trace), not heaped
// up; the link still notices when the device goes.
TEST(SerialLinkIdle, AStreamWhileIdleIsDroppedAndTheLossStillNoticed) {
    std::string name;
    int master = openPseudoTerminal(name);
    ASSERT_GE(master, 0);
    qx84r::test::EventLoopThread loop;
    auto trace = std::make_shared<TraceRecorder>();
    std::unique_ptr<SerialLink> link;
    std::atomic<bool> lost{false};
    loop.run([&] {
        link = std::make_unique<SerialLink>();
        link->setTrace(trace);
        link->open(name);
        link->setIdleLossHandler([&lost](const LinkError&) { lost = true; });
    });

    // (No ASSERT from here on: the link must end on its thread.)
    Streamer device(master, noLines());
    // Far more than the terminal's buffer holds: it went through the link.
    constexpr std::uint64_t kStreamed = 8u << 20;
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (device.sent() < kStreamed && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(5ms);
    EXPECT_GE(device.sent(), kStreamed) << "the idle link took only " << device.sent() << " bytes";
    if (device.sent() >= kStreamed) {
        std::size_t held = 0;
        loop.run([&] { held = link->bytesHeld(); });
        EXPECT_LE(held, 2 * kKeptInputBound);
        loop.run([&] { link->discardInput(); });
        EXPECT_EQ(trace->lines.size(), 1u);
        if (!trace->lines.empty()) {
            EXPECT_EQ(trace->lines[0].note, N::Discarded);
            EXPECT_EQ(trace->lines[0].text.size(), kKeptInputBound);
            EXPECT_GE(trace->lines[0].dropped, kStreamed / 2);
        }
    }
    device.stop();
    ::close(master);  // the device goes
    const auto lossDeadline = std::chrono::steady_clock::now() + 20s;
    while (!lost && std::chrono::steady_clock::now() < lossDeadline)
        std::this_thread::sleep_for(5ms);
    EXPECT_TRUE(lost) << "the loss went unnoticed";
    loop.run([&] { link.reset(); });
}
