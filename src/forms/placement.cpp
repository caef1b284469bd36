/*
 * Computes a window's top-left corner from sizes and positions alone, either for a showing or for
 * a resize about its centre.
 */
#include "forms/placement.h"

#include <algorithm>

namespace quorvel::forms {

TPoint PlaceForShowing(const TPlacement& p) {
  if (p.left_at) return *p.left_at;
  if (p.designed) return *p.designed;
  // An 800-wide window in a 1024-wide area at left 0 gets x = 112.
  return {p.area.left + (p.area.width - p.outer.width) / 2,
          p.area.top + (p.area.height - p.outer.height) / 2};
}

TPoint KeepCentre(const TRect& before, TSize outer, const TRect& area) {
  const int centre_x = before.left + before.width / 2;
  const int centre_y = before.top + before.height / 2;
  const auto into = [](int at, int size, int from, int length) {
    // The max comes last so that the near edge wins: size 1000 in length 800 from 0 gives at most
    // -200, raised to 0.
    return std::max(from, std::min(at, from + length - size));
  };
  return {into(centre_x - outer.width / 2, outer.width, area.left, area.width),
          into(centre_y - outer.height / 2, outer.height, area.top, area.height)};
}

}  // namespace quorvel::forms
