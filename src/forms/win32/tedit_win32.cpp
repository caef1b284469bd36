#include "forms/tedit.h"

#include "forms/editlimit.h"
#include "forms/win32/gdicache.h"
#include "forms/win32/impl.h"
#include "forms/win32/wintext.h"

#include <algorithm>
#include <functional>
#include <string>

namespace quorvel::forms {
namespace win32 {
namespace {

constexpr int kWin32NoLimit = 0;  // EM_LIMITTEXT's "as much as the box holds"

// A one-line edit box with the sunken 3-D border. A typed character and a
// paste (Ctrl+V, Shift+Insert) go in as far as the form layer's limit rule
// lets them (InsertionThatFits with the box's MaxLength), before the native
// box sees them; the native limit (EM_LIMITTEXT, never below the text in the
// box) bounds the rest. 0 means no limit. on_change runs after every change
// of the text, typed or set (EN_CHANGE). Setting the text leaves the caret
// after it. Before the box has its window, the text set is kept and
// on_change runs as the box would have it run.
class EditControl final : public NativeControl {
public:
  EditControl() = default;

  std::wstring Text() const;
  int TextLength() const;
  void SetText(const std::wstring& text);
  int MaxLength() const { return max_length_; }
  // The form layer's limit, and the native one for the text now in the box.
  void SetLimits(int max_length, int native_limit);

  std::function<void()> on_change;

  bool TakesFocus() const override { return true; }
  void EnteredByTab() override;
  bool Input(const MSG& message) override;
  void Command(HWND from, WORD code) override;
  HBRUSH Colors(HDC dc, UINT message) override;

protected:
  void CreateWindows(HWND parent) override;

private:
  // Inserts text over the selection as far as the limit rule lets it: true
  // when that was less than all of it (the native box then gets nothing).
  bool InsertLimited(const std::wstring& text);

  std::wstring text_;  // until the window exists
  int max_length_ = 0;
  int native_limit_ = 0;
};

// The clipboard's text, or "" when it holds none.
std::wstring ClipboardText(HWND owner) {
  std::wstring text;
  if (!OpenClipboard(owner)) return text;
  if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
    if (const auto* chars = static_cast<const wchar_t*>(GlobalLock(data))) {
      text = chars;
      GlobalUnlock(data);
    }
  }
  CloseClipboard();
  // A one-line box takes the first line of it.
  const std::size_t line_end = text.find_first_of(L"\r\n");
  if (line_end != std::wstring::npos) text.resize(line_end);
  return text;
}

void EditControl::CreateWindows(HWND parent) {
  HWND box = CreateMain(parent, L"EDIT", ES_LEFT | ES_AUTOHSCROLL | WS_TABSTOP, WS_EX_CLIENTEDGE, text_.c_str());
  SendMessageW(box, EM_LIMITTEXT, static_cast<WPARAM>(native_limit_), 0);
  if (!text_.empty()) {
    // The caret after the text, as setting it leaves it.
    const auto end = static_cast<WPARAM>(text_.size());
    SendMessageW(box, EM_SETSEL, end, static_cast<LPARAM>(end));
  }
  text_.clear();
}

std::wstring EditControl::Text() const { return Created() ? WindowText(Handle()) : text_; }

int EditControl::TextLength() const {
  return Created() ? GetWindowTextLengthW(Handle()) : static_cast<int>(text_.size());
}

void EditControl::SetText(const std::wstring& text) {
  if (!Created()) {
    text_ = text;
    if (on_change) on_change();
    return;
  }
  SetWindowTextW(Handle(), text.c_str());
  // The caret after the text, where typing and a paste go on.
  const auto end = static_cast<WPARAM>(GetWindowTextLengthW(Handle()));
  SendMessageW(Handle(), EM_SETSEL, end, static_cast<LPARAM>(end));
}

void EditControl::SetLimits(int max_length, int native_limit) {
  max_length_ = std::max(max_length, 0);
  if (native_limit == native_limit_) return;
  native_limit_ = native_limit;
  if (Created()) SendMessageW(Handle(), EM_LIMITTEXT, static_cast<WPARAM>(native_limit_), 0);
}

bool EditControl::InsertLimited(const std::wstring& text) {
  DWORD start = 0;
  DWORD end = 0;
  SendMessageW(Handle(), EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
  const int length = GetWindowTextLengthW(Handle());
  const int inserting = static_cast<int>(text.size());
  const int fits = InsertionThatFits(max_length_, length, static_cast<int>(end - start), inserting);
  if (fits == inserting) return false;
  if (fits > 0) {
    const std::wstring part = text.substr(0, static_cast<std::size_t>(fits));
    SendMessageW(Handle(), EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(part.c_str()));
  }
  return true;
}

bool EditControl::Input(const MSG& message) {
  if (max_length_ <= 0 || message.hwnd != Handle()) return false;
  if (message.message == WM_KEYDOWN) {
    const bool paste = message.wParam == VK_INSERT && GetKeyState(VK_SHIFT) < 0 && GetKeyState(VK_CONTROL) >= 0;
    return paste && InsertLimited(ClipboardText(Handle()));
  }
  const auto code = static_cast<wchar_t>(message.wParam);
  if (code == 0x16) return InsertLimited(ClipboardText(Handle()));  // Ctrl+V
  if (code < 0x20 || code == 0x7F) return false;                    // Backspace, Ctrl+X, ...: no insertion
  return InsertLimited(std::wstring(1, code));
}

void EditControl::EnteredByTab() { SendMessageW(Handle(), EM_SETSEL, 0, -1); }

void EditControl::Command(HWND /*from*/, WORD code) {
  if (code == EN_CHANGE && on_change) on_change();
}

HBRUSH EditControl::Colors(HDC dc, UINT message) {
  // A disabled box asks as a static and shows the button face.
  const COLORREF back = message == WM_CTLCOLORSTATIC ? background_ : GetSysColor(COLOR_WINDOW);
  SetTextColor(dc, Font().color);
  SetBkColor(dc, back);
  return BrushFor(back);
}

}  // namespace
}  // namespace win32

TEdit::TEdit(TForm* form) : TControl(form) {
  auto box = std::make_unique<win32::EditControl>();
  box->on_change = [this] {
    FitNativeLimit();
    Dispatch(OnChange, this);
  };
  impl_ = win32::MakeImpl(form, std::move(box));
}

sys::AnsiString TEdit::Text() const {
  return win32::ToAnsiCodePage(win32::NativeOf<win32::EditControl>(*this).Text());
}

void TEdit::SetText(const sys::AnsiString& text) {
  auto& box = win32::NativeOf<win32::EditControl>(*this);
  // Setting the text is not limited (WM_SETTEXT is not); its change refits
  // the native limit.
  box.SetText(win32::FromAnsiCodePage(text));
}

void TEdit::FitNativeLimit() {
  auto& box = win32::NativeOf<win32::EditControl>(*this);
  const int length = box.TextLength();
  // EM_LIMITTEXT moves neither the caret nor the selection.
  box.SetLimits(max_length_, NativeEditLimit(max_length_, length, win32::kWin32NoLimit));
}

}  // namespace quorvel::forms
