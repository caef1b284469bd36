/*
 * Holds a control's state in the object and brings it to a window that may not exist yet. Setters
 * store first and touch the window only when there is one, so calls before Realize() take effect
 * at creation. The link back from window to object is written by Adopt() and read by From(), on
 * which the routing of the parent's messages rests. Fonts and brushes come from the shared cache,
 * so they are not deleted here.
 */
#include "forms/win32/nativecontrol.h"

#include "forms/win32/formwindow.h"
#include "forms/win32/gdicache.h"
#include "forms/win32/window.h"
#include "forms/win32/wintext.h"
#include "sys/exception.h"

namespace quorvel::forms::win32 {
NativeControl::~NativeControl() {
  // The parent may have destroyed its children already, so the handle is checked first.
  if (hwnd_ != nullptr && IsWindow(hwnd_)) {
    // Destroying a window sends messages, and by now the derived part of the object is gone; with
    // the link cut, From() no longer leads them here.
    SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
    DestroyWindow(hwnd_);
  }
}

NativeControl* NativeControl::From(HWND hwnd) {
  if (hwnd == nullptr) return nullptr;
  return reinterpret_cast<NativeControl*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
}

HWND NativeControl::NeedHandle() {
  if (hwnd_ == nullptr && host_ != nullptr) host_->NeedHandle();
  return hwnd_;
}

void NativeControl::Realize(HWND parent) {
  if (hwnd_ != nullptr) return;
  CreateWindows(parent);
  // Names and roles given before there was a window were only stored; they reach it now.
  if (hwnd_ != nullptr) ApplyAnnotations(/*text=*/true, /*role=*/true);
}

RECT NativeControl::DeviceBounds() const {
  const int left = Scale(left_);
  const int top = Scale(top_);
  // Width and height are scaled on their own, as in SetBounds(), not taken from scaled edges. At
  // 120 dpi a left of 10 and a width of 75 give 13 + 94 = 107, while the edge 85 would scale to
  // 106.
  return {left, top, left + Scale(width_), top + Scale(height_)};
}

DWORD NativeControl::StateStyle() const {
  return (visible_ ? WS_VISIBLE : 0) | (enabled_ ? 0 : WS_DISABLED);
}

HWND NativeControl::CreateMain(HWND parent, const wchar_t* cls, DWORD style, DWORD ex_style, const wchar_t* text) {
  HWND made = CreateChild(parent, cls, style | StateStyle(), ex_style, text, DeviceBounds());
  // CreateChild() throws before this assignment, so after a failure the control still counts as
  // having no window.
  hwnd_ = made;
  return made;
}

HWND NativeControl::CreateChild(HWND parent, const wchar_t* cls, DWORD style, DWORD ex_style, const wchar_t* text,
                                const RECT& at, int id) {
  HWND made = CreateWindowExW(ex_style, cls, text, style | WS_CHILD | WS_CLIPSIBLINGS, at.left, at.top,
                              at.right - at.left, at.bottom - at.top, parent,
                              reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), Instance(), nullptr);
  if (made == nullptr) throw sys::Exception("Cannot create a control of class " + Narrow(cls));
  // Messages sent during CreateWindowExW find no control yet, and RouteChildMessage() returns
  // false for them.
  Adopt(made);
  SendMessageW(made, WM_SETFONT, reinterpret_cast<WPARAM>(FontHandle()), FALSE);
  return made;
}

void NativeControl::SetAccessibleText(const std::wstring& name, const std::wstring& description) {
  accessible_name_ = name;
  accessible_description_ = description;
  has_text_ = true;
  if (hwnd_ != nullptr) ApplyAnnotations(/*text=*/true, /*role=*/false);
}

void NativeControl::SetAccessibleRole(AccessibleRole role) {
  role_ = role;
  has_role_ = true;
  if (hwnd_ != nullptr) ApplyAnnotations(/*text=*/false, /*role=*/true);
}

void NativeControl::ApplyAnnotations(bool text, bool role) {
  AccessibilityAnnotations* annotations = Annotations();
  // Without the service nothing is marked as annotated, but the stored text and role remain.
  if (annotations == nullptr) return;
  // On the control's own window (a radio group's frame, not the item that
  // has the focus). A naming label is a static beside the control in
  // z-order only by the order of creation, so the name goes on explicitly.
  if (text && has_text_) {
    annotations->SetText(hwnd_, accessible_name_, accessible_description_);
    annotated_ = true;
  }
  if (role && has_role_) {
    annotations->SetRole(hwnd_, role_);
    annotated_ = true;
  }
}

