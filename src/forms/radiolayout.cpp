#include "forms/radiolayout.h"

#include <algorithm>

namespace quorvel::forms {

TRect RadioItemBounds(TSize group, int text_height, int count, int index) {
  if (count <= 0 || index < 0 || index >= count) return {};
  const int usable = std::max(group.height - text_height - 5, 0);
  const int item_height = usable / count;
  const int top = text_height + 1 + (usable % count) / 2;
  return {.left = 8, .top = top + index * item_height, .width = std::max(group.width - 10, 0), .height = item_height};
}

}  // namespace quorvel::forms
