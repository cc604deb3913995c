// qx84r-bench: the window on the paced simulator, measured. Prints one line
// per metric: how long the window's thread went without answering during a
// full read and a full write (an event-loop probe: a 5 ms timer that records
// the largest gap between two of its ticks), the time from the start of the
// process to the window on screen, and the peak memory.
//
// tools/bench.sh runs it; QX84R_BENCH_T0 (nanoseconds since the epoch, set
// just before the process starts) makes the start-up time include loading.
#include <sys/resource.h>

#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "app/AppController.h"
#include "app/Form1.h"
#include "link/SimulatorProcess.h"

namespace {

constexpr int kProbeIntervalMs = 5;
constexpr double kStallTargetMs = 20.0;
constexpr int kOverallBoundMs = 120000;
// As long as a write, so that the yardstick sees as much of the machine's
// own scheduling noise as the write does.
constexpr int kIdleMs = 14000;

// Largest gap between two ticks of a fast timer on the window's thread.
class Probe : public QObject {
public:
    Probe() {
        timer_.setTimerType(Qt::PreciseTimer);
        timer_.setInterval(kProbeIntervalMs);
        connect(&timer_, &QTimer::timeout, this, [this] {
            const qint64 now = clock_.nsecsElapsed();
            if (last_ >= 0 && now - last_ > maxGap_) maxGap_ = now - last_;
            last_ = now;
        });
    }
    void start() {
        maxGap_ = 0;
        last_ = -1;
        clock_.start();
        timer_.start();
    }
    double stop() {
        timer_.stop();
        return double(maxGap_) / 1e6;
    }

private:
    QTimer timer_;
    QElapsedTimer clock_;
    qint64 last_ = -1;
    qint64 maxGap_ = 0;
};

class FirstPaint : public QObject {
public:
    std::function<void()> onPainted;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && onPainted) {
            auto done = std::move(onPainted);
            onPainted = nullptr;
            QTimer::singleShot(0, this, done);
        }
        return QObject::eventFilter(watched, event);
    }
};

void line(const char* metric, double value, const char* unit, const char* note = "") {
    std::printf("%-34s %10.1f %s%s\n", metric, value, unit, note);
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    QElapsedTimer sinceMain;
    sinceMain.start();
    const qint64 t0 = qEnvironmentVariableIsSet("QX84R_BENCH_T0")
                          ? qEnvironmentVariable("QX84R_BENCH_T0").toLongLong()
                          : -1;
    QApplication app(argc, argv);

    qx84r::SimulatorProcess simulator;  // paced: answers at 9600 bit/s line speed
    try {
        simulator.start();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "qx84r-bench: %s\n", e.what());
        return 1;
    }

    qx84r::AppController controller;
    qx84r::Form1 form(&controller);
    controller.start(QString::fromStdString(simulator.portName()));

    Probe probe;
    QElapsedTimer transfer;
    enum class Phase { Starting, Idle, Reading, Writing } phase = Phase::Starting;
    bool shown = false;
    int failures = 0;

    auto finish = [&](int code) {
        controller.shutDown();
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        line("peak_memory", double(usage.ru_maxrss) / 1024.0, "MiB");
        QCoreApplication::exit(code);
    };
    // First the probe alone for a while, as a yardstick for the machine's own
    // scheduling noise; then the read.
    auto startRead = [&] {
        if (phase != Phase::Starting || !shown ||
            controller.linkState() != qx84r::AppController::LinkState::Open)
            return;
        phase = Phase::Idle;
        probe.start();
        QTimer::singleShot(kIdleMs, &app, [&] {
            const double idle = probe.stop();
            line("gui_max_stall_idle", idle, "ms", "  (nothing running; the machine's noise)");
            phase = Phase::Reading;
            probe.start();
            transfer.start();
            controller.requestRead();
        });
    };
    auto verdict = [](double ms) {
        return ms < kStallTargetMs ? "  (target < 20 ms: met)" : "  (target < 20 ms: MISSED)";
    };

    FirstPaint painted;
    painted.onPainted = [&] {
        shown = true;
        if (t0 > 0)
            line("startup_to_window_shown",
                 double(QDateTime::currentMSecsSinceEpoch() * 1000000LL - t0) / 1e6, "ms",
                 "  (process start to first paint)");
        else
            line("startup_to_window_shown", double(sinceMain.nsecsElapsed()) / 1e6, "ms",
                 "  (from main)");
        startRead();
    };
    form.installEventFilter(&painted);
    QObject::connect(&controller, &qx84r::AppController::linkStateChanged, &app, startRead);

    QObject::connect(&controller, &qx84r::AppController::transferEnded, &app, [&] {
        const double stall = probe.stop();
        const double seconds = double(transfer.nsecsElapsed()) / 1e9;
        if (!controller.status().isEmpty()) {
            std::fprintf(stderr, "qx84r-bench: transfer ended with \"%s\"\n",
                         qPrintable(controller.status()));
            ++failures;
        }
        if (phase == Phase::Reading) {
            line("gui_max_stall_during_read", stall, "ms", verdict(stall));
            line("read_duration", seconds, "s");
            if (stall >= kStallTargetMs) ++failures;
            phase = Phase::Writing;
            probe.start();
            transfer.start();
            controller.requestWrite();  // the table the read brought in
            if (!controller.isWriting()) {
                std::fprintf(stderr, "qx84r-bench: write refused: %s\n",
                             qPrintable(controller.status()));
                finish(1);
            }
        } else {
            line("gui_max_stall_during_write", stall, "ms", verdict(stall));
            line("write_duration", seconds, "s");
            if (stall >= kStallTargetMs) ++failures;
            finish(failures ? 1 : 0);
        }
    });
    QTimer::singleShot(kOverallBoundMs, &app, [&] {
        std::fprintf(stderr, "qx84r-bench: no result within %d s (status \"%s\")\n",
                     kOverallBoundMs / 1000, qPrintable(controller.status()));
        finish(1);
    });

    form.show();
    const int code = QApplication::exec();
    form.hide();
    return code;
}
