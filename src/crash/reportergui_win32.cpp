// The reporter's GUI on Win32: the report dialog as a form of the form
// layer with native windows in it (reportdialog_win32.h); the error sound is
// MessageBeep(MB_ICONHAND); work for the GUI thread goes through the form
// layer's application window; the clipboard takes CF_TEXT, which Windows
// keeps after the process has ended (so a copy survives a Restart).
#include "crash/reportergui.h"

#include <windows.h>

#include "crash/core/report.h"
#include "crash/reportdialog_win32.h"
#include "forms/tapplication.h"
#include "forms/win32/native.h"

namespace quorvel::crash {
namespace {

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

  ReportChoices ShowDialog(Report& report, const std::string& title, bool offer_restart, bool program_ends,
                           const std::function<void()>& on_closed) override {
    ReportDialog dialog(report, title, offer_restart, program_ends);
    if (on_dialog_shown_) {
      // Runs from inside the modal loop, once the dialog is on screen.
      forms::win32::PostToGuiThread([&dialog, hook = on_dialog_shown_] {
        if (dialog.Visible()) hook(dialog);
      });
    }
    dialog.ShowModal();
    if (on_closed) on_closed();
    return ReportChoices{dialog.CopyChecked(), dialog.RestartPressed()};
  }

  void SetOnDialogShown(std::function<void(ReportDialog&)> hook) override { on_dialog_shown_ = std::move(hook); }

private:
  std::function<void(ReportDialog&)> on_dialog_shown_;
};

}  // namespace

ReporterGui& TheReporterGui() {
  static Win32ReporterGui* const gui = new Win32ReporterGui();  // never destroyed: threads may report late
  return *gui;
}

}  // namespace quorvel::crash
