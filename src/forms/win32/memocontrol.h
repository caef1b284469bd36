#pragma once
// A read-only multi-line text box with the sunken border, word wrap at the
// right edge and no scroll bars. Its text can be selected and copied
// (Ctrl+C, the native edit's own), not changed; the caret moves and brings
// text below the lower edge into view. Tab leaves it (the form handles Tab
// before the box sees it). The lines are kept exactly, joined by CR LF.

#include "forms/win32/nativecontrol.h"

#include <string>
#include <vector>

namespace quorvel::forms::win32 {

class MemoControl final : public NativeControl {
public:
  explicit MemoControl(HWND parent);

  void SetLines(const std::vector<std::wstring>& lines);
  std::vector<std::wstring> Lines() const;

  bool TakesFocus() const override { return true; }
  HBRUSH Colors(HDC dc, UINT message) override;
};

}  // namespace quorvel::forms::win32
