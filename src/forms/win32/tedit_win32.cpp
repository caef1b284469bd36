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

// A one-line edit box with the sunken 3-D border. MaxLength is the native
// limit (EM_LIMITTEXT), which has the semantics the form layer asks for: it
// refuses typing beyond it, cuts a paste to what fits and never shortens
// text already in the box; 0 means no limit. on_change runs after every
// change of the text, typed or set (EN_CHANGE). Setting the text leaves the
// caret after it.
class EditControl final : public NativeControl {
public:
  explicit EditControl(HWND parent);

  std::wstring Text() const;
  void SetText(const std::wstring& text);
  int MaxLength() const { return max_length_; }
  void SetMaxLength(int max_length);

  std::function<void()> on_change;

  bool TakesFocus() const override { return true; }
  void EnteredByTab() override;
  void Command(HWND from, WORD code) override;
  HBRUSH Colors(HDC dc, UINT message) override;

private:
  int max_length_ = 0;
};

EditControl::EditControl(HWND parent) {
  CreateChild(parent, L"EDIT", ES_LEFT | ES_AUTOHSCROLL | WS_TABSTOP | WS_VISIBLE, WS_EX_CLIENTEDGE);
  SendMessageW(Handle(), EM_LIMITTEXT, 0, 0);
}

std::wstring EditControl::Text() const { return WindowText(Handle()); }

void EditControl::SetText(const std::wstring& text) {
  SetWindowTextW(Handle(), text.c_str());
  // The caret after the text, where typing and a paste go on.
  const auto end = static_cast<WPARAM>(GetWindowTextLengthW(Handle()));
  SendMessageW(Handle(), EM_SETSEL, end, static_cast<LPARAM>(end));
}

void EditControl::SetMaxLength(int max_length) {
  max_length_ = std::max(max_length, 0);
  SendMessageW(Handle(), EM_LIMITTEXT, static_cast<WPARAM>(max_length_), 0);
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
  auto box = std::make_unique<win32::EditControl>(win32::FormHandle(form));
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
  const int length = GetWindowTextLengthW(box.Handle());
  // EM_LIMITTEXT moves neither the caret nor the selection.
  box.SetMaxLength(NativeEditLimit(max_length_, length, win32::kWin32NoLimit));
}

}  // namespace quorvel::forms
