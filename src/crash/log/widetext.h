#pragma once
// UTF-8 and the UTF-16 of the Windows wide calls, for the crash reporter's
// Windows files only (widetext_win.cpp; not built elsewhere). Both give an
// empty string for an empty or invalid text.

#include <cstddef>
#include <string>
#include <string_view>

namespace quorvel::crash {

std::wstring Wide(std::string_view text);
std::string Utf8(const wchar_t* text, std::size_t size);
inline std::string Utf8(std::wstring_view text) { return Utf8(text.data(), text.size()); }

}  // namespace quorvel::crash
