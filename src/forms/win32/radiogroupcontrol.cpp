/*
 * Runs a group of native radio buttons inside one frame window. Clicks come in through Command,
 * arrow keys through Arrow and program changes through SetItemIndex; all three end in Choose,
 * which keeps index_, the check marks and the tab stop in step and runs on_click only when told to
 * notify. New items, a new font and a new size lead to Arrange, which places the box and the items
 * from the frame's client area and the font's height.
 */
#include "forms/win32/radiogroupcontrol.h"

#include "forms/win32/gdicache.h"

#include <algorithm>

namespace quorvel::forms::win32 {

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
      // With no group tied to the window, the system's button face stands in for the group's
      // color.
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
  // Detached while the Frame object still exists; only then is the frame let go.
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
  // A new list starts with nothing chosen, even if the old choice's text is in it again, and
  // on_click does not run for that.
  index_ = -1;
  for (std::size_t i = 0; i < items.size(); ++i) {
    HWND item = CreateChild(Handle(), L"BUTTON", BS_RADIOBUTTON | WS_VISIBLE, 0, items[i].c_str(),
                            static_cast<int>(i) + 1);
    // Above the box, so the box never paints over an item.
    SetWindowPos(item, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    // A new window starts enabled whatever its parent's state, so a group disabled earlier has to
    // pass that on here.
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
  // An index out of range clears the choice: with 3 items, both 3 and -2 become -1.
  if (index < -1 || index >= ItemCount()) index = -1;
  // Compared before index_ is overwritten, so a click on the item already chosen does not run
  // on_click.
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
  // Last, so that on_click finds index_, the check marks and the tab stop already updated.
  if (changed && notify && on_click) on_click();
}

HWND RadioGroupControl::FocusTarget() const {
  if (items_.empty()) return Handle();
  // With no choice index_ is -1, and max turns that into item 0, the same item that has the tab
  // stop.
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
  // A click reported from here on for this item finds index_ already equal to it, so Command does
  // not run on_click a second time.
  SetFocus(items_[static_cast<std::size_t>(next)]);
  return true;
}

int RadioGroupControl::FocusedItem() const { return IndexOf(GetFocus()); }

void RadioGroupControl::Command(HWND from, WORD code) {
  if (code != BN_CLICKED) return;
  const int at = IndexOf(from);
  // A BS_RADIOBUTTON item does not check itself; Choose does it. A window that is not an item
  // gives -1, which must stop here, as Choose(-1) would clear the choice.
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
  // Disabling the frame alone would block input but leave the items drawn as enabled.
  for (HWND item : items_) EnableWindow(item, enabled ? TRUE : FALSE);
}

void RadioGroupControl::Resized() { Arrange(); }

void RadioGroupControl::Arrange() {
  RECT area;
  GetClientRect(Handle(), &area);
  const int width = area.right - area.left;
  const int height = area.bottom - area.top;
  SetWindowPos(box_, nullptr, 0, 0, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
  // Also keeps the divisions by count below from dividing by zero.
  if (items_.empty()) return;
  TEXTMETRICW metrics{};
  HDC dc = GetDC(Handle());
  HGDIOBJ old = SelectObject(dc, FontHandle());
  GetTextMetricsW(dc, &metrics);
  SelectObject(dc, old);
  ReleaseDC(Handle(), dc);
  // The classic arrangement: below the caption's height, the rest shared
  // evenly, its remainder split above and below.
  const int count = ItemCount();
  // For a height of 105, a tmHeight of 13 and 4 items: usable is 87, item_height 21 and the
  // remainder 3, so top is 13 + 1 + 1 = 15 and the items start at 15, 36, 57 and 78. A frame too
  // low for this gives items of height 0, not a negative one.
  const int usable = std::max(height - static_cast<int>(metrics.tmHeight) - 5, 0);
  const int item_height = usable / count;
  const int top = static_cast<int>(metrics.tmHeight) + 1 + (usable % count) / 2;
  const int item_width = std::max(width - 10, 0);
  for (int i = 0; i < count; ++i) {
    SetWindowPos(items_[static_cast<std::size_t>(i)], nullptr, 8, top + i * item_height, item_width, item_height,
                 SWP_NOZORDER | SWP_NOACTIVATE);
  }
}

}  // namespace quorvel::forms::win32
