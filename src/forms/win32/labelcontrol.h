#pragma once
// A text label of fixed size: one line, or wrapped at word boundaries. It
// takes no focus and lets clicks through to what lies beneath.

#include "forms/win32/nativecontrol.h"

#include <string>

namespace quorvel::forms::win32 {

class LabelControl final : public NativeControl {
public:
  explicit LabelControl(HWND parent);

  std::wstring Caption() const { return caption_; }
  void SetCaption(const std::wstring& caption);
  bool WordWrap() const { return word_wrap_; }
  void SetWordWrap(bool wrap);

private:
  std::wstring caption_;
  bool word_wrap_ = false;
};

}  // namespace quorvel::forms::win32
