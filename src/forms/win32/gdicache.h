#pragma once
// The screen's scale and the GDI objects the windows share.
//
// Layout is given in pixels at 96 dpi; Scale() turns such a figure into
// device pixels at the system's dpi (the program is DPI aware, so Windows
// does not stretch it). Fonts and brushes are made once per distinct request
// and live until the process ends: a handful of each is all the windows use.

#include <windows.h>

#include <string>

namespace quorvel::forms::win32 {

// The system's logical pixels per inch (96 on a normal font size).
int ScreenDpi();
// A 96-dpi figure in device pixels: MulDiv(pixels, dpi, 96).
int Scale(int pixels);

// The face a font of the tables is made with at `dpi`: "MS Sans Serif" is a
// bitmap face with strikes for 96 dpi only, so above 96 dpi its scaled
// heights do not exist (the text comes out smaller than the layout and bold
// is made up); there "Microsoft Sans Serif", its TrueType twin with the
// same metrics on every Windows 10/11, is used. Any other face as it is.
std::wstring FaceAt(const std::wstring& face, int dpi);

// The font `face` (FaceAt the screen's dpi) with a character height of
// `height_px` 96-dpi pixels (lfHeight = -height, so the cell is taller by
// the internal leading), bold or regular, scaled to the screen.
HFONT FontFor(const std::wstring& face, int height_px, bool bold);

// A solid brush of `color`.
HBRUSH BrushFor(COLORREF color);

}  // namespace quorvel::forms::win32
