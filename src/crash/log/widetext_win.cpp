/*
 * Hands both conversions to the sys text functions, whose exceptions pass through to the caller.
 */
#include "crash/log/widetext.h"

#include "sys/textconversion.h"

namespace quorvel::crash {

std::wstring Wide(std::string_view text) { return sys::WideFromUtf8(text); }

std::string Utf8(const wchar_t* text, std::size_t size) { return sys::Utf8FromWide(std::wstring_view(text, size)); }

}  // namespace quorvel::crash
