#pragma once
// What every child control of a form has on Win32: its window (a native
// control class, or a frame of our own holding native ones), bounds given in
// 96-dpi pixels and scaled to the screen, a font and a text color, enabled
// and visible states, and its part in the form's keyboard handling.
//
// A control keeps its whole state in the object and has no window until its
// form makes its windows (FormWindow: at the form's first showing, or at the
// first call that needs a handle). Then Realize() makes them once, from the
// state, at their final place and size; a setter called later also goes to
// the window. Getters answer from the state, or from the window where the
// user can change it (an edit box's text).
//
// The parent routes a child's notifications (WM_COMMAND, WM_NOTIFY) and color requests
// (WM_CTLCOLOR*) to the control behind that child with RouteChildMessage().
// A control's windows (a radio group's items too) carry the control in their
// GWLP_USERDATA, the value Windows keeps for the program that made a window
// (the system's control classes leave it alone), so any of them leads back
// to it; a window of no control has 0 there.

#include <windows.h>

#include "forms/radioarrow.h"
#include "forms/win32/accessibility.h"

#include <functional>
#include <string>

namespace quorvel::forms::win32 {

class FormWindow;

struct FontSpec {
  std::wstring face = L"MS Sans Serif";
  int height_px = 11;  // character height, 96-dpi pixels
  bool bold = false;
  COLORREF color = RGB(0, 0, 0);
};

class NativeControl {
public:
  NativeControl(const NativeControl&) = delete;
  NativeControl& operator=(const NativeControl&) = delete;
  virtual ~NativeControl();

  // The control's main window; nullptr while it has none.
  HWND Handle() const { return hwnd_; }
  // Makes the form's windows (this control's among them) if they are not
  // made yet, and returns the control's main window.
  HWND NeedHandle();
  bool Created() const { return hwnd_ != nullptr; }
  // Called by the form window: the control's windows as children of
  // `parent`, from its state. Once.
  void Realize(HWND parent);
  void SetHost(FormWindow* host) { host_ = host; }
  // Lies beneath the form's other controls (a bevel) rather than above the
  // ones made before it.
  virtual bool BelowSiblings() const { return false; }
  // The control behind `hwnd` (any window a control marked as its own).
  static NativeControl* From(HWND hwnd);

  void SetBounds(int left, int top, int width, int height);
  int Left() const { return left_; }
  int Top() const { return top_; }
  int Width() const { return width_; }
  int Height() const { return height_; }

  virtual void SetFont(const FontSpec& font);
  const FontSpec& Font() const { return font_; }
  HFONT FontHandle() const;

  bool Enabled() const { return enabled_; }
  virtual void SetEnabled(bool enabled);
  // The control's own flag, true also while its form is hidden.
  bool Visible() const { return visible_; }
  void SetVisible(bool visible);

  // Keyboard: whether Tab stops here, the window that takes the focus, what
  // Enter and the arrows do. The defaults: no tab stop, nothing handled.
  // Mnemonic letters are the form layer's shared rule (forms/mnemonic.h).
  virtual bool TakesFocus() const { return false; }
  virtual HWND FocusTarget() const { return hwnd_; }
  virtual bool PressOnEnter() { return false; }
  virtual bool Arrow(HWND /*focused*/, TArrowKey /*key*/) { return false; }
  // Called when the focus arrives by Tab.
  virtual void EnteredByTab() {}
  // A key or character message for one of the control's windows, offered by
  // the form before it is dispatched: true when the control took it (it is
  // then dropped).
  virtual bool Input(const MSG& /*message*/) { return false; }
  bool ContainsWindow(HWND hwnd) const;

  // The color behind the control: its form's.
  COLORREF Background() const { return background_; }
  void SetBackground(COLORREF color);

  // A notification of one of the control's windows (BN_CLICKED, EN_CHANGE).
  virtual void Command(HWND /*from*/, WORD /*code*/) {}
  // A common control's WM_NOTIFY (TCN_SELCHANGE): true when handled, with
  // the result.
  virtual bool Notify(const NMHDR& /*header*/, LRESULT& /*result*/) { return false; }
  // WM_CTLCOLOR* for one of its windows: sets the colors, returns the brush.
  virtual HBRUSH Colors(HDC dc, UINT message);

  // What assistive technology is told of the main window: name and
  // description, a role. Kept until the window exists.
  void SetAccessibleText(const std::wstring& name, const std::wstring& description);
  void SetAccessibleRole(AccessibleRole role);
  // Takes the annotations off the windows, before they go (a control that
  // annotates further windows of its own takes those off too).
  virtual void ClearAnnotations();

protected:
  NativeControl() = default;
  // Makes the control's windows from its state (Realize's part per kind).
  virtual void CreateWindows(HWND parent) = 0;
  // The control's main window, a native class, at its bounds with its
  // visible and enabled states, marked as this control's. Raises
  // sys::Exception when Windows refuses.
  HWND CreateMain(HWND parent, const wchar_t* cls, DWORD style, DWORD ex_style, const wchar_t* text = L"");
  // A further window inside the control's own (a radio item), at `at` in
  // device pixels of the parent, marked as this control's.
  HWND CreateChild(HWND parent, const wchar_t* cls, DWORD style, DWORD ex_style, const wchar_t* text,
                   const RECT& at, int id = 0);
  // The bounds in device pixels, and the styles of the main window's state.
  RECT DeviceBounds() const;
  DWORD StateStyle() const;
  void Adopt(HWND hwnd);  // marks a further window as this control's
  // For a control whose main window is a frame of our own, which destroys
  // it: taken as the control's window, and let go before the frame goes.
  void AttachMain(HWND hwnd);
  void DetachMain();
  virtual void Resized() {}

  COLORREF background_ = GetSysColor(COLOR_BTNFACE);

private:
  // What was set of the annotations, to the main window.
  void ApplyAnnotations(bool text, bool role);

  HWND hwnd_ = nullptr;
  FormWindow* host_ = nullptr;
  FontSpec font_;
  int left_ = 0;
  int top_ = 0;
  int width_ = 0;
  int height_ = 0;
  bool visible_ = true;
  bool enabled_ = true;
  bool has_text_ = false;  // an accessible name and description were given
  bool has_role_ = false;
  std::wstring accessible_name_;
  std::wstring accessible_description_;
  AccessibleRole role_ = AccessibleRole::kStandard;
  bool annotated_ = false;
};

// For a parent window's procedure: WM_COMMAND and WM_NOTIFY from a
// control's window and WM_CTLCOLOR* go to the control. True when handled, with the result.
bool RouteChildMessage(UINT message, WPARAM wparam, LPARAM lparam, LRESULT& result);

}  // namespace quorvel::forms::win32