void NativeControl::ClearAnnotations() {
  // A control that was not annotated, or has no window, does not trouble the service.
  if (!annotated_ || hwnd_ == nullptr) return;
  if (AccessibilityAnnotations* annotations = Annotations()) annotations->Clear(hwnd_);
  annotated_ = false;
}

void NativeControl::Adopt(HWND hwnd) { SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this)); }

void NativeControl::AttachMain(HWND hwnd) {
  hwnd_ = hwnd;
  Adopt(hwnd);
}

void NativeControl::DetachMain() {
  // Only unlinks: with hwnd_ empty afterwards, the destructor leaves the window to the frame that
  // owns it.
  if (hwnd_ != nullptr) SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
  hwnd_ = nullptr;
}

void NativeControl::SetBackground(COLORREF color) {
  background_ = color;
  // A window not on screen paints anew when it shows.
  if (hwnd_ != nullptr && IsWindowVisible(hwnd_)) InvalidateRect(hwnd_, nullptr, TRUE);
}

bool NativeControl::ContainsWindow(HWND hwnd) const {
  // IsChild looks at any depth, so a native control inside a frame counts too.
  return hwnd != nullptr && (hwnd == hwnd_ || IsChild(hwnd_, hwnd));
}

void NativeControl::SetBounds(int left, int top, int width, int height) {
  left_ = left;
  top_ = top;
  width_ = width;
  height_ = height;
  if (hwnd_ == nullptr) return;
  SetWindowPos(hwnd_, nullptr, Scale(left), Scale(top), Scale(width), Scale(height),
               SWP_NOZORDER | SWP_NOACTIVATE);
  // Lets a kind with inner windows lay them out again. It is not reached without a window, so
  // CreateWindows() has to place them from the state itself.
  Resized();
}

HFONT NativeControl::FontHandle() const { return FontFor(font_.face, font_.height_px, font_.bold); }

void NativeControl::SetFont(const FontSpec& font) {
  font_ = font;
  if (hwnd_ == nullptr) return;
  SendMessageW(hwnd_, WM_SETFONT, reinterpret_cast<WPARAM>(FontHandle()), IsWindowVisible(hwnd_));
  // The size is the same, but an inner layout may depend on the font.
  Resized();
}

void NativeControl::SetEnabled(bool enabled) {
  enabled_ = enabled;
  if (hwnd_ != nullptr) EnableWindow(hwnd_, enabled ? TRUE : FALSE);
}

void NativeControl::SetVisible(bool visible) {
  visible_ = visible;
  // SW_SHOWNA shows the window without activating it.
  if (hwnd_ != nullptr) ShowWindow(hwnd_, visible ? SW_SHOWNA : SW_HIDE);
}

HBRUSH NativeControl::Colors(HDC dc, UINT /*message*/) {
  SetTextColor(dc, font_.color);
  // Has to match the brush, or the text would stand on patches of another color.
  SetBkColor(dc, background_);
  return BrushFor(background_);
}

bool RouteChildMessage(UINT message, WPARAM wparam, LPARAM lparam, LRESULT& result) {
  switch (message) {
    case WM_COMMAND: {
      // Menu and accelerator commands have no window here, so From() gives nullptr and the parent
      // can treat them as its own.
      HWND from = reinterpret_cast<HWND>(lparam);
      NativeControl* control = NativeControl::From(from);
      if (control == nullptr) return false;
      control->Command(from, HIWORD(wparam));
      result = 0;
      return true;
    }
    case WM_NOTIFY: {
      const auto* header = reinterpret_cast<const NMHDR*>(lparam);
      NativeControl* control = header != nullptr ? NativeControl::From(header->hwndFrom) : nullptr;
      // Unlike a command, a notification counts as handled only if the control says so, and the
      // result is then the control's to set.
      return control != nullptr && control->Notify(*header, result);
    }
    // Read-only and disabled edit boxes also ask with this message, not with WM_CTLCOLOREDIT.
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORBTN: {
      NativeControl* control = NativeControl::From(reinterpret_cast<HWND>(lparam));
      if (control == nullptr) return false;
      result = reinterpret_cast<LRESULT>(control->Colors(reinterpret_cast<HDC>(wparam), message));
      return true;
    }
    default:
      return false;
  }
}

}  // namespace quorvel::forms::win32
