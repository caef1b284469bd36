#include "forms/win32/wintext.h"

#include "sys/textconversion.h"

namespace quorvel::forms::win32 {

std::wstring Widen(std::string_view utf8) { return sys::WideFromUtf8(utf8); }

std::string Narrow(std::wstring_view wide) { return sys::Utf8FromWide(wide); }

std::string ToAnsiCodePage(std::wstring_view wide) { return sys::AnsiFromWide(wide); }

std::wstring FromAnsiCodePage(std::string_view bytes) { return sys::WideFromAnsi(bytes); }

}  // namespace quorvel::forms::win32
