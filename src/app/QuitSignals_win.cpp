#include "app/QuitSignals.h"

namespace qx84r {

// The window program has no console on Windows: no Ctrl-C reaches it, and a
// shutdown asks it to close through the window system like any close.
QuitSignals::QuitSignals(QObject* parent) : QObject(parent) {}
QuitSignals::~QuitSignals() = default;
void QuitSignals::drain() {}

}  // namespace qx84r
