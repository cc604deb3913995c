// Looking a host name up within a bound, for the network link and for
// telling whether two port URLs reach one device server.
#pragma once

#include <QHostInfo>
#include <QString>
#include <optional>

#include "link/Deadline.h"

namespace qx84r {

// Looks `host` up by `deadline`, on Qt's own look-up threads, waiting in an
// event loop of the calling thread: a slow name server cannot hold the
// caller past its bound, and a look-up that has not answered by then is
// aborted, so that nothing of it outlives the call. Nothing when no answer
// came in time, or when the thread was asked to quit meanwhile.
std::optional<QHostInfo> lookUpHost(const QString& host, const Deadline& deadline);

}  // namespace qx84r
