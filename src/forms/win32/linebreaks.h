#pragma once
// Line ends between the form layer (LF) and Win32's multi-line edit boxes
// and clipboard text (CR LF).

#include <string>
#include <string_view>

namespace quorvel::forms::win32 {

// Every LF not already after a CR gets one.
std::wstring WithCrLf(std::wstring_view text);
// Every CR dropped.
std::wstring WithoutCr(std::wstring_view text);

}  // namespace quorvel::forms::win32
