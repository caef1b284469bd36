#include "forms/placement.h"

namespace quorvel::forms {

TPoint PlaceForShowing(const TPlacement& p) {
  if (p.left_at) return *p.left_at;
  if (p.designed) return *p.designed;
  return {p.area.left + (p.area.width - p.outer.width) / 2,
          p.area.top + (p.area.height - p.outer.height) / 2};
}

}  // namespace quorvel::forms
