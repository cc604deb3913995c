#include "io/HostLookup.h"

#include <QEventLoop>
#include <QObject>
#include <QTimer>

namespace qx84r {

std::optional<QHostInfo> lookUpHost(const QString& host, const Deadline& deadline) {
    std::optional<QHostInfo> answer;
    QEventLoop loop;
    QTimer bound;
    bound.setSingleShot(true);
    bound.setTimerType(Qt::PreciseTimer);  // never short of the deadline
    QObject::connect(&bound, &QTimer::timeout, &loop, &QEventLoop::quit);
    const int id = QHostInfo::lookupHost(host, &loop, [&answer, &loop](const QHostInfo& info) {
        answer = info;
        loop.quit();
    });
    if (!answer) {  // it may have been answered at once, from Qt's cache
        bound.start(deadline.remainingMs());
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    // A look-up still running is abandoned: Qt drops its answer, and the
    // receiver goes with this call.
    if (!answer) QHostInfo::abortHostLookup(id);
    return answer;
}

}  // namespace qx84r
