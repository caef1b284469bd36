#include "forms/tbutton.h"

#include "forms/win32/buttoncontrol.h"
#include "forms/win32/impl.h"
#include "forms/win32/wintext.h"

namespace quorvel::forms {

TButton::TButton(TForm* form) : TControl(form) {
  auto button = std::make_unique<win32::ButtonControl>(win32::FormHandle(form));
  button->on_click = [this] { Dispatch(OnClick, this); };
  impl_ = win32::MakeImpl(form, std::move(button));
}

std::string TButton::Caption() const { return win32::Narrow(win32::NativeOf<win32::ButtonControl>(*this).Caption()); }

void TButton::SetCaption(const std::string& caption) {
  win32::NativeOf<win32::ButtonControl>(*this).SetCaption(win32::Widen(caption));
}

void TButton::Click() { win32::NativeOf<win32::ButtonControl>(*this).Click(); }

}  // namespace quorvel::forms
