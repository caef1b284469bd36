#include "forms/tbutton.h"

#include "forms/win32/impl.h"
#include "forms/win32/wintext.h"

#include <functional>
#include <string>

namespace quorvel::forms {
namespace win32 {
namespace {

// A push button. It is never a default button: Enter presses it only while
// it has the focus, and while it has the focus it is drawn with the heavy
// border that tells so (the classic library's habit). A click, Space or
// Enter while focused run on_click.
class ButtonControl final : public NativeControl {
public:
  ButtonControl() = default;

  std::wstring Caption() const { return caption_; }
  void SetCaption(const std::wstring& caption);
  // Runs on_click, as a click does.
  void Click();

  std::function<void()> on_click;

  bool TakesFocus() const override { return true; }
  bool PressOnEnter() override;
  void Command(HWND from, WORD code) override;

protected:
  void CreateWindows(HWND parent) override;

private:
  std::wstring caption_;
};

void ButtonControl::CreateWindows(HWND parent) {
  CreateMain(parent, L"BUTTON", BS_PUSHBUTTON | BS_NOTIFY | WS_TABSTOP, 0, caption_.c_str());
}

void ButtonControl::SetCaption(const std::wstring& caption) {
  caption_ = caption;
  if (Created()) SetWindowTextW(Handle(), caption.c_str());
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
    // With BS_NOTIFY (for the focus notifications) the second click of a
    // quick pair comes as this alone, with no BN_CLICKED after it; it is
    // a press all the same (a technician clicking Send twice sends twice).
    case BN_DOUBLECLICKED:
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

}  // namespace
}  // namespace win32

TButton::TButton(TForm* form) : TControl(form) {
  auto button = std::make_unique<win32::ButtonControl>();
  button->on_click = [this] { Dispatch(OnClick, this); };
  impl_ = win32::MakeImpl(form, std::move(button));
}

std::string TButton::Caption() const { return win32::Narrow(win32::NativeOf<win32::ButtonControl>(*this).Caption()); }

void TButton::SetCaption(const std::string& caption) {
  win32::NativeOf<win32::ButtonControl>(*this).SetCaption(win32::Widen(caption));
}

void TButton::Click() { win32::NativeOf<win32::ButtonControl>(*this).Click(); }

}  // namespace quorvel::forms
