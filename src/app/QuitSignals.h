// The requests to end the program that come from outside the window: on
// POSIX systems SIGINT (Ctrl-C in the terminal that started it), SIGTERM (a
// shutdown, kill), SIGHUP (the terminal or the ssh session went away),
// SIGQUIT (Ctrl-\) and every other signal whose default action would end
// the program (the list is in io/EndingSignals.h). Each is turned into a Qt
// signal on the window's thread; the default action, which would end the
// program in the middle of a cell, is never taken while this object lives,
// however many arrive. A signal ignored when the program started (nohup's
// SIGHUP) stays ignored. SIGPIPE is ignored meanwhile (a write to a closed
// pipe fails and is told). Create one at most, on the window's thread. On
// Windows, where the window program has no console, it never fires.
#pragma once

#include <QObject>
#include <QString>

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

signals:
    // One for each signal that arrives: "SIGTERM", "SIGHUP", "SIGQUIT",
    // "SIGRTMIN+2".
    void received(const QString& name);

private:
    void drain();

    bool armed_ = false;
};

}  // namespace qx84r
