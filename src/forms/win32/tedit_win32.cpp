#include "forms/tedit.h"

#include "forms/editlimit.h"
#include "forms/win32/editcontrol.h"
#include "forms/win32/impl.h"
#include "forms/win32/wintext.h"

namespace quorvel::forms {
namespace {

constexpr int kWin32NoLimit = 0;  // EM_LIMITTEXT's "as much as the box holds"

}  // namespace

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
  box.SetMaxLength(NativeEditLimit(max_length_, length, kWin32NoLimit));
}

}  // namespace quorvel::forms
