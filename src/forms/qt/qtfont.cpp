#include "forms/qt/fontfaces.h"
#include "forms/qt/native.h"
#include "forms/tfont.h"

#include <QFont>

// Sizes are applied as Qt pixel sizes; Qt's high-dpi scaling takes care of
// larger screens. "MS Sans Serif" resolves to the TrueType face shipped with
// fonts-wine (a proportional face of bitmap strikes only), to Liberation Sans
// where that file is missing or the display is scaled (the strikes do not
// scale), and its bold to Liberation Sans Bold: the face has no bold, and
// fonts-wine's Tahoma Bold draws no heavier than regular under Qt 6.4.

namespace quorvel::forms::qt {

QFont ToQFont(const TFont& font) {
  QFont result(ResolveFamily(font.name, font.bold));
  result.setPixelSize(font.height_px > 0 ? font.height_px : 11);
  result.setBold(font.bold);
  result.setItalic(false);
  result.setUnderline(false);
  return result;
}

}  // namespace quorvel::forms::qt
