#include "forms/tradiogroup.h"

#include "forms/radiolayout.h"
#include "forms/win32/gdicache.h"
#include "forms/win32/impl.h"
#include "forms/win32/native.h"
#include "forms/win32/window.h"
#include "forms/win32/wintext.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace quorvel::forms {
namespace win32 {
namespace {

// A radio group: a frame window of our own holding the native group box
// (its caption in the top line) and one column of native radio items, laid
// out as the classic radio group lays them out (radiolayout.h).
//
// The group is one tab stop: Tab brings the focus to the chosen item (the
// first while none is chosen). The arrow keys move the choice and the focus
// within the group and wrap at its ends. ItemIndex is -1 or the chosen
// item; on_click runs after a click or an arrow key changed it, not after
// SetItemIndex.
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

// The window that holds the box and the items and hands their
// notifications and color requests to the group.
class RadioGroupControl::Frame final : public Window {
public:
  explicit Frame(HWND parent) {
    Create({.name = L"QuorvelRadioGroup"}, WS_EX_CONTROLPARENT, WS_CHILD | WS_CLIPSIBLINGS | WS_VISIBLE,
           L"", parent, 0, 0, 0, 0);
  }

protected:
  LRESULT HandleMessage(UINT message, WPARAM wparam, LPARAM lparam) override {
    LRESULT result = 0;
    if (RouteChildMessage(message, wparam, lparam, result)) return result;
    if (message == WM_ERASEBKGND) {
      RECT area;
      GetClientRect(Handle(), &area);
      const NativeControl* group = NativeControl::From(Handle());
      const COLORREF back = group != nullptr ? group->Background() : GetSysColor(COLOR_BTNFACE);
      FillRect(reinterpret_cast<HDC>(wparam), &area, BrushFor(back));
      return 1;
    }
    return Default(message, wparam, lparam);
  }
};

RadioGroupControl::RadioGroupControl(HWND parent) {
  frame_ = std::make_unique<Frame>(parent);
  HWND frame = frame_->Handle();
  AttachMain(frame);
  box_ = CreateChild(frame, L"BUTTON", BS_GROUPBOX | WS_VISIBLE, 0);
}

RadioGroupControl::~RadioGroupControl() {
  DetachMain();
  frame_.reset();
}

void RadioGroupControl::SetCaption(const std::wstring& caption) {
  caption_ = caption;
  SetWindowTextW(box_, caption.c_str());
}

void RadioGroupControl::SetItems(const std::vector<std::wstring>& items) {
  for (HWND item : items_) DestroyWindow(item);
  items_.clear();
  index_ = -1;
  for (std::size_t i = 0; i < items.size(); ++i) {
    HWND item = CreateChild(Handle(), L"BUTTON", BS_RADIOBUTTON | WS_VISIBLE, 0, items[i].c_str(),
                            static_cast<int>(i) + 1);
    // Above the box, so the box never paints over an item.
    SetWindowPos(item, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    if (!IsWindowEnabled(Handle())) EnableWindow(item, FALSE);
    items_.push_back(item);
  }
  Arrange();
  Choose(-1, false);
}

void RadioGroupControl::SetItemIndex(int index) { Choose(index, false); }

HWND RadioGroupControl::ItemHandle(int index) const {
  if (index < 0 || index >= ItemCount()) return nullptr;
  return items_[static_cast<std::size_t>(index)];
}

void RadioGroupControl::Choose(int index, bool notify) {
  if (index < -1 || index >= ItemCount()) index = -1;
  const bool changed = index != index_;
  index_ = index;
  for (int i = 0; i < ItemCount(); ++i) {
    HWND item = items_[static_cast<std::size_t>(i)];
    SendMessageW(item, BM_SETCHECK, i == index_ ? BST_CHECKED : BST_UNCHECKED, 0);
    // One tab stop: the chosen item, or the first while none is.
    const bool stop = index_ >= 0 ? i == index_ : i == 0;
    LONG_PTR style = GetWindowLongPtrW(item, GWL_STYLE);
    style = stop ? (style | WS_TABSTOP) : (style & ~static_cast<LONG_PTR>(WS_TABSTOP));
    SetWindowLongPtrW(item, GWL_STYLE, style);
  }
  if (changed && notify && on_click) on_click();
}

HWND RadioGroupControl::FocusTarget() const {
  if (items_.empty()) return Handle();
  return items_[static_cast<std::size_t>(std::max(index_, 0))];
}

int RadioGroupControl::IndexOf(HWND item) const {
  const auto found = std::find(items_.begin(), items_.end(), item);
  return found == items_.end() ? -1 : static_cast<int>(found - items_.begin());
}

bool RadioGroupControl::Arrow(HWND focused, TArrowKey key) {
  const int next = RadioArrowTarget(IndexOf(focused), ItemCount(), key);
  if (next < 0) return false;
  // Chosen first, so the item takes the focus already checked (an unchecked
  // radio item reports a click when it gets the focus).
  Choose(next, true);
  SetFocus(items_[static_cast<std::size_t>(next)]);
  return true;
}

int RadioGroupControl::FocusedItem() const { return IndexOf(GetFocus()); }

void RadioGroupControl::Command(HWND from, WORD code) {
  if (code != BN_CLICKED) return;
  const int at = IndexOf(from);
  if (at >= 0) Choose(at, true);
}

void RadioGroupControl::SetFont(const FontSpec& font) {
  NativeControl::SetFont(font);
  const WPARAM handle = reinterpret_cast<WPARAM>(FontHandle());
  SendMessageW(box_, WM_SETFONT, handle, TRUE);
  for (HWND item : items_) SendMessageW(item, WM_SETFONT, handle, TRUE);
  Arrange();
}

void RadioGroupControl::SetEnabled(bool enabled) {
  NativeControl::SetEnabled(enabled);
  EnableWindow(box_, enabled ? TRUE : FALSE);
  for (HWND item : items_) EnableWindow(item, enabled ? TRUE : FALSE);
}

void RadioGroupControl::Resized() { Arrange(); }

void RadioGroupControl::Arrange() {
  RECT area;
  GetClientRect(Handle(), &area);
  const TSize size{area.right - area.left, area.bottom - area.top};
  SetWindowPos(box_, nullptr, 0, 0, size.width, size.height, SWP_NOZORDER | SWP_NOACTIVATE);
  if (items_.empty()) return;
  TEXTMETRICW metrics{};
  HDC dc = GetDC(Handle());
  HGDIOBJ old = SelectObject(dc, FontHandle());
  GetTextMetricsW(dc, &metrics);
  SelectObject(dc, old);
  ReleaseDC(Handle(), dc);
  const int count = ItemCount();
  for (int i = 0; i < count; ++i) {
    const TRect at = RadioItemBounds(size, static_cast<int>(metrics.tmHeight), count, i, ScreenDpi());
    SetWindowPos(items_[static_cast<std::size_t>(i)], nullptr, at.left, at.top, at.width, at.height,
                 SWP_NOZORDER | SWP_NOACTIVATE);
  }
}

}  // namespace

HWND ItemHandle(const TRadioGroup* group, int index) {
  return group != nullptr ? NativeOf<RadioGroupControl>(*group).ItemHandle(index) : nullptr;
}

}  // namespace win32

TRadioGroup::TRadioGroup(TForm* form) : TControl(form) {
  auto group = std::make_unique<win32::RadioGroupControl>(win32::FormHandle(form));
  group->on_click = [this] { Dispatch(OnClick, this); };
  impl_ = win32::MakeImpl(form, std::move(group));
}

std::string TRadioGroup::Caption() const {
  return win32::Narrow(win32::NativeOf<win32::RadioGroupControl>(*this).Caption());
}

void TRadioGroup::SetCaption(const std::string& caption) {
  win32::NativeOf<win32::RadioGroupControl>(*this).SetCaption(win32::Widen(caption));
}

void TRadioGroup::SetItems(const std::vector<std::string>& items) {
  std::vector<std::wstring> wide;
  wide.reserve(items.size());
  for (const std::string& item : items) wide.push_back(win32::Widen(item));
  win32::NativeOf<win32::RadioGroupControl>(*this).SetItems(wide);
}

int TRadioGroup::ItemCount() const { return win32::NativeOf<win32::RadioGroupControl>(*this).ItemCount(); }

int TRadioGroup::ItemIndex() const { return win32::NativeOf<win32::RadioGroupControl>(*this).ItemIndex(); }

void TRadioGroup::SetItemIndex(int index) { win32::NativeOf<win32::RadioGroupControl>(*this).SetItemIndex(index); }

int TRadioGroup::FocusedItem() const { return win32::NativeOf<win32::RadioGroupControl>(*this).FocusedItem(); }

}  // namespace quorvel::forms
