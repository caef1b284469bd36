/*
 * Wraps a native push button, whose notifications reach Command, so that a mouse click, Space and
 * Enter all end in Click.
 */
#include "forms/win32/buttoncontrol.h"

namespace quorvel::forms::win32 {

ButtonControl::ButtonControl(HWND parent) {
  // BS_NOTIFY makes the button send BN_SETFOCUS and BN_KILLFOCUS, on which Command switches the
  // heavy border; BN_CLICKED would come without it.
  CreateChild(parent, L"BUTTON", BS_PUSHBUTTON | BS_NOTIFY | WS_TABSTOP | WS_VISIBLE, 0);
}

void ButtonControl::SetCaption(const std::wstring& caption) {
  caption_ = caption;
  SetWindowTextW(Handle(), caption.c_str());
}

void ButtonControl::Click() {
  if (on_click) on_click();
}

bool ButtonControl::PressOnEnter() {
  Click();
  return true;
}

void ButtonControl::Command(HWND /*from*/, WORD code) {
  switch (code) {
    case BN_CLICKED:
      Click();
      return;
    case BN_SETFOCUS:
      SendMessageW(Handle(), BM_SETSTYLE, BS_DEFPUSHBUTTON | BS_NOTIFY, TRUE);
      return;
    case BN_KILLFOCUS:
      SendMessageW(Handle(), BM_SETSTYLE, BS_PUSHBUTTON | BS_NOTIFY, TRUE);
      return;
    default:
      return;
  }
}

}  // namespace quorvel::forms::win32
