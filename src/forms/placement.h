#pragma once
// Where a form goes when it is shown: back where it was left when it was
// hidden; else at its designed position; else centred on the area (frame
// included, odd pixels to the left and top). Plain arithmetic, so a port only
// hands in the sizes and positions its window system reports.

#include "forms/geometry.h"

#include <optional>

namespace quorvel::forms {

struct TPlacement {
  TSize outer;                       // the whole window, frame included
  TRect area;                        // the screen or work area to centre on
  std::optional<TPoint> left_at;     // outer top-left when last hidden
  std::optional<TPoint> designed;    // outer top-left placed by design
};

// The outer top-left corner for the showing.
TPoint PlaceForShowing(const TPlacement& placement);

// The outer top-left corner of a window resized from `before` to `outer`
// about its centre (odd pixels to the left and top), moved into `area`
// where it would stick out (to its left and top edges when it is larger).
TPoint KeepCentre(const TRect& before, TSize outer, const TRect& area);

}  // namespace quorvel::forms
