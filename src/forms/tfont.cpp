/*
 * Turns a TFont into a QFont; the color is not carried over.
 */
#include "forms/tfont.h"

#include "forms/fontfaces.h"

namespace quorvel::forms {

QFont ToQFont(const TFont& font) {
  QFont result(ResolveFamily(font.name, font.bold));
  // Qt needs a pixel size above zero, so 0 or less becomes 11.
  result.setPixelSize(font.height_px > 0 ? font.height_px : 11);
  result.setBold(font.bold);
  result.setItalic(false);
  result.setUnderline(false);
  return result;
}

}  // namespace quorvel::forms
