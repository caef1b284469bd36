/*
 * Shows a caption in a static control and switches wrapping by changing the style in place.
 */
#include "forms/win32/labelcontrol.h"

namespace quorvel::forms::win32 {

LabelControl::LabelControl(HWND parent) {
  // SS_NOPREFIX: a label takes no mnemonic, so an '&' shows as itself.
  CreateChild(parent, L"STATIC", SS_LEFTNOWORDWRAP | SS_NOPREFIX | WS_VISIBLE, 0);
}

void LabelControl::SetCaption(const std::wstring& caption) {
  caption_ = caption;
  SetWindowTextW(Handle(), caption.c_str());
}

void LabelControl::SetWordWrap(bool wrap) {
  if (wrap == word_wrap_) return;
  word_wrap_ = wrap;
  // The alignment types are values of one field, not separate flags, so the old one is masked out
  // first; SS_NOPREFIX lies outside the mask and survives.
  LONG_PTR style = GetWindowLongPtrW(Handle(), GWL_STYLE) & ~static_cast<LONG_PTR>(SS_TYPEMASK);
  style |= wrap ? SS_LEFT : SS_LEFTNOWORDWRAP;
  SetWindowLongPtrW(Handle(), GWL_STYLE, style);
  InvalidateRect(Handle(), nullptr, TRUE);
}

}  // namespace quorvel::forms::win32
