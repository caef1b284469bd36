// The reporter's GUI on Win32 until the report dialog has a Win32 form of
// its own: a task-modal message box with the exception's message stands in
// for the dialog (no Details, copy box or Restart: its choices are always
// "neither"); the error sound is MessageBeep; work for the GUI thread goes
// through the form layer's application window; the clipboard takes CF_TEXT.
#include "crash/reportergui.h"

#include <windows.h>

#include "crash/core/report.h"
#include "forms/tapplication.h"
#include "forms/win32/native.h"

namespace quorvel::crash {
namespace {

std::wstring Wide(const std::string& utf8) {
  if (utf8.empty()) return {};
  const int length = static_cast<int>(utf8.size());
  const int needed = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), length, nullptr, 0);
  if (needed <= 0) return {};
  std::wstring wide(static_cast<std::size_t>(needed), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), length, wide.data(), needed);
  return wide;
}

// Wine's version, when the program runs under it ("" on Windows).
std::string WineVersion() {
  HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  if (ntdll == nullptr) return {};
  using Version = const char*(__cdecl*)();
  const auto version = reinterpret_cast<Version>(reinterpret_cast<void*>(GetProcAddress(ntdll, "wine_get_version")));
  return version != nullptr ? version() : std::string();
}

class Win32ReporterGui final : public ReporterGui {
public:
  bool Available() const override { return forms::Application != nullptr; }

  bool OnGuiThread() const override {
    const DWORD gui = forms::win32::GuiThreadId();
    return gui != 0 && gui == GetCurrentThreadId();
  }

  bool PostToGuiThread(std::function<void()> task) override {
    return forms::win32::PostToGuiThread(std::move(task));
  }

  void Beep() override { MessageBeep(MB_ICONHAND); }

  std::string Describe() const override {
    const std::string wine = WineVersion();
    return wine.empty() ? "Win32 controls" : "Win32 controls, under Wine " + wine;
  }

  void SetClipboardText(const std::string& text) override {
    // The clipboard needs an owner window for SetClipboardData; a passing
    // one will do, as the text stays on the clipboard after it is gone.
    HWND owner = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    if (owner == nullptr) return;
    if (OpenClipboard(owner)) {
      EmptyClipboard();
      HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, text.size() + 1);
      if (memory != nullptr) {
        CopyMemory(GlobalLock(memory), text.c_str(), text.size() + 1);
        GlobalUnlock(memory);
        if (SetClipboardData(CF_TEXT, memory) == nullptr) GlobalFree(memory);
      }
      CloseClipboard();
    }
    DestroyWindow(owner);
  }

  ReportChoices ShowDialog(Report& report, const std::string& title, bool /*offer_restart*/, bool program_ends,
                           const std::function<void()>& on_closed) override {
    std::string message = report.Failure().message;
    if (program_ends) message += "\n\nThe program will close.";
    // Task-modal: the thread's windows take no input until OK (a click on
    // one beeps), but keep painting and their timers keep firing.
    MessageBoxW(nullptr, Wide(message).c_str(), Wide(title).c_str(),
                MB_OK | MB_ICONERROR | MB_TASKMODAL | MB_SETFOREGROUND);
    if (on_closed) on_closed();
    return {};
  }

  void SetOnDialogShown(std::function<void(ReportDialog&)> /*hook*/) override {
    // No report dialog to hand over here.
  }
};

}  // namespace

ReporterGui& TheReporterGui() {
  static Win32ReporterGui* const gui = new Win32ReporterGui();  // never destroyed: threads may report late
  return *gui;
}

}  // namespace quorvel::crash
