#include "forms/tradiogroup.h"

#include "forms/win32/impl.h"
#include "forms/win32/native.h"
#include "forms/win32/radiogroupcontrol.h"
#include "forms/win32/wintext.h"

namespace quorvel::forms {

namespace win32 {

HWND ItemHandle(const TRadioGroup* group, int index) {
  return group != nullptr ? NativeOf<RadioGroupControl>(*group).ItemHandle(index) : nullptr;
}

}  // namespace win32

TRadioGroup::TRadioGroup(TForm* form) : TControl(form) {
  auto group = std::make_unique<win32::RadioGroupControl>(win32::FormHandle(form));
  group->on_click = [this] { Dispatch(OnClick, this); };
  impl_ = win32::MakeImpl(form, std::move(group));
}

std::string TRadioGroup::Caption() const {
  return win32::Narrow(win32::NativeOf<win32::RadioGroupControl>(*this).Caption());
}

void TRadioGroup::SetCaption(const std::string& caption) {
  win32::NativeOf<win32::RadioGroupControl>(*this).SetCaption(win32::Widen(caption));
}

void TRadioGroup::SetItems(const std::vector<std::string>& items) {
  std::vector<std::wstring> wide;
  wide.reserve(items.size());
  for (const std::string& item : items) wide.push_back(win32::Widen(item));
  win32::NativeOf<win32::RadioGroupControl>(*this).SetItems(wide);
}

int TRadioGroup::ItemCount() const { return win32::NativeOf<win32::RadioGroupControl>(*this).ItemCount(); }

int TRadioGroup::ItemIndex() const { return win32::NativeOf<win32::RadioGroupControl>(*this).ItemIndex(); }

void TRadioGroup::SetItemIndex(int index) { win32::NativeOf<win32::RadioGroupControl>(*this).SetItemIndex(index); }

int TRadioGroup::FocusedItem() const { return win32::NativeOf<win32::RadioGroupControl>(*this).FocusedItem(); }

}  // namespace quorvel::forms
