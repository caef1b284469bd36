/*
 * Moves an index one step round a ring of items, in either direction.
 */
#include "forms/radioarrow.h"

namespace quorvel::forms {

int RadioArrowTarget(int focused, int count, TArrowKey key) {
  if (count <= 0 || focused < 0 || focused >= count) return -1;
  const bool back = key == TArrowKey::kLeft || key == TArrowKey::kUp;
  // Going back is count - 1 steps forward, which avoids a negative remainder: from 0 of 3, (0 + 2)
  // % 3 = 2.
  return (focused + (back ? count - 1 : 1)) % count;
}

}  // namespace quorvel::forms
