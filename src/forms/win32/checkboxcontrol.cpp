/*
 * Wraps a native check box; a click and a call from the program share the path through SetChecked.
 */
#include "forms/win32/checkboxcontrol.h"

namespace quorvel::forms::win32 {

CheckBoxControl::CheckBoxControl(HWND parent) {
  CreateChild(parent, L"BUTTON", BS_CHECKBOX | WS_TABSTOP | WS_VISIBLE, 0);
}

void CheckBoxControl::SetCaption(const std::wstring& caption) {
  caption_ = caption;
  SetWindowTextW(Handle(), caption.c_str());
}

bool CheckBoxControl::Checked() const {
  return SendMessageW(Handle(), BM_GETCHECK, 0, 0) == BST_CHECKED;
}

void CheckBoxControl::SetChecked(bool checked) {
  if (checked == Checked()) return;
  SendMessageW(Handle(), BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
  if (on_click) on_click();
}

void CheckBoxControl::Command(HWND /*from*/, WORD code) {
  // A click leaves a BS_CHECKBOX box as it was, so Checked() still gives the old state here.
  if (code == BN_CLICKED) SetChecked(!Checked());
}

}  // namespace quorvel::forms::win32
