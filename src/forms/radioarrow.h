#pragma once
// The arrow keys in a radio group: Down and Right go to the next item, Up and
// Left to the one before, wrapping round at either end as the classic
// controls do. The item gone to is chosen (and clicked) as it takes the
// focus. Plain arithmetic, shared by the ports.

namespace quorvel::forms {

enum class TArrowKey { kLeft, kUp, kRight, kDown };

// The item an arrow key goes to from item `focused` of `count` items; -1
// when there is none (no items, or the focus on none of them).
int RadioArrowTarget(int focused, int count, TArrowKey key);

}  // namespace quorvel::forms
