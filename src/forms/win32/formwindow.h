#pragma once
// The window of a form: a top-level window of our own class whose client
// area (below the menu bar) holds the native controls.
//
// - Border: sizeable (caption, system menu, minimize, maximize, thick
//   frame), fixed dialog (caption and close box only, modal frame) or none.
// - Sizes are 96-dpi pixels scaled to the screen. SetClientSize gives the
//   client area and SetOuterSize the whole window; AdjustWindowRectEx turns
//   one into the other, and the one last given is kept when the border or
//   the menu changes.
// - Placement at showing: the form layer's rule (PlaceForShowing) with the
//   outer size and the work area of the screen: where the window was when it
//   was last hidden; at the first showing the designed position if one was
//   given, otherwise centred on the work area.
// - Focus: the first showing gives it to the active control, later ones to
//   the control that had it when the window was hidden; a window activated
//   again gives it back to the control that had it when it was deactivated.
// - Keyboard (PreTranslate, called by the message loop before a key message
//   is translated): Tab and Shift+Tab follow the tab order; Enter presses
//   only the focused button; Escape does nothing; the arrows move within a
//   radio group; a letter or digit that goes down is offered to on_mnemonic
//   first (the form layer's mnemonic rule), and dropped when that pressed a
//   control; an Alt letter no control takes goes on to the menu bar.
// - The close box (and Alt+F4, Close in the system menu) calls on_close;
//   without one the window hides. A click on the window while it is
//   disabled (another one shown modally) calls on_refused_input.
// - Windows: none until the first showing or the first call that needs the
//   handle (NeedHandle: a control's focus, a message to it); then the
//   window and every control's window are made at once from what was set,
//   the window at its size and the controls at their bounds. A form never
//   shown makes no window. What is asked before answers from what was set.
// Does not: decide what closing or a mnemonic means for the program (the
// form does).

#include "forms/geometry.h"
#include "forms/win32/nativecontrol.h"
#include "forms/win32/window.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace quorvel::forms::win32 {

class MenuBar;

enum class Border { kSizeable, kDialog, kNone };

class FormWindow final : public Window {
public:
  // owner: asked for the window this one is owned by (the application
  // window, or the main form's), or nullptr, when the window is made.
  explicit FormWindow(std::function<HWND()> owner);
  ~FormWindow() override;

  static FormWindow* FromHandle(HWND hwnd);

  // Makes the window and its controls' windows if not made yet; the window.
  HWND NeedHandle();
  bool Created() const { return Handle() != nullptr; }

  std::wstring Caption() const;
  void SetCaption(const std::wstring& caption);
  Border BorderStyle() const { return border_; }
  void SetBorder(Border border);
  void SetColor(COLORREF color);
  COLORREF Color() const { return color_; }

  void SetClientSize(int width, int height);
  void SetOuterSize(int width, int height);
  // The client area in 96-dpi pixels (an outer size given before the
  // window exists makes it, to measure).
  int ClientWidth();
  int ClientHeight();
  // The frame Windows puts around the client area for the border, 96-dpi
  // pixels (left, top, right, bottom); the menu bar not counted.
  RECT FrameMargins() const;
  void SetDesignedPosition(int left, int top);

  void SetMenuBar(MenuBar* menu);
  MenuBar* Menu() const { return menu_; }
  // The menu bar was rebuilt: keeps the client size where that was given.
  void MenuChanged();

  void SetOwnerWindow(HWND owner);
  // WS_EX_APPWINDOW: a task-bar button of its own while shown (set while
  // hidden).
  void SetAppWindow(bool on);
  HWND OwnerWindow() const;

  // Shows the window (placed by the rule above at a showing) and brings it
  // to the front, active unless `activate` is false; show_command is the
  // showing's ShowWindow command (SW_SHOWMAXIMIZED for the main form of a
  // maximised start).
  void Show(int show_command = SW_SHOW, bool activate = true);
  void Hide();
  bool Visible() const;

  void AddControl(NativeControl* control);
  void RemoveControl(NativeControl* control);
  void SetTabOrder(const std::vector<NativeControl*>& order);
  void SetActiveControl(NativeControl* control);
  NativeControl* FocusedControl() const;
  // The font a control takes when it is added (the form's font).
  void SetDefaultFont(const FontSpec& font) { default_font_ = font; }

  bool PreTranslate(const MSG& message);

  // A letter or digit key went down (letter upper case): true when a
  // control's mnemonic took it.
  std::function<bool(char letter, bool alt, bool ctrl_or_win)> on_mnemonic;
  std::function<void()> on_close;
  std::function<void()> on_refused_input;
  // The minimize box or command; without it the window minimises itself.
  std::function<void()> on_minimize;
  std::function<void()> on_activated;
  // Runs just before the window hides (a modal showing gives the other
  // windows back their input here, before Windows picks the next active one).
  std::function<void()> on_hiding;
  // The form's key preview (TForm::KeyPreview): offered each key message
  // before the rules above (true: taken; a taken key that went down with
  // Alt still counts as Alt used with a key).
  std::function<bool(const MSG& message)> on_key_preview;

protected:
  LRESULT HandleMessage(UINT message, WPARAM wparam, LPARAM lparam) override;

private:
  void Realize();
  void RealizeControl(NativeControl* control);
  DWORD Style() const;
  DWORD ExStyle() const;
  void ApplySize();
  void ApplyIcon();
  void Place();
  void RestoreFocus();
  bool KeyDown(const MSG& message);
  bool LetterDown(const MSG& message);
  void SelectNext(bool forward);
  std::vector<NativeControl*> TabStops() const;

  std::function<HWND()> owner_source_;  // until the window is made or an owner given
  HWND owner_ = nullptr;
  std::wstring caption_;
  Border border_ = Border::kSizeable;
  bool app_window_ = false;
  COLORREF color_ = GetSysColor(COLOR_BTNFACE);
  MenuBar* menu_ = nullptr;
  // The size as last given: client or outer, 96-dpi pixels.
  SIZE size_{320, 240};
  bool size_is_outer_ = false;
  std::optional<TPoint> designed_position_;
  std::optional<TPoint> left_at_;  // where the window was when last hidden
  bool shown_before_ = false;
  FontSpec default_font_;
  std::vector<NativeControl*> controls_;  // creation order
  std::vector<NativeControl*> tab_order_;
  NativeControl* active_control_ = nullptr;
  HWND focus_ = nullptr;  // the control window to give the focus to
};

}  // namespace quorvel::forms::win32
