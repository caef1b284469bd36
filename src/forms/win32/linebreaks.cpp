/*
 * Converts line ends in either direction in one pass over the text.
 */
#include "forms/win32/linebreaks.h"

namespace quorvel::forms::win32 {

std::wstring WithCrLf(std::wstring_view text) {
  std::wstring out;
  out.reserve(text.size() + text.size() / 16);
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Looks back in the input, so "a\nb\r\nc" becomes "a\r\nb\r\nc" and converted text stays
    // unchanged.
    if (text[i] == L'\n' && (i == 0 || text[i - 1] != L'\r')) out += L'\r';
    out += text[i];
  }
  return out;
}

std::wstring WithoutCr(std::wstring_view text) {
  std::wstring out;
  out.reserve(text.size());
  for (wchar_t c : text) {
    if (c != L'\r') out += c;
  }
  return out;
}

}  // namespace quorvel::forms::win32
