// The link as the window tells it: which port, whether it is open, and if
// not, why, in full and in a few words.
#pragma once

#include <QCoreApplication>
#include <QString>

namespace qx84r {

class LinkStatus {
    Q_DECLARE_TR_FUNCTIONS(qx84r::LinkStatus)

public:
    enum class State { NotStarted, Opening, Open, Closed, Lost };

    void set(State state, const QString& port, const QString& message = {},
             const QString& reason = {}) {
        state_ = state;
        port_ = port;
        message_ = message;
        reason_ = reason;
    }
    // Where the port given at start came from ("last used", "default"),
    // shown beside it while it is the port in use.
    void setOrigin(const QString& origin, const QString& startPort) {
        origin_ = origin;
        startPort_ = startPort;
    }

    // The inventory's name for the controller at the port, or empty; shown
    // before the port ("press-1 — rfc2217://ts-hall2:7001: open").
    void setController(const QString& name) { controller_ = name; }

    State state() const { return state_; }
    const QString& port() const { return port_; }
    const QString& message() const { return message_; }
    const QString& reason() const { return reason_; }

    // For the connection panel: "/dev/ttyUSB0 (last used): open, 9600 8N1".
    QString description() const;
    // What to do once the link was lost, by the kind of port.
    QString lostAdvice() const;

private:
    State state_ = State::NotStarted;
    QString port_;
    QString message_;
    QString reason_;
    QString origin_;
    QString startPort_;
    QString controller_;
};

}  // namespace qx84r
