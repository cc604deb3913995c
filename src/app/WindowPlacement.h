// Where a second window (the Traffic window) opens beside the main window.
#pragma once

#include <QRect>
#include <QSize>

namespace qx84r {

// The frame of a window of frame size `outer` beside the main window's
// frame `main`, on a screen whose free room is `room`, all in the screen's
// coordinates: to the right of the main window where the room has space for
// it whole, else to its left; else it covers part of the main window but
// never `keep` (the main window's side panel), on whichever side of `keep`
// has more room, narrowed to that room (never below `narrowest`). It never
// runs past the room's edges: a window taller than the room is made as tall
// as the room, and its top is the main window's as far as the room allows.
QRect besideWindow(const QRect& main, const QRect& keep, QSize outer, QSize narrowest,
                   const QRect& room);

}  // namespace qx84r
