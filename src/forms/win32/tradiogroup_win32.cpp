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
// SetItemIndex. Caption, items and choice are kept here; the windows are
// made from them, each item at its place.
class RadioGroupControl final : public NativeControl {
public:
  RadioGroupControl() = default;
  ~RadioGroupControl() override;

  std::wstring Caption() const { return caption_; }
  void SetCaption(const std::wstring& caption);
  void SetItems(const std::vector<std::wstring>& items);
  int ItemCount() const { return static_cast<int>(texts_.size()); }
  int ItemIndex() const { return index_; }
  void SetItemIndex(int index);
  // The radio item's window (for tests and focus); nullptr out of range.
  HWND ItemHandle(int index) const;

  std::function<void()> on_click;

  void SetFont(const FontSpec& font) override;
  void SetEnabled(bool enabled) override;
  bool TakesFocus() const override { return !texts_.empty(); }
  HWND FocusTarget() const override;
  bool Arrow(HWND focused, TArrowKey key) override;
  // The item that has the focus, -1 when none has.
  int FocusedItem() const;
  void Command(HWND from, WORD code) override;

protected:
  void Resized() override;
  void CreateWindows(HWND parent) override;

private:
  class Frame;

  void Choose(int index, bool notify);
  void MakeItems();
  // Where each item goes in a frame of `size` (device pixels).
  std::vector<TRect> ItemPlaces(TSize size) const;
  TSize FrameSize() const;
  void Arrange();
  int IndexOf(HWND item) const;

  std::unique_ptr<Frame> frame_;
  HWND box_ = nullptr;
  std::vector<std::wstring> texts_;
  std::vector<HWND> items_;  // made with the frame
  std::wstring caption_;
  int index_ = -1;
};

