// A thread with its own event loop, for the links whose notices (a loss
// while idle) come as events on the thread that opened them, as the
// window's transfer thread has one. Header-only; needs Qt Core.
#pragma once

#include <QMetaObject>
#include <QObject>
#include <QThread>
#include <functional>

namespace qx84r::test {

class EventLoopThread {
public:
    EventLoopThread() {
        thread_.start();
        context_.moveToThread(&thread_);
    }
    // Ends the loop once what it runs is done (also when a test stopped half-way).
    ~EventLoopThread() {
        thread_.quit();
        thread_.wait();
    }
    EventLoopThread(const EventLoopThread&) = delete;
    EventLoopThread& operator=(const EventLoopThread&) = delete;

    // Runs `work` on the thread and waits until it is done.
    void run(const std::function<void()>& work) {
        QMetaObject::invokeMethod(&context_, work, Qt::BlockingQueuedConnection);
    }

private:
    QThread thread_;
    QObject context_;  // the thread's: what is invoked on it runs there
};

}  // namespace qx84r::test
