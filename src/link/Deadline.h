// The end of a bounded wait, on the steady clock: every wait in io/ (a
// reply, a send, a connection, a name look-up, a child process's start)
// counts down one of these, so that no wait outlasts its bound and none
// ends just short of it. Plain C++: the test harnesses use it too.
#pragma once

#include <algorithm>
#include <chrono>

namespace qx84r {

class Deadline {
public:
    using Clock = std::chrono::steady_clock;

    // Ends `bound` from now.
    static Deadline in(std::chrono::milliseconds bound) { return Deadline(Clock::now() + bound); }
    // Has ended already: one more look at what is there, no wait.
    static Deadline now() { return Deadline(Clock::now()); }

    explicit Deadline(Clock::time_point end) : end_(end) {}

    bool expired() const { return Clock::now() >= end_; }
    // What is left, rounded up to whole milliseconds so that a wait never
    // ends just short of the deadline; 0 once it has passed.
    std::chrono::milliseconds remaining() const {
        const auto left = end_ - Clock::now();
        if (left <= Clock::duration::zero()) return std::chrono::milliseconds{0};
        return std::chrono::ceil<std::chrono::milliseconds>(left);
    }
    // remaining() for the calls that take an int of milliseconds, at most
    // a day.
    int remainingMs() const {
        return static_cast<int>(std::min<long long>(remaining().count(), 24LL * 3600 * 1000));
    }
    Clock::time_point end() const { return end_; }

private:
    Clock::time_point end_;
};

}  // namespace qx84r
