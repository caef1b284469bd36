#pragma once
// A one-line edit box with the sunken 3-D border. MaxLength is the native
// limit (EM_LIMITTEXT), which has the semantics the form layer asks for: it
// refuses typing beyond it, cuts a paste to what fits and never shortens
// text already in the box; 0 means no limit. on_change runs after every
// change of the text, typed or set (EN_CHANGE). Setting the text leaves the
// caret after it.

#include "forms/win32/nativecontrol.h"

#include <functional>
#include <string>

namespace quorvel::forms::win32 {

class EditControl final : public NativeControl {
public:
  explicit EditControl(HWND parent);

  std::wstring Text() const;
  void SetText(const std::wstring& text);
  int MaxLength() const { return max_length_; }
  void SetMaxLength(int max_length);

  std::function<void()> on_change;

  bool TakesFocus() const override { return true; }
  void EnteredByTab() override;
  void Command(HWND from, WORD code) override;
  HBRUSH Colors(HDC dc, UINT message) override;

private:
  int max_length_ = 0;
};

// The whole text of a window.
std::wstring WindowText(HWND hwnd);

}  // namespace quorvel::forms::win32
