/*
 * Puts a check box on a form as two layers: the native control keeps the caption and the state,
 * and the form-side class converts strings and forwards calls to it. A user's click and a call
 * from the program both end in SetChecked, the one place that changes the state and runs on_click.
 * Before the window exists, checked_ and caption_ hold the values; CreateWindows then hands them
 * over.
 */
#include "forms/tcheckbox.h"

#include "forms/win32/impl.h"
#include "forms/win32/wintext.h"

#include <functional>
#include <string>

namespace quorvel::forms {
namespace win32 {
namespace {

// A check box with its caption. The box is toggled here, not by Windows, so
// that on_click runs after every change of Checked: by a click, Space or
// SetChecked.
class CheckBoxControl final : public NativeControl {
public:
  CheckBoxControl() = default;

  std::wstring Caption() const { return caption_; }
  void SetCaption(const std::wstring& caption);
  bool Checked() const;
  void SetChecked(bool checked);

  std::function<void()> on_click;

  bool TakesFocus() const override { return true; }
  void Command(HWND from, WORD code) override;

protected:
  void CreateWindows(HWND parent) override;

private:
  std::wstring caption_;
  bool checked_ = false;
};

void CheckBoxControl::CreateWindows(HWND parent) {
  HWND box = CreateMain(parent, L"BUTTON", BS_CHECKBOX | WS_TABSTOP, 0, caption_.c_str());
  // Sent directly, not through SetChecked, as carrying over a state set earlier is no change and
  // must not run on_click.
  if (checked_) SendMessageW(box, BM_SETCHECK, BST_CHECKED, 0);
}

void CheckBoxControl::SetCaption(const std::wstring& caption) {
  caption_ = caption;
  if (Created()) SetWindowTextW(Handle(), caption.c_str());
}

bool CheckBoxControl::Checked() const {
  if (!Created()) return checked_;
  return SendMessageW(Handle(), BM_GETCHECK, 0, 0) == BST_CHECKED;
}

void CheckBoxControl::SetChecked(bool checked) {
  // Setting the value it already has ends here, without on_click.
  if (checked == Checked()) return;
  checked_ = checked;
  if (Created()) SendMessageW(Handle(), BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
  if (on_click) on_click();
}

void CheckBoxControl::Command(HWND /*from*/, WORD code) {
  // BS_CHECKBOX leaves the mark as it was on a click, so Checked still gives the old state to
  // invert.
  if (code == BN_CLICKED) SetChecked(!Checked());
}

}  // namespace
}  // namespace win32

TCheckBox::TCheckBox(TForm* form) : TControl(form) {
  auto box = std::make_unique<win32::CheckBoxControl>();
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
