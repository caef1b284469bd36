#pragma once
// Plain geometry of the form layer, in 96-dpi pixels: no toolkit type.

namespace quorvel::forms {

struct TPoint {
  int x = 0;
  int y = 0;
  friend constexpr bool operator==(TPoint, TPoint) = default;
};

struct TSize {
  int width = 0;
  int height = 0;
  friend constexpr bool operator==(TSize, TSize) = default;
};

struct TRect {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
  friend constexpr bool operator==(TRect, TRect) = default;
};

// A window's frame around its client area: frame edges, title bar on top.
struct TMargins {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
  friend constexpr bool operator==(TMargins, TMargins) = default;
};

}  // namespace quorvel::forms