// The window that holds the box and the items and hands their
// notifications and color requests to the group.
class RadioGroupControl::Frame final : public Window {
public:
  Frame(HWND parent, const RECT& at, DWORD state) {
    Create({.name = L"QuorvelRadioGroup"}, WS_EX_CONTROLPARENT, WS_CHILD | WS_CLIPSIBLINGS | state, L"", parent,
           at.left, at.top, at.right - at.left, at.bottom - at.top);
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

void RadioGroupControl::CreateWindows(HWND parent) {
  frame_ = std::make_unique<Frame>(parent, DeviceBounds(), StateStyle());
  AttachMain(frame_->Handle());
  MakeItems();
  // A new window goes below its siblings: the box, made after the items,
  // never paints over one.
  const TSize size = FrameSize();
  const DWORD disabled = Enabled() ? 0 : WS_DISABLED;
  box_ = CreateChild(Handle(), L"BUTTON", BS_GROUPBOX | WS_VISIBLE | disabled, 0, caption_.c_str(),
                     RECT{0, 0, size.width, size.height});
}

TSize RadioGroupControl::FrameSize() const {
  const RECT at = DeviceBounds();
  return {at.right - at.left, at.bottom - at.top};
}

std::vector<TRect> RadioGroupControl::ItemPlaces(TSize size) const {
  std::vector<TRect> places;
  // A group not yet given its size has nothing to lay out; its bounds
  // arrange it.
  if (texts_.empty() || size.width <= 0 || size.height <= 0) {
    places.assign(texts_.size(), TRect{0, 0, 0, 0});
    return places;
  }
  TEXTMETRICW metrics{};
  HDC dc = GetDC(Handle());
  HGDIOBJ old = SelectObject(dc, FontHandle());
  GetTextMetricsW(dc, &metrics);
  SelectObject(dc, old);
  ReleaseDC(Handle(), dc);
  const int count = ItemCount();
  for (int i = 0; i < count; ++i) {
    places.push_back(RadioItemBounds(size, static_cast<int>(metrics.tmHeight), count, i, ScreenDpi()));
  }
  return places;
}

// The items' windows, in order, checked and with the one tab stop as the
// choice says.
void RadioGroupControl::MakeItems() {
  const std::vector<TRect> places = ItemPlaces(FrameSize());
  const DWORD disabled = Enabled() ? 0 : WS_DISABLED;
  for (int i = 0; i < ItemCount(); ++i) {
    const TRect& at = places[static_cast<std::size_t>(i)];
    const bool stop = index_ >= 0 ? i == index_ : i == 0;
    HWND item = CreateChild(Handle(), L"BUTTON", BS_RADIOBUTTON | WS_VISIBLE | disabled | (stop ? WS_TABSTOP : 0), 0,
                            texts_[static_cast<std::size_t>(i)].c_str(),
                            RECT{at.left, at.top, at.left + at.width, at.top + at.height}, i + 1);
    if (i == index_) SendMessageW(item, BM_SETCHECK, BST_CHECKED, 0);
    items_.push_back(item);
  }
}

RadioGroupControl::~RadioGroupControl() {
  DetachMain();
  frame_.reset();
}

void RadioGroupControl::SetCaption(const std::wstring& caption) {
  caption_ = caption;
  if (box_ != nullptr) SetWindowTextW(box_, caption.c_str());
}

void RadioGroupControl::SetItems(const std::vector<std::wstring>& items) {
  for (HWND item : items_) DestroyWindow(item);
  items_.clear();
  texts_ = items;
  index_ = -1;
  if (!Created()) return;
  MakeItems();
  // New windows go below their siblings: the box goes below the items
  // once, so it never paints over one.
  if (!items_.empty()) SetWindowPos(box_, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

void RadioGroupControl::SetItemIndex(int index) { Choose(index, false); }

HWND RadioGroupControl::ItemHandle(int index) const {
  if (index < 0 || index >= static_cast<int>(items_.size())) return nullptr;
  return items_[static_cast<std::size_t>(index)];
}

void RadioGroupControl::Choose(int index, bool notify) {
  if (index < -1 || index >= ItemCount()) index = -1;
  const bool changed = index != index_;
  index_ = index;
  for (int i = 0; i < static_cast<int>(items_.size()); ++i) {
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
  if (!Created()) return;
  const WPARAM handle = reinterpret_cast<WPARAM>(FontHandle());
  SendMessageW(box_, WM_SETFONT, handle, TRUE);
  for (HWND item : items_) SendMessageW(item, WM_SETFONT, handle, TRUE);
  Arrange();
}

void RadioGroupControl::SetEnabled(bool enabled) {
  NativeControl::SetEnabled(enabled);
  if (!Created()) return;
  EnableWindow(box_, enabled ? TRUE : FALSE);
  for (HWND item : items_) EnableWindow(item, enabled ? TRUE : FALSE);
}

void RadioGroupControl::Resized() { Arrange(); }

void RadioGroupControl::Arrange() {
  if (!Created()) return;
  RECT area;
  GetClientRect(Handle(), &area);
  const TSize size{area.right - area.left, area.bottom - area.top};
  if (size.width <= 0 || size.height <= 0) return;
  SetWindowPos(box_, nullptr, 0, 0, size.width, size.height, SWP_NOZORDER | SWP_NOACTIVATE);
  const std::vector<TRect> places = ItemPlaces(size);
  for (std::size_t i = 0; i < items_.size(); ++i) {
    const TRect& at = places[i];
    SetWindowPos(items_[i], nullptr, at.left, at.top, at.width, at.height, SWP_NOZORDER | SWP_NOACTIVATE);
  }
}

}  // namespace

HWND ItemHandle(const TRadioGroup* group, int index) {
  if (group == nullptr) return nullptr;
  auto& native = NativeOf<RadioGroupControl>(*group);
  native.NeedHandle();
  return native.ItemHandle(index);
}

}  // namespace win32

TRadioGroup::TRadioGroup(TForm* form) : TControl(form) {
  auto group = std::make_unique<win32::RadioGroupControl>();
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
