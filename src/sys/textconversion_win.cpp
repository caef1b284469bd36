/*
 * Converts text between UTF-16 and a Windows code page by calling the system conversion twice:
 * once without an output buffer to learn the length, once to fill a string of that length. The
 * UTF-8 and ANSI functions only choose the code page and then share the same two helpers, one for
 * each direction. The system calls are reached through a single shared table. The buffer variant
 * goes its own way, with one call, no string of its own and -1 instead of an exception.
 */
#include "sys/textconversion.h"

#include <climits>

#include "sys/exception.h"

namespace quorvel::sys {
namespace {

constexpr char kUnmappable[] = "?";

// Windows takes these lengths as int, where -1 means "null-terminated". A larger size must be
// refused before the cast, since it could turn negative, and a view need not end in a null.
int Length(std::size_t size, UINT code_page) {
  if (size > static_cast<std::size_t>(INT_MAX)) {
    throw Exception("Text too long to convert for code page " + std::to_string(code_page));
  }
  return static_cast<int>(size);
}

[[noreturn]] void Refused(const char* direction, UINT code_page) {
  // Read before the message is built: allocating strings may overwrite the thread's last error.
  const DWORD error = ::GetLastError();
  throw EInOutError(static_cast<int>(error), std::string("Text conversion ") + direction + " code page " +
                                                 std::to_string(code_page) + " failed (Windows error " +
                                                 std::to_string(error) + ")");
}

std::string ToBytes(UINT code_page, std::wstring_view wide) {
  // Windows treats a length of 0 as an error, so empty text has to return before the call.
  if (wide.empty()) return {};
  const ConversionCalls& calls = TheConversionCalls();
  const int length = Length(wide.size(), code_page);
  // Windows requires flags 0 for these pages and, for UTF-7 and UTF-8, no default character. On
  // other pages the flag turns a character the page lacks into "?" instead of a lookalike.
  const bool plain = TakesNoConversionFlags(code_page);
  const DWORD flags = plain ? 0 : WC_NO_BEST_FIT_CHARS;
  const char* const default_char = plain ? nullptr : kUnmappable;
  const int needed = calls.wide_to_bytes(code_page, flags, wide.data(), length, nullptr, 0, default_char, nullptr);
  if (needed <= 0) Refused("to", code_page);
  // An explicit length was passed, so the count includes no terminator: U+00E9 to UTF-8 gives
  // needed = 2 and a string of exactly two bytes.
  std::string bytes(static_cast<std::size_t>(needed), '\0');
  const int written =
      calls.wide_to_bytes(code_page, flags, wide.data(), length, bytes.data(), needed, default_char, nullptr);
  if (written <= 0) Refused("to", code_page);
  bytes.resize(static_cast<std::size_t>(written));
  return bytes;
}

std::wstring ToWide(UINT code_page, std::string_view bytes) {
  if (bytes.empty()) return {};
  const ConversionCalls& calls = TheConversionCalls();
  const int length = Length(bytes.size(), code_page);
  // Flags 0 everywhere: precomposed characters (the default), and bytes no
  // character stands for become U+FFFD, visibly, instead of failing.
  const int needed = calls.bytes_to_wide(code_page, 0, bytes.data(), length, nullptr, 0);
  if (needed <= 0) Refused("from", code_page);
  std::wstring wide(static_cast<std::size_t>(needed), L'\0');
  const int written = calls.bytes_to_wide(code_page, 0, bytes.data(), length, wide.data(), needed);
  if (written <= 0) Refused("from", code_page);
  wide.resize(static_cast<std::size_t>(written));
  return wide;
}

}  // namespace

// The reference is mutable, so replacing an entry changes every later conversion.
ConversionCalls& TheConversionCalls() noexcept {
  static ConversionCalls calls;
  return calls;
}

bool TakesNoConversionFlags(unsigned code_page) noexcept {
  switch (code_page) {
    case 42:     // Symbol
    case 50220:  // ISO-2022 Japanese
    case 50221:
    case 50222:
    case 50225:  // ISO-2022 Korean
    case 50227:  // ISO-2022 Simplified Chinese
    case 50229:  // ISO-2022 Traditional Chinese
    case 52936:  // HZ-GB2312
    case 54936:  // GB18030
    case CP_UTF7:
    case CP_UTF8:
      return true;
    default:
      return code_page >= 57002 && code_page <= 57011;  // ISCII
  }
}

std::wstring WideFromUtf8(std::string_view utf8) { return ToWide(CP_UTF8, utf8); }

std::string Utf8FromWide(std::wstring_view wide) { return ToBytes(CP_UTF8, wide); }

// The code page by number rather than CP_ACP: the same conversion, and the
// parameters are chosen for the page actually used.
std::string AnsiFromWide(std::wstring_view wide) {
  // Returns before the code page is asked for, so empty text makes no call through the table.
  if (wide.empty()) return {};
  return ToBytes(TheConversionCalls().ansi_code_page(), wide);
}

std::wstring WideFromAnsi(std::string_view bytes) {
  if (bytes.empty()) return {};
  return ToWide(TheConversionCalls().ansi_code_page(), bytes);
}

int Utf8IntoBuffer(std::wstring_view wide, char* out, std::size_t out_size) noexcept {
  if (wide.empty()) return 0;
  // An output size of 0 would make Windows report the length needed and write nothing, which would
  // look like success here.
  if (wide.size() > static_cast<std::size_t>(INT_MAX) || out_size == 0) return -1;
  const int room = out_size > static_cast<std::size_t>(INT_MAX) ? INT_MAX : static_cast<int>(out_size);
  const int written = TheConversionCalls().wide_to_bytes(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()),
                                                         out, room, nullptr, nullptr);
  // The result is not null-terminated. A buffer that is too small gives -1: "AA" plus U+00E9 needs
  // 4 bytes, so out_size 3 fails.
  return written > 0 ? written : -1;
}

}  // namespace quorvel::sys
