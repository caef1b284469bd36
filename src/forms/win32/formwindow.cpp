/*
 * Runs a form's top-level window. Setters record what they are given and touch Windows only once
 * the window exists; Realize then builds the window from those fields, and after it the windows of
 * the controls. Key messages come in through PreTranslate, other messages through HandleMessage.
 * Both lean on focus_, which is noted when the window is deactivated or hidden and read when it is
 * activated again. Controls and the menu bar are held as plain pointers and are not deleted here.
 */
#include "forms/win32/formwindow.h"

#include "forms/placement.h"
#include "forms/win32/gdicache.h"
#include "forms/win32/menubar.h"
#include "forms/win32/wintext.h"

#include <algorithm>

namespace quorvel::forms::win32 {
namespace {

constexpr wchar_t kFormClass[] = L"QuorvelForm";

// The inverse of Scale. MulDiv rounds to the nearest, so at 120 dpi 101 scales to 126 and comes
// back as 101.
int Unscale(int device_pixels) { return MulDiv(device_pixels, 96, ScreenDpi()); }

// The high bit of the state means down, which makes the SHORT negative. The state belongs to the
// message being handled, not to the moment of the call.
bool Pressed(int key) { return GetKeyState(key) < 0; }

}  // namespace

FormWindow::FormWindow(std::function<HWND()> owner) : owner_source_(std::move(owner)) {}

HWND FormWindow::NeedHandle() {
  if (!Created()) Realize();
  return Handle();
}

void FormWindow::Realize() {
  // The source is asked once and dropped. SetOwnerWindow clears it too, so an owner given earlier
  // is not overwritten here.
  if (owner_source_) owner_ = owner_source_();
  owner_source_ = nullptr;
  // At its size (the menu bar counted, corrected below if it wraps) and at
  // the designed place; the showing places it by the rule.
  const bool menu = menu_ != nullptr;
  int width = Scale(size_.cx);
  int height = Scale(size_.cy);
  if (!size_is_outer_) {
    RECT outer{0, 0, width, height};
    // The rectangle starts at 0,0 and grows outward, so left and top turn negative. With a border
    // of 8 and a top of 31, a client of 320 by 240 becomes -8,-31,328,248, an outer size of 336 by
    // 279.
    AdjustWindowRectEx(&outer, Style(), menu ? TRUE : FALSE, ExStyle());
    width = outer.right - outer.left;
    height = outer.bottom - outer.top;
  }
  const int x = designed_position_ ? designed_position_->x : CW_USEDEFAULT;
  const int y = designed_position_ ? designed_position_->y : CW_USEDEFAULT;
  // No class icon: a fixed dialog shows none in its title bar, the others
  // are given MAINICON (ApplyIcon).
  Create({.name = kFormClass, .style = CS_DBLCLKS}, ExStyle(), Style(), caption_.c_str(), owner_, x, y, width,
         height);
  ApplyIcon();
  if (menu) {
    menu_->AttachTo(Handle());
    menu_->on_rebuilt = [this] { MenuChanged(); };
    ApplySize();
  }
  // Controls added before now were merely stored by AddControl; they need the form's handle as
  // their parent.
  for (NativeControl* control : controls_) RealizeControl(control);
}

// A control's windows, made in the order the controls were added, each above
// the ones before it where they overlap (a new child goes below its
// siblings); a bevel stays beneath them.
void FormWindow::RealizeControl(NativeControl* control) {
  control->Realize(Handle());
  SetWindowPos(control->Handle(), control->BelowSiblings() ? HWND_BOTTOM : HWND_TOP, 0, 0, 0, 0,
               SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

FormWindow::~FormWindow() {
  // Without a window the callback was never set. Otherwise it holds `this` and must go before the
  // form does, and the bar is detached first because Windows destroys a menu along with the window
  // it is set on.
  if (menu_ == nullptr || !Created()) return;
  menu_->on_rebuilt = nullptr;
  menu_->AttachTo(nullptr);
}

FormWindow* FormWindow::FromHandle(HWND hwnd) {
  // Asked for every message the loop takes: no class name compared.
  return dynamic_cast<FormWindow*>(Window::From(hwnd));
}

// WS_CLIPCHILDREN is in each style: it keeps the fill of WM_ERASEBKGND off the controls, which
// would otherwise flicker.
DWORD FormWindow::Style() const {
  switch (border_) {
    case Border::kSizeable:
      return WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;
    case Border::kDialog:
      // A fixed frame with the close box only.
      return WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
    case Border::kNone:
      break;
  }
  return WS_POPUP | WS_CLIPCHILDREN;
}

DWORD FormWindow::ExStyle() const {
  const DWORD app = app_window_ ? WS_EX_APPWINDOW : 0;
  return app | (border_ == Border::kDialog ? WS_EX_DLGMODALFRAME | WS_EX_WINDOWEDGE : 0);
}

void FormWindow::SetAppWindow(bool on) {
  if (on == app_window_) return;
  app_window_ = on;
  // Before creation the flag is enough, as Realize reads it through ExStyle.
  if (!Created()) return;
  SetWindowLongPtrW(Handle(), GWL_EXSTYLE, static_cast<LONG_PTR>(ExStyle()));
  SetWindowPos(Handle(), nullptr, 0, 0, 0, 0,
               SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
}

std::wstring FormWindow::Caption() const { return caption_; }

void FormWindow::SetCaption(const std::wstring& caption) {
  caption_ = caption;
  if (Created()) SetWindowTextW(Handle(), caption.c_str());
}

void FormWindow::SetBorder(Border border) {
  if (border == border_) return;
  border_ = border;
  if (!Created()) return;
  // Style() never contains WS_VISIBLE, so the bit is carried over; writing the style without it
  // would mark a shown window as hidden.
  const LONG_PTR visible = GetWindowLongPtrW(Handle(), GWL_STYLE) & WS_VISIBLE;
  SetWindowLongPtrW(Handle(), GWL_STYLE, static_cast<LONG_PTR>(Style()) | visible);
  SetWindowLongPtrW(Handle(), GWL_EXSTYLE, static_cast<LONG_PTR>(ExStyle()));
  // Windows keeps using the old frame until SWP_FRAMECHANGED makes it work the frame out again.
  SetWindowPos(Handle(), nullptr, 0, 0, 0, 0,
               SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
  ApplyIcon();
  // The new frame has other margins, so the size last given has to be applied afresh.
  ApplySize();
}

void FormWindow::ApplyIcon() {
  HICON big = nullptr;
  HICON small_icon = nullptr;
  // For a dialog both handles stay null, and sending null takes away the icons an earlier border
  // had.
  if (border_ != Border::kDialog) {
    big = LoadIconW(Instance(), L"MAINICON");
    small_icon = static_cast<HICON>(LoadImageW(Instance(), L"MAINICON", IMAGE_ICON, GetSystemMetrics(SM_CXSMICON),
                                               GetSystemMetrics(SM_CYSMICON), LR_DEFAULTCOLOR));
  }
  SendMessageW(Handle(), WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(big));
  SendMessageW(Handle(), WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(small_icon));
}

void FormWindow::SetColor(COLORREF color) {
  color_ = color;
  for (NativeControl* control : controls_) control->SetBackground(color);
  // TRUE asks for an erase, and it is WM_ERASEBKGND that paints the new colour.
  if (Created()) InvalidateRect(Handle(), nullptr, TRUE);
}

void FormWindow::SetClientSize(int width, int height) {
  size_ = {std::max(width, 0), std::max(height, 0)};
  size_is_outer_ = false;
  ApplySize();
}

void FormWindow::SetOuterSize(int width, int height) {
  size_ = {std::max(width, 0), std::max(height, 0)};
  size_is_outer_ = true;
  ApplySize();
}

int FormWindow::ClientWidth() {
  // size_ holds what was asked for. Once the window exists the user may have dragged its border,
  // so the client area is measured instead.
  if (!Created() && !size_is_outer_) return size_.cx;
  NeedHandle();
  RECT area;
  GetClientRect(Handle(), &area);
  return Unscale(area.right - area.left);
}

int FormWindow::ClientHeight() {
  if (!Created() && !size_is_outer_) return size_.cy;
  NeedHandle();
  RECT area;
  GetClientRect(Handle(), &area);
  return Unscale(area.bottom - area.top);
}

RECT FormWindow::FrameMargins() const {
  RECT frame{0, 0, 0, 0};
  // An empty client rectangle leaves just the frame: -8,-31,8,8 gives margins of 8, 31, 8 and 8 at
  // 96 dpi. Left and top are negated because they lie outside the origin.
  AdjustWindowRectEx(&frame, Style(), FALSE, ExStyle());
  return {Unscale(-frame.left), Unscale(-frame.top), Unscale(frame.right), Unscale(frame.bottom)};
}

// Works in two passes for a client size: set the outer size as calculated, then measure and
// correct once. Before creation it does nothing, since Realize reads the same fields.
void FormWindow::ApplySize() {
  if (!Created()) return;
  int width = Scale(size_.cx);
  int height = Scale(size_.cy);
  if (!size_is_outer_) {
    RECT outer{0, 0, width, height};
    AdjustWindowRectEx(&outer, Style(), GetMenu(Handle()) != nullptr ? TRUE : FALSE, ExStyle());
    width = outer.right - outer.left;
    height = outer.bottom - outer.top;
  }
  SetWindowPos(Handle(), nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  if (size_is_outer_) return;
  // A menu bar that wraps takes more than AdjustWindowRectEx allows for:
  // correct by what the client area came out as.
  RECT area;
  GetClientRect(Handle(), &area);
  // If 240 was asked for and a second menu row of 20 leaves 220, short_by is 20 and the outer
  // height grows by that much.
  const int short_by = Scale(size_.cy) - (area.bottom - area.top);
  const int narrow_by = Scale(size_.cx) - (area.right - area.left);
  if (short_by == 0 && narrow_by == 0) return;
  SetWindowPos(Handle(), nullptr, 0, 0, width + narrow_by, height + short_by,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void FormWindow::SetDesignedPosition(int left, int top) {
  designed_position_ = TPoint{left, top};
  // The position is used unscaled, unlike the sizes. After the first showing it is just stored, so
  // a window the user has placed does not jump.
  if (!shown_before_ && Created()) {
    SetWindowPos(Handle(), nullptr, left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
}

void FormWindow::SetMenuBar(MenuBar* menu) {
  // The old bar must lose its callback, or its next rebuild would still resize this form. Passing
  // the same bar again skips this step.
  if (menu_ != nullptr && menu_ != menu) {
    menu_->on_rebuilt = nullptr;
    menu_->AttachTo(nullptr);
  }
  menu_ = menu;
  if (!Created()) return;
  if (menu_ != nullptr) {
    menu_->AttachTo(Handle());
    menu_->on_rebuilt = [this] { MenuChanged(); };
  }
  ApplySize();
}

void FormWindow::MenuChanged() {
  if (!size_is_outer_ && Created()) ApplySize();
}

void FormWindow::SetOwnerWindow(HWND owner) {
  // Dropping the source keeps Realize from replacing this owner with the one it would have asked
  // for.
  owner_source_ = nullptr;
  owner_ = owner;
  if (!Created()) return;
  // For a top-level window this index sets the owner, not a parent.
  SetWindowLongPtrW(Handle(), GWLP_HWNDPARENT, reinterpret_cast<LONG_PTR>(owner));
}

HWND FormWindow::OwnerWindow() const {
  // Before the window exists: the owner given, none while it is still to
  // be asked for.
  return Created() ? GetWindow(Handle(), GW_OWNER) : owner_;
}

bool FormWindow::Visible() const { return Created() && IsWindowVisible(Handle()) != FALSE; }

void FormWindow::Place() {
  // A maximised or minimised window has its place from Windows, and moving it would disturb that.
  if (IsZoomed(Handle()) || IsIconic(Handle())) return;
  RECT outer;
  GetWindowRect(Handle(), &outer);
  RECT work{};
  // The work area leaves out the task bar; if it can't be had, the whole primary screen stands in.
  if (!SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0)) {
    work = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  }
  const TPoint at = PlaceForShowing({.outer = {outer.right - outer.left, outer.bottom - outer.top},
                                     .area = {work.left, work.top, work.right - work.left, work.bottom - work.top},
                                     .left_at = left_at_,
                                     .designed = designed_position_});
  SetWindowPos(Handle(), nullptr, at.x, at.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// The placing and the choice of focus_ come before ShowWindow: the window must not appear in one
// place and jump to another, and showing it can activate it at once, when RestoreFocus already
// reads focus_. For a window that is already visible show_command has no effect.
void FormWindow::Show(int show_command, bool activate) {
  NeedHandle();
  if (!Visible()) {
    Place();
    if (!shown_before_) {
      focus_ = active_control_ != nullptr ? active_control_->FocusTarget() : nullptr;
    }
    shown_before_ = true;
    // The classic look: focus marks and underlined letters always shown.
    SendMessageW(Handle(), WM_CHANGEUISTATE, MAKEWPARAM(UIS_CLEAR, UISF_HIDEFOCUS | UISF_HIDEACCEL), 0);
    ShowWindow(Handle(), show_command);
  }
  if (!activate) return;
  SetWindowPos(Handle(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  // A window disabled by a modal showing is raised but not made active here.
  if (GetActiveWindow() != Handle() && IsWindowEnabled(Handle())) SetActiveWindow(Handle());
}

void FormWindow::Hide() {
  if (!Visible()) return;
  HWND focused = GetFocus();
  // Noted before hiding, because afterwards the focus is no longer in this window.
  if (focused != nullptr && IsChild(Handle(), focused)) focus_ = focused;
  // The rectangle of a maximised or minimised window is not its normal place, so the earlier
  // left_at_ is kept then.
  if (!IsZoomed(Handle()) && !IsIconic(Handle())) {
    RECT outer;
    GetWindowRect(Handle(), &outer);
    left_at_ = TPoint{outer.left, outer.top};
  }
  // Read first, since both on_hiding and the hiding itself can change which window is active.
  const bool was_active = GetActiveWindow() == Handle();
  if (on_hiding) on_hiding();
  ShowWindow(Handle(), SW_HIDE);
  if (!was_active) return;
  // The window that owns this one is active again, as after a dialog.
  HWND owner = OwnerWindow();
  // The owner is tested after on_hiding, which may just have enabled it again.
  if (owner != nullptr && IsWindowVisible(owner) && IsWindowEnabled(owner)) SetActiveWindow(owner);
}

void FormWindow::AddControl(NativeControl* control) {
  controls_.push_back(control);
  control->SetBackground(color_);
  // The font is the default at this moment; a later SetDefaultFont does not reach controls already
  // added. Colour, font and host are set before the control gets its window.
  control->SetFont(default_font_);
  control->SetHost(this);
  if (Created()) RealizeControl(control);
}

void FormWindow::RemoveControl(NativeControl* control) {
  std::erase(controls_, control);
  std::erase(tab_order_, control);
  if (active_control_ == control) active_control_ = nullptr;
  // The control is asked whether the remembered window is its own, so this must be called while
  // the control still exists.
  if (focus_ != nullptr && control->ContainsWindow(focus_)) focus_ = nullptr;
}

void FormWindow::SetTabOrder(const std::vector<NativeControl*>& order) { tab_order_ = order; }

void FormWindow::SetActiveControl(NativeControl* control) {
  active_control_ = control;
  // On a window not yet shown the control is just remembered, and the first Show turns it into
  // focus_.
  if (control != nullptr && Visible()) SetFocus(control->FocusTarget());
}

NativeControl* FormWindow::FocusedControl() const {
  HWND focused = GetFocus();
  if (!Created() || focused == nullptr || !IsChild(Handle(), focused)) return nullptr;
  for (NativeControl* control : controls_) {
    // The focus may sit in an inner window of a control, so handles are not simply compared.
    if (control->ContainsWindow(focused)) return control;
  }
  return nullptr;
}

// Controls named in the tab order come first, the others follow in creation order: controls 1, 2,
// 3 with the order 3, 1 give 3, 1, 2. Entries no longer in controls_ are passed over, which guards
// against a stale order. IsWindowVisible also looks at the parents, so a hidden form has no stops.
std::vector<NativeControl*> FormWindow::TabStops() const {
  std::vector<NativeControl*> ordered;
  for (NativeControl* control : tab_order_) {
    if (std::find(controls_.begin(), controls_.end(), control) != controls_.end()) ordered.push_back(control);
  }
  for (NativeControl* control : controls_) {
    if (std::find(ordered.begin(), ordered.end(), control) == ordered.end()) ordered.push_back(control);
  }
  std::erase_if(ordered, [](const NativeControl* control) {
    return !control->TakesFocus() || !IsWindowVisible(control->Handle()) || !IsWindowEnabled(control->Handle());
  });
  return ordered;
}

void FormWindow::SelectNext(bool forward) {
  const std::vector<NativeControl*> stops = TabStops();
  if (stops.empty()) return;
  const auto at = std::find(stops.begin(), stops.end(), FocusedControl());
  const std::size_t count = stops.size();
  std::size_t next = 0;
  if (at == stops.end()) {
    // With the focus on no stop, Tab starts at the first one and Shift+Tab at the last.
    next = forward ? 0 : count - 1;
  } else {
    const auto index = static_cast<std::size_t>(at - stops.begin());
    // Adding count keeps the unsigned index from going below zero: of 3 stops, backward from 0
    // gives (0 + 3 - 1) % 3 = 2.
    next = forward ? (index + 1) % count : (index + count - 1) % count;
  }
  NativeControl* target = stops[next];
  SetFocus(target->FocusTarget());
  // Called after the focus has moved, and not from RestoreFocus, so an edit box selects its text
  // on Tab but not when its form is activated again.
  target->EnteredByTab();
}

void FormWindow::RestoreFocus() {
  // The remembered window may have been hidden, disabled or destroyed since; IsChild fails for one
  // that is gone.
  if (focus_ != nullptr && IsChild(Handle(), focus_) && IsWindowVisible(focus_) && IsWindowEnabled(focus_)) {
    SetFocus(focus_);
    return;
  }
  const std::vector<NativeControl*> stops = TabStops();
  // With no stop at all the form's own window takes the focus, so that key messages still arrive
  // for this form.
  SetFocus(stops.empty() ? Handle() : stops.front()->FocusTarget());
}

bool FormWindow::LetterDown(const MSG& message) {
  const auto key = static_cast<int>(message.wParam);
  // The virtual key codes of letters and digits equal their upper-case ASCII codes, which is why
  // the key can be handed on as a char.
  const bool letter = (key >= 'A' && key <= 'Z') || (key >= '0' && key <= '9');
  if (!letter || !on_mnemonic) return false;
  // Alt is down when the key came as a system key with the context bit set.
  const bool alt = message.message == WM_SYSKEYDOWN && (message.lParam & (1 << 29)) != 0;
  const bool ctrl_or_win = Pressed(VK_CONTROL) || Pressed(VK_LWIN) || Pressed(VK_RWIN);
  return on_mnemonic(static_cast<char>(key), alt, ctrl_or_win);
}

// True means the key is used up. False lets the message go on, as for Ctrl+Tab or an Enter that
// the focused control does not take.
bool FormWindow::KeyDown(const MSG& message) {
  switch (message.wParam) {
    case VK_TAB:
      if (Pressed(VK_CONTROL)) return false;
      SelectNext(!Pressed(VK_SHIFT));
      return true;
    case VK_ESCAPE:
      return true;  // closes nothing, presses nothing
    case VK_RETURN: {
      NativeControl* control = FocusedControl();
      return control != nullptr && control->PressOnEnter();
    }
    case VK_LEFT:
    case VK_UP:
    case VK_RIGHT:
    case VK_DOWN: {
      NativeControl* control = FocusedControl();
      if (control == nullptr) return false;
      const TArrowKey key = message.wParam == VK_LEFT ? TArrowKey::kLeft
                            : message.wParam == VK_UP ? TArrowKey::kUp
                            : message.wParam == VK_RIGHT ? TArrowKey::kRight
                                                         : TArrowKey::kDown;
      // The focused inner window goes along, so that a control made of several windows knows where
      // the arrow starts.
      return control->Arrow(GetFocus(), key);
    }
    default:
      return false;
  }
}

bool FormWindow::PreTranslate(const MSG& message) {
  if (on_key_preview && on_key_preview(message)) {
    // An Alt key taken: the system still sees it go down, as for a
    // mnemonic (below), so that Alt going up enters no menu.
    if (message.message == WM_SYSKEYDOWN) DefWindowProcW(message.hwnd, message.message, message.wParam, message.lParam);
    return true;
  }
  // The control under the message comes before mnemonics and navigation: a Tab its Input takes
  // never reaches KeyDown. Alt keys skip this step.
  if (message.message == WM_CHAR || message.message == WM_KEYDOWN) {
    NativeControl* control = NativeControl::From(message.hwnd);
    if (control != nullptr && control->Input(message)) return true;
  }
  switch (message.message) {
    case WM_KEYDOWN:
      return LetterDown(message) || KeyDown(message);
    case WM_SYSKEYDOWN:
      if (!LetterDown(message)) return false;
      // The system still sees the key go down, as it tells a tap of Alt
      // (which enters the menu bar) from Alt with a letter by it; the key
      // is not translated, so no menu looks for its letter.
      DefWindowProcW(message.hwnd, message.message, message.wParam, message.lParam);
      return true;
    default:
      return false;
  }
}

LRESULT FormWindow::HandleMessage(UINT message, WPARAM wparam, LPARAM lparam) {
  LRESULT routed = 0;
  // Children's messages are routed first, so the cases below see just what no control has
  // answered.
  if (RouteChildMessage(message, wparam, lparam, routed)) return routed;
  switch (message) {
    case WM_CLOSE:
      if (on_close) {
        on_close();
      } else {
        Hide();
      }
      return 0;
    case WM_ACTIVATE:
      if (LOWORD(wparam) == WA_INACTIVE) {
        HWND focused = GetFocus();
        // The focus is still inside at this point, so this is the moment to note it for
        // RestoreFocus.
        if (focused != nullptr && IsChild(Handle(), focused)) focus_ = focused;
        return 0;
      }
      if (on_activated) on_activated();
      // The case returns without Default, whose handling of WM_ACTIVATE would put the focus on the
      // frame itself.
      if (HIWORD(wparam) == 0) RestoreFocus();  // not while minimised
      return 0;
    // HTERROR is -2 while LOWORD gives 0 to 65535, so it is compared as a WORD, 65534; without the
    // cast the two would never be equal.
    case WM_SETCURSOR:
      // A click on a window that a modal showing has disabled.
      if (LOWORD(lparam) == static_cast<WORD>(HTERROR) && on_refused_input) {
        const UINT mouse = HIWORD(lparam);
        // The same message comes for mere mouse moves, so only a button going down counts as
        // refused input.
        if (mouse == WM_LBUTTONDOWN || mouse == WM_RBUTTONDOWN || mouse == WM_MBUTTONDOWN) on_refused_input();
        SetCursor(LoadCursorW(nullptr, IDC_ARROW));
        return TRUE;
      }
      break;
    case WM_SYSCOMMAND:
      // Windows uses the low four bits of the command itself, so they are masked off: 0xF022 still
      // counts as SC_MINIMIZE, 0xF020.
      if ((wparam & 0xFFF0) == SC_MINIMIZE && on_minimize) {
        on_minimize();
        return 0;
      }
      break;
    case WM_SETFOCUS:
      // The frame itself was given the focus (a click on the caption): hand
      // it to the control that had it.
      if (focus_ != nullptr && IsChild(Handle(), focus_) && IsWindowEnabled(focus_)) SetFocus(focus_);
      return 0;
    case WM_COMMAND:
      // A control's command carries its handle in lparam and an accelerator has 1 in the high
      // word; both zero means a menu item.
      if (lparam == 0 && HIWORD(wparam) == 0 && menu_ != nullptr) {
        menu_->Command(LOWORD(wparam));
        return 0;
      }
      break;
    case WM_INITMENUPOPUP:
      // A non-zero high word marks the window's system menu, which is not part of the bar.
      if (HIWORD(lparam) == 0 && menu_ != nullptr) menu_->Opening(reinterpret_cast<HMENU>(wparam));
      return 0;
    case WM_ERASEBKGND: {
      RECT area;
      GetClientRect(Handle(), &area);
      FillRect(reinterpret_cast<HDC>(wparam), &area, BrushFor(color_));
      // Non-zero tells Windows that the background is done.
      return 1;
    }
    default:
      break;
  }
  return Default(message, wparam, lparam);
}

}  // namespace quorvel::forms::win32
