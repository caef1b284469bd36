/*
 * Wraps a native one-line edit box. The text lives in the native window and is read from there at
 * each call, while the length limit is also kept here.
 */
#include "forms/win32/editcontrol.h"

#include "forms/win32/gdicache.h"

#include <algorithm>

namespace quorvel::forms::win32 {

std::wstring WindowText(HWND hwnd) {
  const int length = GetWindowTextLengthW(hwnd);
  if (length <= 0) return {};
  std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
  const int copied = GetWindowTextW(hwnd, text.data(), length + 1);
  // The reported length can exceed what is copied, so the text is cut to the copied count, which
  // also drops the extra place for the terminating null.
  text.resize(static_cast<std::size_t>(std::max(copied, 0)));
  return text;
}

EditControl::EditControl(HWND parent) {
  CreateChild(parent, L"EDIT", ES_LEFT | ES_AUTOHSCROLL | WS_TABSTOP | WS_VISIBLE, WS_EX_CLIENTEDGE);
  // Zero lifts the native default limit, to agree with max_length_ at 0.
  SendMessageW(Handle(), EM_LIMITTEXT, 0, 0);
}

std::wstring EditControl::Text() const { return WindowText(Handle()); }

void EditControl::SetText(const std::wstring& text) {
  SetWindowTextW(Handle(), text.c_str());
  // The caret after the text, where typing and a paste go on.
  const auto end = static_cast<WPARAM>(GetWindowTextLengthW(Handle()));
  SendMessageW(Handle(), EM_SETSEL, end, static_cast<LPARAM>(end));
}

void EditControl::SetMaxLength(int max_length) {
  max_length_ = std::max(max_length, 0);
  SendMessageW(Handle(), EM_LIMITTEXT, static_cast<WPARAM>(max_length_), 0);
}

void EditControl::EnteredByTab() { SendMessageW(Handle(), EM_SETSEL, 0, -1); }

void EditControl::Command(HWND /*from*/, WORD code) {
  if (code == EN_CHANGE && on_change) on_change();
}

HBRUSH EditControl::Colors(HDC dc, UINT message) {
  // A disabled box asks as a static and shows the button face.
  const COLORREF back = message == WM_CTLCOLORSTATIC ? background_ : GetSysColor(COLOR_WINDOW);
  SetTextColor(dc, Font().color);
  SetBkColor(dc, back);
  // The brush fills the box around the text and SetBkColor the cells behind the letters, so both
  // take the same colour.
  return BrushFor(back);
}

}  // namespace quorvel::forms::win32
