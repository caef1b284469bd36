/*
 * Hands tasks to the message loop of the gui thread and answers two questions about the
 * surroundings, telling Wine from Windows by an export that only Wine's ntdll has.
 */
#include "forms/guithread.h"

#include <windows.h>

#include "forms/win32/native.h"

namespace quorvel::forms {
namespace {

// Wine's version, when the program runs under it ("" on Windows).
std::string WineVersion() {
  HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  if (ntdll == nullptr) return {};
  using Version = const char*(__cdecl*)();
  const auto version = reinterpret_cast<Version>(reinterpret_cast<void*>(GetProcAddress(ntdll, "wine_get_version")));
  return version != nullptr ? version() : std::string();
}

}  // namespace

bool Queue(std::function<void()> task) { return win32::PostToGuiThread(std::move(task)); }

bool IsGuiThread() {
  // Without an application the id is 0, and the answer is false on whatever thread asks.
  const DWORD gui = win32::GuiThreadId();
  return gui != 0 && gui == GetCurrentThreadId();
}

std::string WindowSystemName() {
  const std::string wine = WineVersion();
  return wine.empty() ? "Win32 controls" : "Win32 controls, under Wine " + wine;
}

}  // namespace quorvel::forms
