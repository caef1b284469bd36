#pragma once
// Where a radio group puts its items, as the classic radio group does: one
// column below the caption line, the height below it shared evenly by the
// items (the remainder split above and below), each item 8 px in from the
// left and 2 px short of the right edge. Plain arithmetic, shared by the
// ports, which hand in the group's size and the height of its font's text
// in the pixels they lay out in, and the screen's pixels per inch where
// those are device pixels: the margins are 96-dpi pixels, scaled to it.

#include "forms/geometry.h"

namespace quorvel::forms {

// The bounds of item `index` of `count` items in a group of size `group`,
// relative to the group's top-left corner; empty when there is no such item.
TRect RadioItemBounds(TSize group, int text_height, int count, int index, int dpi = 96);

}  // namespace quorvel::forms
