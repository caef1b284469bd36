/*
 * Divides the height below a radio group's caption into equal whole-pixel rows.
 */
#include "forms/radiolayout.h"

#include <algorithm>

namespace quorvel::forms {

namespace {

// A 96-dpi figure at `dpi`, rounded to the nearest pixel.
int Scaled(int pixels, int dpi) { return (pixels * dpi + 48) / 96; }

}  // namespace

TRect RadioItemBounds(TSize group, int text_height, int count, int index, int dpi) {
  if (count <= 0 || index < 0 || index >= count) return {};
  const int left = Scaled(8, dpi);
  const int margins = left + Scaled(2, dpi);
  // Never negative, so a group too low for its caption gets rows of height 0.
  const int usable = std::max(group.height - text_height - Scaled(5, dpi), 0);
  const int item_height = usable / count;
  // At 96 dpi, height 107, text 16 and 3 items: usable 86, rows of 28, remainder 2, so the tops
  // are 18, 46 and 74.
  const int top = text_height + Scaled(1, dpi) + (usable % count) / 2;
  return {.left = left, .top = top + index * item_height, .width = std::max(group.width - margins, 0),
          .height = item_height};
}

}  // namespace quorvel::forms
