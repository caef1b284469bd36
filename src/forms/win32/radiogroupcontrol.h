#pragma once
// A radio group: a frame window of our own holding the native group box
// (its caption in the top line) and one column of native radio items, laid
// out as the classic radio group lays them out: the height below the
// caption shared evenly, items 8 px in from the left.
//
// The group is one tab stop: Tab brings the focus to the chosen item (the
// first while none is chosen). The arrow keys move the choice and the focus
// within the group and wrap at its ends. ItemIndex is -1 or the chosen
// item; on_click runs after a click or an arrow key changed it, not after
// SetItemIndex.

#include "forms/win32/nativecontrol.h"
#include "forms/win32/window.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace quorvel::forms::win32 {

class RadioGroupControl final : public NativeControl {
public:
  explicit RadioGroupControl(HWND parent);
  ~RadioGroupControl() override;

  std::wstring Caption() const { return caption_; }
  void SetCaption(const std::wstring& caption);
  void SetItems(const std::vector<std::wstring>& items);
  int ItemCount() const { return static_cast<int>(items_.size()); }
  int ItemIndex() const { return index_; }
  void SetItemIndex(int index);
  // The radio item's window (for tests and focus); nullptr out of range.
  HWND ItemHandle(int index) const;

  std::function<void()> on_click;

  void SetFont(const FontSpec& font) override;
  void SetEnabled(bool enabled) override;
  bool TakesFocus() const override { return !items_.empty(); }
  HWND FocusTarget() const override;
  bool Arrow(HWND focused, TArrowKey key) override;
  // The item that has the focus, -1 when none has.
  int FocusedItem() const;
  void Command(HWND from, WORD code) override;

protected:
  void Resized() override;

private:
  class Frame;

  void Choose(int index, bool notify);
  void Arrange();
  int IndexOf(HWND item) const;

  std::unique_ptr<Frame> frame_;
  HWND box_ = nullptr;
  std::vector<HWND> items_;
  std::wstring caption_;
  int index_ = -1;
};

}  // namespace quorvel::forms::win32
