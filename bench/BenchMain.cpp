// qx84r-bench: the window on the paced simulator, measured. Prints one line
// per metric: how long the window's thread went without answering during a
// full read and a full write (an event-loop probe: a 5 ms timer that records
// the largest gap between two of its ticks), the time from the start of the
// process to the window on screen, and the peak memory. After the write,
// Write Changes of one edited byte cell and of one Position cell, from the
// press to the end of the read-back, beside the full write. Then the full
// read once more with the Traffic window open, showing every line live.
// The writes' journal entries go to a temporary journal.
//
// Then the file panel on generated folders: the longest stall while the panel
// opens a folder of 10,000 *.txt files (clicked in Dir1 from its parent, read
// anew with F5, and a second window started in it), and the CPU time the idle window takes on
// a quiet folder and on one that another process keeps changing.
//
// tools/bench.sh runs it; QX84R_BENCH_T0 (nanoseconds since the epoch, set
// just before the process starts) makes the start-up time include loading.
//   qx84r-bench                 everything
//   qx84r-bench --files-only    only the file panel
//   qx84r-bench --churn DIR     (the helper) changes files in DIR until its
//                               parent process ends
#include <sys/resource.h>
#include <unistd.h>

#include <QAbstractItemModel>
#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QListView>
#include <QMouseEvent>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QTreeView>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>

#include "app/AppController.h"
#include "app/FilePanel.h"
#include "app/Form1.h"
#include "io/QtText.h"
#include "io/SimulatorProcess.h"

namespace {

constexpr int kProbeIntervalMs = 5;
constexpr double kStallTargetMs = 20.0;
constexpr int kOverallBoundMs = 480000;
// As long as a write, so that the yardstick sees as much of the machine's
// own scheduling noise as the write does.
constexpr int kIdleMs = 14000;

// Write Changes: one byte cell is one command and one read-back line, a
// Position cell three commands and five read-back lines.
constexpr double kByteChangeTargetS = 0.15;
constexpr double kPositionChangeTargetS = 0.30;
constexpr double kFullWriteS = 13.6;  // 272 commands, each after its 50 ms pause

// The file panel.
constexpr int kBigFolderFiles = 10000;
constexpr int kBusyFolderFiles = 1000;
constexpr double kFolderStallTargetMs = 100.0;
constexpr double kIdleCpuTargetPercent = 1.0;
constexpr int kListBoundMs = 120000;  // a listing that takes longer counts as a failure
constexpr int kSettleMs = 2000;       // probed on after a listing, for late work
constexpr int kCpuSampleMs = 10000;
constexpr int kChurnPeriodMs = 100;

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

// CPU time of the whole process (every thread), in seconds.
double processCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Checks `done` every 20 ms; calls `then(true)` once it holds, or
// `then(false)` when it still does not after `boundMs`.
void whenTrue(QObject* context, std::function<bool()> done, int boundMs,
              std::function<void(bool)> then) {
    auto* timer = new QTimer(context);
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, context, [=] {
        const bool ok = done();
        if (!ok && clock->elapsed() < boundMs) return;
        timer->stop();
        timer->deleteLater();
        then(ok);
    });
    timer->start();
}

bool writeFile(const QString& path, const QByteArray& bytes, QIODevice::OpenMode mode) {
    QFile file(path);
    return file.open(mode) && file.write(bytes) == bytes.size();
}

// `count` small *.txt files in `dir`, with a few other entries among them.
bool fillFolder(const QString& dir, int count) {
    if (!QDir().mkpath(dir)) return false;
    const QByteArray body = QByteArrayLiteral("COD+0001000-0000250\r\n");
    for (int i = 0; i < count; ++i) {
        if (!writeFile(
                QDir(dir).filePath(QStringLiteral("param-%1.txt").arg(i, 5, 10, QLatin1Char('0'))),
                body, QIODevice::WriteOnly))
            return false;
    }
    return writeFile(QDir(dir).filePath(QStringLiteral("notes.dat")), body, QIODevice::WriteOnly) &&
           QDir().mkpath(QDir(dir).filePath(QStringLiteral("archive.txt"))) &&
           QDir().mkpath(QDir(dir).filePath(QStringLiteral("old")));
}

// The helper process: what a program that keeps writing into a folder does,
// ten times a second: a new file, a line appended to a log, and the file made
// five rounds before deleted. Ends with its parent.
int churn(const QString& dir) {
    const pid_t parent = getppid();
    for (long n = 0; getppid() == parent; ++n) {
        auto name = [&](long k) {
            return QDir(dir).filePath(QStringLiteral("churn-%1.txt").arg(k));
        };
        writeFile(name(n), QByteArrayLiteral("new\n"), QIODevice::WriteOnly);
        writeFile(QDir(dir).filePath(QStringLiteral("running.log")), QByteArrayLiteral("tick\n"),
                  QIODevice::Append);
        if (n >= 5) QFile::remove(name(n - 5));
        QThread::msleep(kChurnPeriodMs);
    }
    return 0;
}

