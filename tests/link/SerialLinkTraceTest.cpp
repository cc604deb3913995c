// The trace a real SerialLink reports, on a pseudo-terminal whose far end the
// test writes itself: what is sent, a reply in pieces, a reply that never
// completes and bytes that came unasked.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "LinkChecks.h"
#include "io/SerialLink.h"
#include "protocol/Trace.h"

using namespace qx84r;
using namespace std::chrono_literals;
using qx84r::test::TraceRecorder;
using N = TraceLine::Note;
using D = TraceLine::Direction;

namespace {

// A pseudo-terminal: the link opens its terminal side, the test plays the
// controller on the other.
class PtyLink : public ::testing::Test {
protected:
    void SetUp() override {
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
        ASSERT_GE(master_, 0);
        ASSERT_EQ(::grantpt(master_), 0);
        ASSERT_EQ(::unlockpt(master_), 0);
        const char* name = ::ptsname(master_);
        ASSERT_NE(name, nullptr);
        link_.setTrace(trace_);
        link_.open(name);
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

    int master_ = -1;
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
    controllerWrites("=77\r\nst\xFFray");
    std::this_thread::sleep_for(100ms);  // arrived before the command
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
    std::this_thread::sleep_for(100ms);
    link_.discardInput();
    link_.sendLine("S403");
    EXPECT_EQ(controllerReads(), "S403\r\n");
    controllerWrites("=05\r\n");
    EXPECT_EQ(link_.awaitReply("S403"), "=05\r\n");
    EXPECT_TRUE(trace_->lines.empty());
}
