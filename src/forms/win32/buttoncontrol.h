#pragma once
// A push button. It is never a default button: Enter presses it only while
// it has the focus, and while it has the focus it is drawn with the heavy
// border that tells so (the classic library's habit). A click, Space or
// Enter while focused run on_click.

#include "forms/win32/nativecontrol.h"

#include <functional>
#include <string>

namespace quorvel::forms::win32 {

class ButtonControl final : public NativeControl {
public:
  explicit ButtonControl(HWND parent);

  std::wstring Caption() const { return caption_; }
  void SetCaption(const std::wstring& caption);
  // Runs on_click, as a click does.
  void Click();

  std::function<void()> on_click;

  bool TakesFocus() const override { return true; }
  bool PressOnEnter() override;
  void Command(HWND from, WORD code) override;

private:
  std::wstring caption_;
};

}  // namespace quorvel::forms::win32
