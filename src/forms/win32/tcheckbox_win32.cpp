#include "forms/tcheckbox.h"

#include "forms/win32/checkboxcontrol.h"
#include "forms/win32/impl.h"
#include "forms/win32/wintext.h"

namespace quorvel::forms {

TCheckBox::TCheckBox(TForm* form) : TControl(form) {
  auto box = std::make_unique<win32::CheckBoxControl>(win32::FormHandle(form));
  box->on_click = [this] { Dispatch(OnClick, this); };
  impl_ = win32::MakeImpl(form, std::move(box));
}

std::string TCheckBox::Caption() const {
  return win32::Narrow(win32::NativeOf<win32::CheckBoxControl>(*this).Caption());
}

void TCheckBox::SetCaption(const std::string& caption) {
  win32::NativeOf<win32::CheckBoxControl>(*this).SetCaption(win32::Widen(caption));
}

bool TCheckBox::Checked() const { return win32::NativeOf<win32::CheckBoxControl>(*this).Checked(); }

void TCheckBox::SetChecked(bool checked) { win32::NativeOf<win32::CheckBoxControl>(*this).SetChecked(checked); }

void TCheckBox::Click() { SetChecked(!Checked()); }

}  // namespace quorvel::forms
