#pragma once
// Text between UTF-16, which the wide Win32 calls take, and 8-bit strings:
// UTF-8 for the program's own texts (captions, paths, reports), the
// system's ANSI code page for the bytes an edit box hands to a frame.
// Windows only (textconversion_win.cpp); every conversion of the program
// goes through here.
//
// WideCharToMultiByte and MultiByteToWideChar refuse flags, a default
// character and its "used" flag for some code pages (UTF-8 and UTF-7, the
// ISO-2022 and ISCII pages, GB18030, HZ and Symbol). Those get flags 0 and
// neither pointer; UTF-8 and UTF-7 represent every character, the others
// leave unmappable characters to the system's own replacement. Every other
// code page gets WC_NO_BEST_FIT_CHARS with '?' as the default character, so
// that a character the code page lacks goes out as '?', never as a
// look-alike. With UTF-8 as the system code page (Windows 10/11's "Beta:
// Use Unicode UTF-8 for worldwide language support") the ANSI bytes are
// UTF-8 bytes.
//
// A conversion the system refuses throws sys::EInOutError with the
// system's error number: no function here turns a non-empty text into an
// empty one without saying so.
//
// The system's functions are called through ConversionCalls, which a test
// replaces to check each call against the documented parameter rules of
// every code page (Wine converts where Windows refuses).

#include <windows.h>

#include <cstddef>
#include <string>
#include <string_view>

namespace quorvel::sys {

struct ConversionCalls {
  decltype(&::GetACP) ansi_code_page = &::GetACP;
  decltype(&::WideCharToMultiByte) wide_to_bytes = &::WideCharToMultiByte;
  decltype(&::MultiByteToWideChar) bytes_to_wide = &::MultiByteToWideChar;
};

// The table every conversion uses. A test may replace its entries and must
// put them back (ScopedConversionCalls does both).
ConversionCalls& TheConversionCalls() noexcept;

class ScopedConversionCalls final {
public:
  explicit ScopedConversionCalls(const ConversionCalls& calls) : saved_(TheConversionCalls()) {
    TheConversionCalls() = calls;
  }
  ~ScopedConversionCalls() { TheConversionCalls() = saved_; }
  ScopedConversionCalls(const ScopedConversionCalls&) = delete;
  ScopedConversionCalls& operator=(const ScopedConversionCalls&) = delete;

private:
  ConversionCalls saved_;
};

// True for the code pages whose conversions take flags 0 and no default
// character (see above).
bool TakesNoConversionFlags(unsigned code_page) noexcept;

std::wstring WideFromUtf8(std::string_view utf8);
std::string Utf8FromWide(std::wstring_view wide);

// The system's ANSI code page (GetACP()), '?' for what it lacks where the
// code page allows it.
std::string AnsiFromWide(std::wstring_view wide);
std::wstring WideFromAnsi(std::string_view bytes);

// UTF-8 into a caller's buffer, for code that must not allocate (the fatal
// path's module list). Returns the bytes written, 0 for an empty text, and
// -1 when the text does not fit or the system refuses it.
int Utf8IntoBuffer(std::wstring_view wide, char* out, std::size_t out_size) noexcept;

}  // namespace quorvel::sys
