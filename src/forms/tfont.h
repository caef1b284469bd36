#pragma once
// Fonts and the few named colors the windows use.
//
// Sizes are character heights in pixels at 96 dpi (11 px = 8 pt); each port
// scales them with the display and resolves the face name to what its
// system has.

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

}  // namespace quorvel::forms
