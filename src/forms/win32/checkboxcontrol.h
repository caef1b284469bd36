#pragma once
// A check box with its caption. The box is toggled here, not by Windows, so
// that on_click runs after every change of Checked: by a click, Space or
// SetChecked.

#include "forms/win32/nativecontrol.h"

#include <functional>
#include <string>

namespace quorvel::forms::win32 {

class CheckBoxControl final : public NativeControl {
public:
  explicit CheckBoxControl(HWND parent);

  std::wstring Caption() const { return caption_; }
  void SetCaption(const std::wstring& caption);
  bool Checked() const;
  void SetChecked(bool checked);

  std::function<void()> on_click;

  bool TakesFocus() const override { return true; }
  void Command(HWND from, WORD code) override;

private:
  std::wstring caption_;
};

}  // namespace quorvel::forms::win32
