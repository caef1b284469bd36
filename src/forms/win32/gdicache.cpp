/*
 * Measures the screen's dpi once and keeps fonts and brushes for the life of the program. The
 * caches own the handles, so callers must not delete them.
 */
#include "forms/win32/gdicache.h"

#include <map>
#include <tuple>

namespace quorvel::forms::win32 {

int ScreenDpi() {
  static const int dpi = [] {
    HDC screen = GetDC(nullptr);
    const int value = screen != nullptr ? GetDeviceCaps(screen, LOGPIXELSY) : 96;
    if (screen != nullptr) ReleaseDC(nullptr, screen);
    return value > 0 ? value : 96;
  }();
  return dpi;
}

// At 120 dpi 320 becomes 400.
int Scale(int pixels) { return MulDiv(pixels, ScreenDpi(), 96); }

std::wstring FaceAt(const std::wstring& face, int dpi) {
  // MS Sans Serif is a bitmap face with a few fixed sizes, so above 96 dpi its scalable relative
  // is used.
  if (dpi > 96 && lstrcmpiW(face.c_str(), L"MS Sans Serif") == 0) return L"Microsoft Sans Serif";
  return face;
}

HFONT FontFor(const std::wstring& face, int height_px, bool bold) {
  // GUI thread only, as every caller is.
  static std::map<std::tuple<std::wstring, int, bool>, HFONT> fonts;
  const auto key = std::make_tuple(face, height_px, bold);
  if (auto found = fonts.find(key); found != fonts.end()) return found->second;
  LOGFONTW font{};
  // A negative height means the height of the characters, without the internal leading.
  font.lfHeight = -Scale(height_px);
  font.lfWeight = bold ? FW_BOLD : FW_NORMAL;
  font.lfCharSet = DEFAULT_CHARSET;
  font.lfOutPrecision = OUT_DEFAULT_PRECIS;
  font.lfClipPrecision = CLIP_DEFAULT_PRECIS;
  font.lfQuality = DEFAULT_QUALITY;
  font.lfPitchAndFamily = DEFAULT_PITCH | FF_DONTCARE;
  // Cuts a face name to 31 characters and the null.
  lstrcpynW(font.lfFaceName, FaceAt(face, ScreenDpi()).c_str(), LF_FACESIZE);
  HFONT made = CreateFontIndirectW(&font);
  if (made == nullptr) made = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
  // The key holds the face and height as asked for, before scaling; a fallback font is cached as
  // well.
  fonts.emplace(key, made);
  return made;
}

HBRUSH BrushFor(COLORREF color) {
  static std::map<COLORREF, HBRUSH> brushes;
  if (auto found = brushes.find(color); found != brushes.end()) return found->second;
  HBRUSH made = CreateSolidBrush(color);
  brushes.emplace(color, made);
  return made;
}

}  // namespace quorvel::forms::win32
