#include "app/WindowPlacement.h"

#include <algorithm>

namespace qx84r {

QRect besideWindow(const QRect& main, const QRect& keep, QSize outer, QSize narrowest,
                   const QRect& room) {
    const QSize size = outer.boundedTo(room.size());
    const int top =
        std::clamp(main.top(), room.top(), std::max(room.top(), room.bottom() + 1 - size.height()));
    auto at = [&](int left, int width) { return QRect(left, top, width, size.height()); };
    if (main.right() + 1 + size.width() <= room.right() + 1)
        return at(main.right() + 1, size.width());
    if (main.left() - size.width() >= room.left())
        return at(main.left() - size.width(), size.width());
    // No side has room for it whole: on the side of the side panel with more
    // room, at the room's edge there, so that it covers as little of the
    // main window as it can.
    const int leftRoom = keep.left() - room.left();
    const int rightRoom = room.right() - keep.right();
    const int width =
        std::min(size.width(), std::max(std::max(leftRoom, rightRoom), narrowest.width()));
    if (leftRoom >= rightRoom) return at(room.left(), width);
    return at(room.right() + 1 - width, width);
}

}  // namespace qx84r
