#include <windows.h>

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <QWidget>

#include "app/AppController.h"
#include "app/QuitSignals.h"

namespace qx84r {

namespace {
// How long a session that ends all the same is held at most while the write
// stops: the cell under way and the journal entry take a fraction of it.
constexpr int kEndSessionHoldMs = 20000;
}  // namespace

class SessionEndFilter : public QAbstractNativeEventFilter {
public:
    explicit SessionEndFilter(QuitSignals* owner) : owner_(owner) {}
    bool nativeEventFilter(const QByteArray& type, void* message, qintptr* result) override {
        return type == "windows_generic_MSG" && owner_->takeNativeMessage(message, result);
    }

private:
    QuitSignals* owner_;
};

// The window program has no console: no Ctrl-C reaches it, and a close of
// the window is a close like any other.
QuitSignals::QuitSignals(QObject* parent) : QObject(parent) {}

QuitSignals::~QuitSignals() {
    if (filter_) QCoreApplication::instance()->removeNativeEventFilter(filter_.get());
    if (blockReasonSet_ && window_ != nullptr)
        ShutdownBlockReasonDestroy(reinterpret_cast<HWND>(window_->winId()));
}

void QuitSignals::drain() {}

void QuitSignals::holdSessionEndDuringWrites(AppController* controller, QWidget* window) {
    if (filter_ || controller == nullptr || window == nullptr) return;
    controller_ = controller;
    window_ = window;
    filter_ = std::make_unique<SessionEndFilter>(this);
    QCoreApplication::instance()->installNativeEventFilter(filter_.get());
    connect(controller, &AppController::busyChanged, this, &QuitSignals::updateBlockReason);
    updateBlockReason();
}

void QuitSignals::updateBlockReason() {
    const bool writing = controller_->isWriting();
    if (writing == blockReasonSet_) return;
    const auto hwnd = reinterpret_cast<HWND>(window_->winId());
    if (writing) {
        const QString reason =
            tr("A write to the controller is under way. It stops at the next "
               "cell boundary, then the program ends.");
        blockReasonSet_ =
            ShutdownBlockReasonCreate(hwnd, reinterpret_cast<const wchar_t*>(reason.utf16())) != 0;
    } else {
        ShutdownBlockReasonDestroy(hwnd);
        blockReasonSet_ = false;
    }
}

void QuitSignals::endSession() {
    if (sessionEnding_) return;
    sessionEnding_ = true;
    emit received(tr("the end of the Windows session"));
}

bool QuitSignals::takeNativeMessage(const void* message, qintptr* result) {
    const MSG* msg = static_cast<const MSG*>(message);
    if (msg->message == WM_QUERYENDSESSION) {
        if (!controller_->isWriting()) return false;  // answered as Qt answers it
        // Refused; the program ends once the write has stopped, and Windows
        // then goes on.
        endSession();
        *result = FALSE;
        return true;
    }
    if (msg->message == WM_ENDSESSION && msg->wParam != FALSE && controller_->isWriting()) {
        // The session ends whatever was answered: the program is ended once
        // this message has been handled. The write stops at its cell
        // boundary and writes its journal entry first.
        endSession();
        QEventLoop loop;
        connect(controller_, &AppController::busyChanged, &loop, [this, &loop] {
            if (!controller_->isWriting()) loop.quit();
        });
        QTimer::singleShot(kEndSessionHoldMs, &loop, &QEventLoop::quit);
        if (controller_->isWriting()) loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    return false;
}

}  // namespace qx84r
