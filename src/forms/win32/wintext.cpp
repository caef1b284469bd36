/*
 * Hands conversions straight to the sys functions, whose exceptions reach the caller, and reads a
 * window's text in two calls, length first.
 */
#include "forms/win32/wintext.h"

#include <windows.h>

#include <algorithm>

#include "sys/textconversion.h"

namespace quorvel::forms::win32 {

std::wstring Widen(std::string_view utf8) { return sys::WideFromUtf8(utf8); }

std::string Narrow(std::wstring_view wide) { return sys::Utf8FromWide(wide); }

std::string ToAnsiCodePage(std::wstring_view wide) { return sys::AnsiFromWide(wide); }

std::wstring FromAnsiCodePage(std::string_view bytes) { return sys::WideFromAnsi(bytes); }

std::wstring WindowText(HWND hwnd) {
  const int length = GetWindowTextLengthW(hwnd);
  if (length <= 0) return {};
  // One extra for the null that GetWindowTextW writes: "abc" needs 4.
  std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
  const int copied = GetWindowTextW(hwnd, text.data(), length + 1);
  // The reported length can exceed the real text, so the copied count decides; this also drops the
  // null.
  text.resize(static_cast<std::size_t>(std::max(copied, 0)));
  return text;
}

}  // namespace quorvel::forms::win32
