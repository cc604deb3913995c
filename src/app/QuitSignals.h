// The requests to end the program that come from outside the window: on
// POSIX systems SIGINT (Ctrl-C in the terminal that started it), SIGTERM (a
// shutdown, kill), SIGHUP (the terminal or the ssh session went away),
// SIGQUIT (Ctrl-\) and every other signal whose default action would end
// the program (the list is in io/EndingSignals.h). Each is turned into a Qt
// signal on the window's thread; the default action, which would end the
// program in the middle of a cell, is never taken while this object lives,
// however many arrive. A signal ignored when the program started (nohup's
// SIGHUP) stays ignored. SIGPIPE is ignored meanwhile (a write to a closed
// pipe fails and is told). Create one at most, on the window's thread.
//
// On Windows, where the window program has no console, the one request from
// outside is the end of the session (logoff, shutdown) during a write: see
// holdSessionEndDuringWrites().
#pragma once

#include <QObject>
#include <QString>
#include <memory>

class QAbstractNativeEventFilter;
class QWidget;

namespace qx84r {

class QuitSignals : public QObject {
    Q_OBJECT
public:
    explicit QuitSignals(QObject* parent = nullptr);
    ~QuitSignals() override;
    QuitSignals(const QuitSignals&) = delete;
    QuitSignals& operator=(const QuitSignals&) = delete;

    // Whether the signals are caught (false when the set-up failed; the
    // default actions then stay).
    bool armed() const { return armed_; }

    // Windows: while `controller` writes, the end of the session is held.
    // Windows is told why (ShutdownBlockReasonCreate on `window`), the
    // session's end is refused (WM_QUERYENDSESSION), and received() asks
    // the window to end, so that the write stops at its next cell boundary,
    // its journal entry is written and the program ends; then Windows goes
    // on with the logoff or shutdown. A session that ends all the same
    // (WM_ENDSESSION) waits, bounded, for that. Elsewhere nothing happens.
    // Call it once `window` is shown.
    void holdSessionEndDuringWrites(class AppController* controller, QWidget* window);

    // True once the end of the session asked the program to end: nobody may
    // be there to read a message box any more.
    bool sessionEnding() const { return sessionEnding_; }

signals:
    // One for each signal that arrives: "SIGTERM", "SIGHUP", "SIGQUIT",
    // "SIGRTMIN+2"; on Windows one for the end of the session.
    void received(const QString& name);

private:
    void drain();
#ifdef _WIN32
    friend class SessionEndFilter;
    // A message to one of the program's windows; true when it is answered here.
    bool takeNativeMessage(const void* message, qintptr* result);
    void endSession();
    void updateBlockReason();
#endif

    bool armed_ = false;
    bool sessionEnding_ = false;
    bool blockReasonSet_ = false;
    class AppController* controller_ = nullptr;
    QWidget* window_ = nullptr;
    std::unique_ptr<QAbstractNativeEventFilter> filter_;
};

}  // namespace qx84r
