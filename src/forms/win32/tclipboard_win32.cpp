// The clipboard on Win32: CF_UNICODETEXT with CR LF line ends, which
// Windows keeps after the process has ended. OpenClipboard fails while
// another window has the clipboard open (a clipboard viewer or manager
// reading what was just put there): it is tried again for a short, bounded
// time before the failure goes to the caller.
#include "forms/tclipboard.h"

#include <windows.h>

#include <cstring>

#include "forms/win32/linebreaks.h"
#include "forms/win32/wintext.h"

namespace quorvel::forms {
namespace {

constexpr int kOpenAttempts = 10;
constexpr DWORD kOpenRetryMs = 20;  // at most ~0.2 s in all

// A window to own the clipboard's contents for SetClipboardData; a passing
// one will do, as the data stays after it is gone.
class OwnerWindow final {
public:
  OwnerWindow()
      : hwnd_(CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, GetModuleHandleW(nullptr),
                              nullptr)) {}
  ~OwnerWindow() {
    if (hwnd_ != nullptr) DestroyWindow(hwnd_);
  }
  OwnerWindow(const OwnerWindow&) = delete;
  OwnerWindow& operator=(const OwnerWindow&) = delete;
  HWND Handle() const { return hwnd_; }

private:
  HWND hwnd_;
};

bool OpenWithRetry(HWND owner) {
  for (int attempt = 0; attempt < kOpenAttempts; ++attempt) {
    if (attempt > 0) Sleep(kOpenRetryMs);
    if (OpenClipboard(owner)) return true;
  }
  return false;
}

}  // namespace

bool TClipboard::SetAsText(const std::string& utf8) {
  const std::wstring text = win32::WithCrLf(win32::Widen(utf8));
  const OwnerWindow owner;
  if (owner.Handle() == nullptr || !OpenWithRetry(owner.Handle())) return false;
  bool done = false;
  if (EmptyClipboard()) {
    const std::size_t bytes = (text.size() + 1) * sizeof(wchar_t);
    if (HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes)) {
      if (void* at = GlobalLock(memory)) {
        std::memcpy(at, text.c_str(), bytes);
        GlobalUnlock(memory);
        // Once SetClipboardData succeeds the system owns the memory.
        done = SetClipboardData(CF_UNICODETEXT, memory) != nullptr;
      }
      if (!done) GlobalFree(memory);
    }
  }
  CloseClipboard();
  return done;
}

TClipboard* Clipboard() {
  static TClipboard clipboard;
  return &clipboard;
}

}  // namespace quorvel::forms
