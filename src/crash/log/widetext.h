#pragma once
// UTF-8 and the UTF-16 of the Windows wide calls, for the crash reporter's
// Windows files only (widetext_win.cpp; not built elsewhere): the
// conversions of sys/textconversion.h. An empty text gives an empty one; a
// conversion the system refuses throws sys::EInOutError. Bytes that are no
// UTF-8 become U+FFFD.

#include <cstddef>
#include <string>
#include <string_view>

namespace quorvel::crash {

std::wstring Wide(std::string_view text);
std::string Utf8(const wchar_t* text, std::size_t size);
inline std::string Utf8(std::wstring_view text) { return Utf8(text.data(), text.size()); }

}  // namespace quorvel::crash
