// The AppController with its real transfer thread, every port it opens on
// one ModelWire (the simulator's ControllerModel in process), for tests of
// the window's states without a terminal. A HeldPause lets a test hold a
// transfer at a chosen line to act while it runs.
#pragma once

#include <QSignalSpy>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "AppFixture.h"
#include "ModelLink.h"
#include "protocol/Trace.h"

namespace qx84r {
// Cells compared and shown by QCOMPARE.
inline bool operator==(const CellAt& a, const CellAt& b) {
    return a.field == b.field && a.channel == b.channel;
}
inline char* toString(const CellAt& cell) {
    return qstrdup(cellLabel(cell.field, cell.channel).c_str());
}
}  // namespace qx84r

namespace qx84r::test {

// Bound that only catches hangs.
inline constexpr int kModelBoundMs = 10000;

inline QStringList qstrings(const std::vector<std::string>& lines) {
    QStringList out;
    for (const std::string& line : lines) out << QString::fromStdString(line);
    return out;
}

// Holds the transfer thread in the pause before the line that would make
// the wire's count `at + 1`, until the test releases it or the pause's own
// cancel token is raised (a write passes that token only before the first
// command of a cell).
class HeldPause {
public:
    void holdAt(int at) {
        std::lock_guard lock(mutex_);
        at_ = at;
    }
    bool reached() const {
        std::lock_guard lock(mutex_);
        return reached_;
    }
    void release() {
        std::lock_guard lock(mutex_);
        released_ = true;
    }
    void pause(const ModelWire& wire, const CancelToken& cancel) {
        {
            std::lock_guard lock(mutex_);
            if (reached_ || static_cast<int>(wire.lines().size()) != at_) return;
            reached_ = true;
        }
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < until && !cancel.isCancelled()) {
            {
                std::lock_guard lock(mutex_);
                if (released_) return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

private:
    mutable std::mutex mutex_;
    int at_ = -1;
    bool reached_ = false;
    bool released_ = false;
};

// The model's link, held where the test says, reporting its lines to a
// trace as SerialLink does: a line sent once it went, a reply once taken.
class HeldModelLink : public ModelLink {
public:
    HeldModelLink(std::shared_ptr<ModelWire> wire, std::shared_ptr<HeldPause> hold,
                  std::string port, ModelWire::LossHandler onIdleLoss,
                  std::shared_ptr<TraceSink> trace = nullptr)
        : ModelLink(wire, std::move(port), std::move(onIdleLoss)),
          wire_(std::move(wire)),
          hold_(std::move(hold)),
          trace_(std::move(trace)) {}
    void pause(std::chrono::milliseconds, const CancelToken& cancel) override {
        hold_->pause(*wire_, cancel);
    }
    void sendLine(std::string_view text) override {
        ModelLink::sendLine(text);
        if (trace_) trace_->record({sinceOpen(), TraceLine::Direction::Sent, std::string(text)});
    }
    std::string awaitReply(std::string_view command) override {
        std::string reply = ModelLink::awaitReply(command);
        if (trace_)
            for (const TraceLine& line : receivedTraceLines(
                     sinceOpen(), reply, TraceLine::Note::None, TraceLine::Note::Incomplete))
                trace_->record(line);
        return reply;
    }

private:
    std::chrono::microseconds sinceOpen() const {
        return std::chrono::duration_cast<std::chrono::microseconds>(
            std::chrono::steady_clock::now() - opened_);
    }
    std::shared_ptr<ModelWire> wire_;
    std::shared_ptr<HeldPause> hold_;
    std::shared_ptr<TraceSink> trace_;
    std::chrono::steady_clock::time_point opened_ = std::chrono::steady_clock::now();
};

struct Rig {
    std::shared_ptr<ModelWire> wire = std::make_shared<ModelWire>();
    std::shared_ptr<HeldPause> hold = std::make_shared<HeldPause>();
    AppController controller;
    QTemporaryDir dir;

    Rig() {
        controller.setLinkOpener(
            [wire = wire, hold = hold](const std::string& port, IdleLossHandler onIdleLoss,
                                       std::shared_ptr<TraceSink> trace) -> std::unique_ptr<Link> {
                return std::make_unique<HeldModelLink>(wire, hold, port, std::move(onIdleLoss),
                                                       std::move(trace));
            });
    }
    QStringList sent() const { return qstrings(wire->lines()); }
    // sent() up to now, proved complete (connectAgainBehindEverything() on
    // the port in use), without that Connect's resets; nullopt when it could
    // not be told.
    std::optional<QStringList> sentToTheEnd() {
        if (!connectAgainBehindEverything(controller, controller.portName(), kModelBoundMs))
            return std::nullopt;
        return withoutTheClosingResets(sent());
    }
    void open(const QString& port = QStringLiteral("model")) {
        controller.start(port);
        QTRY_COMPARE_WITH_TIMEOUT(controller.linkState(), AppController::LinkState::Open,
                                  kModelBoundMs);
    }
    // The controller holds `far`; the link is open and a Data Read brought
    // it into the grid, so that nothing differs.
    void readFrom(const ChannelTable& far) {
        wire->load(far);
        controller.setSpeedUnit(far.speedUnit());
        open();
        QSignalSpy ended(&controller, &AppController::transferEnded);
        controller.requestRead();
        QTRY_COMPARE_WITH_TIMEOUT(ended.size(), 1, kModelBoundMs);
        QCOMPARE(controller.status(), QString());
        QVERIFY(controller.table() == far);
        QVERIFY(controller.gridMatches());  // every cell was read and equals the grid
    }
    // Puts `table` into the grid through a file, as Load does.
    void loadIntoGrid(const ChannelTable& table) {
        writeParameterFile(dir.path(), QStringLiteral("grid.txt"), table);
        controller.load(dir.path(), QStringLiteral("grid.txt"));
    }
};

// Runs one transfer that `start` begins to its end.
template <typename Start>
void runToEnd(Rig& rig, Start start) {
    QSignalSpy ended(&rig.controller, &AppController::transferEnded);
    start();
    QTRY_COMPARE_WITH_TIMEOUT(ended.size(), 1, kWriteBoundMs);
}

}  // namespace qx84r::test
