#pragma once
// Text between the form layer and Win32. Captions and item texts are UTF-8
// in the form layer and UTF-16 for the wide Win32 calls. An edit box's text
// becomes bytes in the system's ANSI code page, as the frames carry it:
// a character that code page cannot represent becomes '?', never a
// look-alike (no best-fit mapping), so what goes out is what was typed or
// visibly not; with UTF-8 as the system's code page it is the UTF-8 bytes.
// The conversions are sys/textconversion.h's: a refused one throws
// sys::EInOutError (the handler that asked ends and the failure is
// reported), never an empty text.

#include <windows.h>

#include <string>
#include <string_view>

namespace quorvel::forms::win32 {

std::wstring Widen(std::string_view utf8);
std::string Narrow(std::wstring_view wide);

// The ANSI code page (GetACP()), '?' for what it lacks where it allows one.
std::string ToAnsiCodePage(std::wstring_view wide);
std::wstring FromAnsiCodePage(std::string_view bytes);

// The whole text of a window.
std::wstring WindowText(HWND hwnd);

}  // namespace quorvel::forms::win32