// A left click in the middle of `row`'s item, as the mouse gives it.
void clickItem(QAbstractItemView* view, const QModelIndex& row) {
    view->scrollTo(row);
    const QRect rect = view->visualRect(row);
    const QPointF at(rect.left() + 6, rect.center().y());
    const QPointF global = view->viewport()->mapToGlobal(at);
    QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(view->viewport(), &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QCoreApplication::sendEvent(view->viewport(), &release);
}

// The item of Dir1 named `name` below its current folder, once listed.
QModelIndex dirChild(QTreeView* dirs, const QString& name) {
    const QModelIndex current = dirs->currentIndex();
    const QAbstractItemModel* model = dirs->model();
    for (int row = 0; row < model->rowCount(current); ++row) {
        const QModelIndex child = model->index(row, 0, current);
        if (child.data().toString() == name) return child;
    }
    return {};
}

int listedFiles(const qx84r::FilePanel* panel) {
    const QListView* files = panel->fileList();
    return files->model()->rowCount(files->rootIndex());
}

const char* verdict(double value, double target, const char* unit) {
    static char text[64];
    std::snprintf(text, sizeof text, "  (target < %g %s: %s)", target, unit,
                  value < target ? "met" : "MISSED");
    return text;
}

// The file panel on generated folders, one step after the other; `done`
// gets the number of missed targets.
class PanelBench : public QObject {
public:
    PanelBench(qx84r::Form1& form, Probe& probe, std::function<void(int)> done)
        : form_(form), probe_(probe), done_(std::move(done)) {}

    void run() {
        big_ = QDir(tmp_.path()).filePath(QStringLiteral("big"));
        busy_ = QDir(tmp_.path()).filePath(QStringLiteral("busy"));
        if (!tmp_.isValid() || !fillFolder(big_, kBigFolderFiles) ||
            !fillFolder(busy_, kBusyFolderFiles))
            return fail("could not make the folders to list");
        panel()->setDirectory(tmp_.path());
        whenTrue(
            this,
            [this] { return dirChild(panel()->folderTree(), QStringLiteral("big")).isValid(); },
            kListBoundMs,
            [this](bool ok) {
                if (!ok) return fail("Dir1 never listed the folder big");
                QTimer::singleShot(500, this, [this] { openFromParent(); });
            });
    }

private:
    qx84r::FilePanel* panel() const { return form_.filePanel(); }

    void fail(const char* what) {
        std::fprintf(stderr, "qx84r-bench: %s\n", what);
        ++failures_;
        end();
    }

    // Waits until `panel` lists `count` files, probes on for a while for
    // late work, and reports the longest stall since the probe started.
    void reportListing(qx84r::FilePanel* panel, int count, const char* stallMetric,
                       const char* timeMetric, std::function<void()> next) {
        whenTrue(
            this, [panel, count] { return listedFiles(panel) == count; }, kListBoundMs,
            [=, this](bool ok) {
                const double milliseconds = double(clock_.nsecsElapsed()) / 1e6;
                if (!ok) {
                    std::fprintf(stderr, "qx84r-bench: %d of %d files listed after %d s\n",
                                 listedFiles(panel), count, kListBoundMs / 1000);
                    ++failures_;
                }
                QTimer::singleShot(kSettleMs, this, [=, this] {
                    const double stall = probe_.stop();
                    line(stallMetric, stall, "ms", verdict(stall, kFolderStallTargetMs, "ms"));
                    line(timeMetric, milliseconds, "ms", ok ? "" : "  (NOT all listed)");
                    if (stall >= kFolderStallTargetMs) ++failures_;
                    next();
                });
            });
    }

    // A click on the big folder in Dir1, from its parent.
    void openFromParent() {
        probe_.start();
        clock_.start();
        clickItem(panel()->folderTree(), dirChild(panel()->folderTree(), QStringLiteral("big")));
        if (panel()->directory() != QDir(big_).canonicalPath()) return fail("the click missed big");
        reportListing(panel(), kBigFolderFiles, "gui_max_stall_big_folder_click",
                      "big_folder_listed_after_click", [this] { refreshBigFolder(); });
    }

    // F5 in the big folder: the tree and the list read anew.
    void refreshBigFolder() {
        probe_.start();
        clock_.start();
        panel()->refresh();
        reportListing(panel(), kBigFolderFiles, "gui_max_stall_big_folder_f5",
                      "big_folder_listed_after_f5", [this] { startInBigFolder(); });
    }

    // A second window started in the big folder, its making included.
    void startInBigFolder() {
        const QString saved = QDir::currentPath();
        QDir::setCurrent(big_);
        probe_.start();
        clock_.start();
        QTimer::singleShot(0, this, [this, saved] {
            controller2_ = std::make_unique<qx84r::AppController>();
            form2_ = std::make_unique<qx84r::Form1>(controller2_.get());
            form2_->show();
            QDir::setCurrent(saved);
            reportListing(form2_->filePanel(), kBigFolderFiles, "gui_max_stall_big_folder_start",
                          "big_folder_listed_after_start", [this] {
                              form2_.reset();
                              controller2_.reset();
                              idleCpu("idle_cpu_quiet_folder", [this] { busyFolder(); });
                          });
        });
    }

    // The CPU time the process takes over kCpuSampleMs, in % of one core.
    void idleCpu(const char* metric, std::function<void()> next) {
        QTimer::singleShot(1000, this, [=, this] {
            const double cpu0 = processCpuSeconds();
            clock_.start();
            QTimer::singleShot(kCpuSampleMs, this, [=, this] {
                const double percent =
                    100.0 * (processCpuSeconds() - cpu0) / (double(clock_.nsecsElapsed()) / 1e9);
                line(metric, percent, "% of a core", verdict(percent, kIdleCpuTargetPercent, "%"));
                if (percent >= kIdleCpuTargetPercent) ++failures_;
                next();
            });
        });
    }

    // The panel on a folder that the helper keeps changing.
    void busyFolder() {
        churn_.setProgram(QCoreApplication::applicationFilePath());
        churn_.setArguments({QStringLiteral("--churn"), busy_});
        churn_.setProcessChannelMode(QProcess::ForwardedChannels);
        churn_.start();
        if (!churn_.waitForStarted()) return fail("could not start the churn helper");
        panel()->setDirectory(busy_);
        whenTrue(
            this, [this] { return listedFiles(panel()) >= kBusyFolderFiles; }, kListBoundMs,
            [this](bool ok) {
                if (!ok) return fail("the busy folder was never listed");
                idleCpu("idle_cpu_busy_folder", [this] { end(); });
            });
    }

    void end() {
        if (churn_.state() != QProcess::NotRunning) {
            churn_.kill();
            churn_.waitForFinished();
        }
        form2_.reset();
        controller2_.reset();
        if (auto done = std::move(done_)) done(failures_);
        done_ = nullptr;
    }

    qx84r::Form1& form_;
    Probe& probe_;
    std::function<void(int)> done_;
    QTemporaryDir tmp_;
    QString big_;
    QString busy_;
    QElapsedTimer clock_;
    QProcess churn_;
    std::unique_ptr<qx84r::AppController> controller2_;
    std::unique_ptr<qx84r::Form1> form2_;
    int failures_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--churn") == 0)
        return churn(QString::fromLocal8Bit(argv[2]));
    const bool filesOnly = argc >= 2 && std::strcmp(argv[1], "--files-only") == 0;
    QElapsedTimer sinceMain;
    sinceMain.start();
    const qint64 t0 = qEnvironmentVariableIsSet("QX84R_BENCH_T0")
                          ? qEnvironmentVariable("QX84R_BENCH_T0").toLongLong()
                          : -1;
    QApplication app(argc, argv);
    QTemporaryDir journalDir;
    qputenv("QX84R_JOURNAL",
            QDir(journalDir.path()).filePath(QStringLiteral("journal.jsonl")).toLocal8Bit());

    qx84r::SimulatorProcess simulator;  // paced: answers at 9600 bit/s line speed
    if (!filesOnly) {
        try {
            simulator.start();
        } catch (const std::exception& e) {
            std::fprintf(stderr, "qx84r-bench: %s\n", e.what());
            return 1;
        }
    }

    qx84r::AppController controller;
    qx84r::Form1 form(&controller);
    if (!filesOnly) controller.start(qx84r::toQString(simulator.portName()));

    Probe probe;
    QElapsedTimer transfer;
    enum class Phase {
        Starting,
        Idle,
        Reading,
        Writing,
        ByteChange,
        PositionChange,
        ReadingWithTraffic,
        Files
    } phase = Phase::Starting;
    bool shown = false;
    int failures = 0;

    auto finish = [&](int code) {
        controller.shutDown();
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        line("peak_memory", double(usage.ru_maxrss) / 1024.0, "MiB");
        QCoreApplication::exit(code);
    };
    PanelBench panelBench(form, probe, [&](int missed) {
        failures += missed;
        finish(failures ? 1 : 0);
    });
    auto startFiles = [&] {
        phase = Phase::Files;
        panelBench.run();
    };
    // First the probe alone for a while, as a yardstick for the machine's own
    // scheduling noise; then the read.
    auto startRead = [&] {
        if (phase != Phase::Starting || !shown) return;
        if (controller.linkState() != qx84r::AppController::LinkState::Open) return;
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

    // Edits one cell to another valid value and presses Write Changes.
    auto startChange = [&](Phase next, qx84r::ParameterField field, int channel) {
        const QString held = qx84r::toQString(controller.table().cell(field, channel));
        QString changed;
        if (field == qx84r::ParameterField::Position)
            changed = QString::number(held.toLong() == 4660 ? 4661 : 4660);
        else
            changed = held == QLatin1String("1F") ? QStringLiteral("2E") : QStringLiteral("1F");
        controller.editCell(field, channel, changed);
        phase = next;
        probe.start();
        transfer.start();
        controller.requestWriteChanges();
        if (!controller.isWritingChanges()) {
            std::fprintf(stderr, "qx84r-bench: Write Changes did not start: %s\n",
                         qPrintable(controller.status()));
            finish(1);
        }
    };
    auto reportChange = [&](const char* metric, double seconds, double target) {
        char note[160];
        std::snprintf(note, sizeof note,
                      "  (target < %g ms: %s; a full write takes %.1f s, %.0f times as long)",
                      target * 1000, seconds < target ? "met" : "MISSED", kFullWriteS,
                      kFullWriteS / seconds);
        line(metric, seconds * 1000, "ms", note);
        if (seconds >= target) ++failures;
    };

    double readStall = 0;
    QObject::connect(&controller, &qx84r::AppController::transferEnded, &app, [&] {
        const double stall = probe.stop();
        const double seconds = double(transfer.nsecsElapsed()) / 1e9;
        if (!controller.status().isEmpty()) {
            std::fprintf(stderr, "qx84r-bench: transfer ended with \"%s\"\n",
                         qPrintable(controller.status()));
            ++failures;
        }
        if (phase == Phase::Reading) {
            line("gui_max_stall_during_read", stall, "ms", verdict(stall, kStallTargetMs, "ms"));
            line("read_duration", seconds, "s");
            if (stall >= kStallTargetMs) ++failures;
            readStall = stall;
            phase = Phase::Writing;
            probe.start();
            transfer.start();
            controller.requestWrite();  // the table the read brought in
            if (!controller.isWriting()) {
                std::fprintf(stderr, "qx84r-bench: write refused: %s\n",
                             qPrintable(controller.status()));
                finish(1);
            }
        } else if (phase == Phase::Writing) {
            line("gui_max_stall_during_write", stall, "ms", verdict(stall, kStallTargetMs, "ms"));
            line("write_duration", seconds, "s");
            if (stall >= kStallTargetMs) ++failures;
            // What the write sent is what the controller holds now: one edit, one change.
            startChange(Phase::ByteChange, qx84r::ParameterField::Rate, 3);
        } else if (phase == Phase::ByteChange) {
            reportChange("write_changes_byte_cell", seconds, kByteChangeTargetS);
            startChange(Phase::PositionChange, qx84r::ParameterField::Position, 5);
        } else if (phase == Phase::PositionChange) {
            reportChange("write_changes_position_cell", seconds, kPositionChangeTargetS);
            // The same read, with its lines arriving live in the Traffic window.
            form.showTraffic();
            phase = Phase::ReadingWithTraffic;
            probe.start();
            transfer.start();
            controller.requestRead();
        } else if (phase == Phase::ReadingWithTraffic) {
            char note[128];
            std::snprintf(note, sizeof note, "%s; closed: %.1f ms",
                          verdict(stall, kStallTargetMs, "ms"), readStall);
            line("gui_max_stall_read_traffic_open", stall, "ms", note);
            line("read_duration_traffic_open", seconds, "s");
            if (stall >= kStallTargetMs) ++failures;
            startFiles();
        }
    });
    QTimer::singleShot(kOverallBoundMs, &app, [&] {
        std::fprintf(stderr, "qx84r-bench: no result within %d s (status \"%s\")\n",
                     kOverallBoundMs / 1000, qPrintable(controller.status()));
        finish(1);
    });

    form.show();
    // Alone, the file panel needs no yardstick: it starts once the window is up.
    if (filesOnly) QTimer::singleShot(1000, &app, startFiles);
    const int code = QApplication::exec();
    form.hide();
    return code;
}
