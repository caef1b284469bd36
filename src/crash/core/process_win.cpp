// The process on Windows: GetModuleFileNameW, GetCommandLineW,
// GetLastError() with the system's text, TerminateProcess, the thread's
// description and id, GetLocalTime with the time zone's bias.
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>

#include "crash/core/process.h"
#include "crash/log/widetext.h"

namespace quorvel::crash::platform {
std::string ExecutablePath() {
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0) return {};
    if (n < buffer.size()) return Utf8(buffer.data(), n);
    if (buffer.size() >= 32768) return {};
    buffer.resize(buffer.size() * 2);
  }
}

std::string CommandLine(int, char**) {
  const wchar_t* line = ::GetCommandLineW();
  return line != nullptr ? Utf8(line, wcslen(line)) : std::string();
}

std::string LastErrorText() {
  const DWORD code = ::GetLastError();
  wchar_t* text = nullptr;
  const DWORD n = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
      reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string message = n > 0 ? Utf8(text, n) : std::string();
  if (text != nullptr) ::LocalFree(text);
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == ' ')) {
    message.pop_back();
  }
  return message + " (error " + std::to_string(code) + ")";
}

// TerminateProcess rather than ExitProcess: no DLL detach and no C run-time
// exit handlers in a process whose other threads may hold their locks.
void EndProcess(int code) noexcept {
  ::TerminateProcess(::GetCurrentProcess(), static_cast<UINT>(code));
  ::ExitProcess(static_cast<UINT>(code));
}

// GetThreadDescription exists from Windows 10 1607 on; looked up, not linked.
std::string ThreadName() {
  using Describe = HRESULT(WINAPI*)(HANDLE, PWSTR*);
  HMODULE kernel = ::GetModuleHandleW(L"kernel32.dll");
  if (kernel == nullptr) return {};
  const auto describe = reinterpret_cast<Describe>(
      reinterpret_cast<void*>(::GetProcAddress(kernel, "GetThreadDescription")));
  if (describe == nullptr) return {};
  PWSTR name = nullptr;
  if (FAILED(describe(::GetCurrentThread(), &name)) || name == nullptr) return {};
  std::string text = Utf8(name, wcslen(name));
  ::LocalFree(name);
  return text;
}

unsigned long long ThreadId() noexcept { return ::GetCurrentThreadId(); }

std::string LocalTimeText(std::chrono::system_clock::time_point when) {
  // system_clock counts from 1970; FILETIME from 1601, in 100 ns.
  const auto ticks = std::chrono::duration_cast<std::chrono::microseconds>(when.time_since_epoch()).count() * 10 +
                     116444736000000000LL;
  FILETIME utc{static_cast<DWORD>(ticks), static_cast<DWORD>(static_cast<unsigned long long>(ticks) >> 32)};
  SYSTEMTIME utc_parts{};
  SYSTEMTIME local{};
  ::FileTimeToSystemTime(&utc, &utc_parts);
  if (!::SystemTimeToTzSpecificLocalTime(nullptr, &utc_parts, &local)) local = utc_parts;
  // The offset is what the conversion applied, daylight saving included.
  FILETIME local_file{};
  ::SystemTimeToFileTime(&local, &local_file);
  const long long local_ticks =
      static_cast<long long>((static_cast<unsigned long long>(local_file.dwHighDateTime) << 32) | local_file.dwLowDateTime);
  // Both sides to the millisecond, so the difference is whole minutes.
  const long long offset_minutes = (local_ticks - (ticks - ticks % 10'000)) / 600'000'000LL;
  const long long magnitude = offset_minutes < 0 ? -offset_minutes : offset_minutes;
  char text[80];
  std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u.%03u (UTC%c%02lld%02lld)", local.wYear, local.wMonth,
                local.wDay, local.wHour, local.wMinute, local.wSecond, utc_parts.wMilliseconds,
                offset_minutes < 0 ? '-' : '+', magnitude / 60, magnitude % 60);
  return text;
}

}  // namespace quorvel::crash::platform
