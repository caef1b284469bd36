#pragma once
// Fonts and the few named colors the windows use.
//
// Sizes are character heights in pixels at 96 dpi (11 px = 8 pt), applied as
// Qt pixel sizes; Qt's high-dpi scaling takes care of larger screens.
// "MS Sans Serif" resolves to the TrueType face shipped with fonts-wine (a
// proportional face of bitmap strikes only), to Liberation Sans where that
// file is missing or the display is scaled (the strikes do not scale), and
// its bold to Liberation Sans Bold: the face has no bold, and fonts-wine's
// Tahoma Bold draws no heavier than regular under Qt 6.4.

#include <QFont>

#include <cstdint>
#include <string>

namespace quorvel::forms {

struct TColor {
  std::uint8_t r = 0;
  std::uint8_t g = 0;
  std::uint8_t b = 0;
  friend constexpr bool operator==(TColor, TColor) = default;
};

// The classic (Windows 2000 style) system colors.
inline constexpr TColor clBtnFace{212, 208, 200};
inline constexpr TColor clBtnShadow{128, 128, 128};
inline constexpr TColor clBtnHighlight{255, 255, 255};
inline constexpr TColor clWindow{255, 255, 255};
inline constexpr TColor clWindowText{0, 0, 0};
inline constexpr TColor clHighlight{10, 36, 106};
inline constexpr TColor clHighlightText{255, 255, 255};
inline constexpr TColor clBlack{0, 0, 0};
inline constexpr TColor clWhite{255, 255, 255};
inline constexpr TColor clRed{255, 0, 0};

struct TFont {
  std::string name = "MS Sans Serif";
  int height_px = 11;  // character height in 96-dpi pixels
  bool bold = false;
  TColor color = clWindowText;

  friend bool operator==(const TFont&, const TFont&) = default;
};

// The Qt font that shows `font` (face resolved as described above; the color
// is not part of a QFont and is applied through the palette by the caller).
QFont ToQFont(const TFont& font);

}  // namespace quorvel::forms
