#include "forms/tform.h"

#include "forms/mnemonic.h"
#include "forms/placement.h"
#include "forms/tapplication.h"
#include "forms/tcontrol.h"
#include "forms/tmainmenu.h"
#include "forms/win32/gdicache.h"
#include "forms/win32/impl.h"
#include "forms/win32/native.h"
#include "forms/win32/wintext.h"

#include <functional>
#include <vector>

namespace quorvel::forms {
namespace {

bool IsMainForm(const TForm* form) { return Application != nullptr && Application->MainForm() == form; }

// The form's description on its window's client object, once the window
// exists (an empty one takes the annotation off).
void AnnotateDescription(TForm::Impl& impl, const std::string& description) {
  win32::AccessibilityAnnotations* annotations = win32::Annotations();
  if (annotations == nullptr || !impl.window->Created()) return;
  annotations->SetText(impl.window->Handle(), L"", win32::Widen(description));
  impl.annotated = true;
}

win32::Border ToBorder(TFormBorderStyle style) {
  switch (style) {
    case bsSizeable:
      return win32::Border::kSizeable;
    case bsDialog:
      return win32::Border::kDialog;
    case bsNone:
      break;
  }
  return win32::Border::kNone;
}

// The window a new form is owned by: the main form's once there is one (so a
// dialog stays in front of it and off the task bar), else the application's;
// which of them is decided as the form is made. A standalone form is owned
// by none, so that it needs no other window of the program (a report of a
// failed start makes no other form's windows).
HWND InitialOwner(const TForm* form, bool main_existed) {
  if (Application == nullptr || form->Standalone()) return nullptr;
  TForm* main = main_existed ? Application->MainForm() : nullptr;
  return main != nullptr ? win32::FormHandle(main) : win32::ApplicationHandle();
}

TControl* ControlOfNative(const TForm* form, const win32::NativeControl* native) {
  if (native == nullptr) return nullptr;
  for (TControl* control : form->Controls()) {
    if (control->Native().control.get() == native) return control;
  }
  return nullptr;
}

// The classic code of a key that went down (with Alt too), 0 for one
// without: the virtual-key code of Enter, Escape, a letter or a digit.
TKey ClassicKey(WPARAM virtual_key) {
  const bool letter = virtual_key >= 'A' && virtual_key <= 'Z';
  const bool digit = virtual_key >= '0' && virtual_key <= '9';
  if (letter || digit || virtual_key == VK_RETURN || virtual_key == VK_ESCAPE) return static_cast<TKey>(virtual_key);
  return 0;
}

}  // namespace

namespace win32 {

FormWindow* WindowOf(const TForm* form) { return form != nullptr ? form->Native().window.get() : nullptr; }

HWND FormHandle(const TForm* form) {
  FormWindow* window = WindowOf(form);
  return window != nullptr ? window->NeedHandle() : nullptr;
}

COLORREF ToColorRef(TColor color) {
  struct Named {
    TColor color;
    int system;
  };
  static constexpr Named kNamed[] = {
      {clBtnFace, COLOR_BTNFACE},         {clBtnShadow, COLOR_BTNSHADOW}, {clBtnHighlight, COLOR_BTNHIGHLIGHT},
      {clWindow, COLOR_WINDOW},           {clWindowText, COLOR_WINDOWTEXT}, {clHighlight, COLOR_HIGHLIGHT},
      {clHighlightText, COLOR_HIGHLIGHTTEXT},
  };
  for (const Named& named : kNamed) {
    if (named.color == color) return GetSysColor(named.system);
  }
  return RGB(color.r, color.g, color.b);
}

FontSpec ToFontSpec(const TFont& font) {
  return FontSpec{.face = Widen(font.name), .height_px = font.height_px, .bold = font.bold,
                  .color = ToColorRef(font.color)};
}

}  // namespace win32

TForm::TForm(TObject* owner) : impl_(std::make_unique<Impl>()) {
  const bool main_existed = Application != nullptr && Application->MainForm() != nullptr;
  impl_->window = std::make_unique<win32::FormWindow>([this, main_existed] {
    // Unowned and with WS_EX_APPWINDOW, so the task bar shows it from the
    // first showing (the task bar reads the styles as a window shows).
    if (Standalone()) impl_->window->SetAppWindow(true);
    return InitialOwner(this, main_existed);
  });
  win32::FormWindow& window = *impl_->window;
  if (Application != nullptr) {
    Application->RegisterForm(this, owner != nullptr && owner == Application);
  }
  window.on_close = [this] { Close(); };
  window.on_mnemonic = [this](char letter, bool alt, bool ctrl_or_win) {
    const TControl* focused = FocusedControl();
    const TMnemonicKey key{.letter = letter, .alt = alt, .ctrl_or_meta = ctrl_or_win};
    const bool edit_box_focused = focused != nullptr && focused->IsEditBox();
    if (TControl* target = MnemonicTarget(key, edit_box_focused)) {
      target->PressMnemonic();
      return true;
    }
    // The tab control draws its captions' '&' letters but acts on none.
    if (const TTabMnemonic tab = TabMnemonicTarget(key, edit_box_focused)) {
      tab.Select();
      return true;
    }
    return false;
  };
  window.on_key_preview = [this](const MSG& message) {
    if (message.message != WM_KEYDOWN && message.message != WM_SYSKEYDOWN) return false;
    const TKey key = ClassicKey(message.wParam);
    return key != 0 && PreviewKey(key);
  };
  window.on_refused_input = [] {
    if (Application != nullptr) Application->Beep();
  };
  window.on_activated = [this] {
    if (Application != nullptr && Application->Native().window != nullptr) {
      Application->Native().window->SetLastActive(impl_->window->Handle());
    }
  };
  SetColor(clBtnFace);
  SetFont(TFont{});
  SetClientSize(320, 240);
}

TForm::~TForm() {
  *alive_ = false;
  // The controls and the menu live inside the window: they go first.
  DestroyOwned();
  if (Application != nullptr) Application->UnregisterForm(this);
  impl_->modal.reset();
  if (impl_->annotated) {
    if (win32::AccessibilityAnnotations* annotations = win32::Annotations()) annotations->Clear(impl_->window->Handle());
  }
  impl_->window.reset();
}

std::string TForm::Caption() const { return win32::Narrow(impl_->window->Caption()); }

void TForm::SetCaption(const std::string& caption) { impl_->window->SetCaption(win32::Widen(caption)); }

void TForm::ApplyAccessibleDescription() { AnnotateDescription(*impl_, AccessibleDescription()); }

void TForm::SetBorderStyle(TFormBorderStyle style) {
  if (style == border_style_) return;
  border_style_ = style;
  impl_->window->SetBorder(ToBorder(style));
}

void TForm::SetColor(TColor color) { impl_->window->SetColor(win32::ToColorRef(color)); }

void TForm::SetFont(const TFont& font) { impl_->window->SetDefaultFont(win32::ToFontSpec(font)); }

void TForm::SetClientSize(int width, int height) { impl_->window->SetClientSize(width, height); }
int TForm::ClientWidth() const { return impl_->window->ClientWidth(); }
int TForm::ClientHeight() const { return impl_->window->ClientHeight(); }

void TForm::SetClientSizeKeepingCentre(int width, int height) {
  HWND window = impl_->window->Handle();
  if (!impl_->window->Visible()) {
    SetClientSize(width, height);
    return;
  }
  RECT before;
  GetWindowRect(window, &before);
  SetClientSize(width, height);
  RECT after;
  GetWindowRect(window, &after);
  const TSize outer{after.right - after.left, after.bottom - after.top};
  RECT work = after;
  MONITORINFO monitor{};
  monitor.cbSize = sizeof(monitor);
  if (GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &monitor)) work = monitor.rcWork;
  // In screen pixels throughout.
  const TPoint at = KeepCentre({before.left, before.top, before.right - before.left, before.bottom - before.top},
                               outer, {work.left, work.top, work.right - work.left, work.bottom - work.top});
  SetWindowPos(window, nullptr, at.x, at.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void TForm::SetOuterSize(int width, int height) { impl_->window->SetOuterSize(width, height); }

TRect TForm::OuterBounds() const {
  RECT outer;
  GetWindowRect(impl_->window->NeedHandle(), &outer);
  const int dpi = win32::ScreenDpi();
  return {outer.left, outer.top, MulDiv(outer.right - outer.left, 96, dpi),
          MulDiv(outer.bottom - outer.top, 96, dpi)};
}

TMargins TForm::OuterMargins() const {
  // What Windows puts around the client area for this border, the menu bar
  // not counted (it is part of neither the frame nor the client area here).
  const RECT frame = impl_->window->FrameMargins();
  return {frame.left, frame.top, frame.right, frame.bottom};
}

void TForm::SetDesignedPosition(int left, int top) { impl_->window->SetDesignedPosition(left, top); }

void TForm::SetMenu(TMainMenu* menu) {
  menu_ = menu;
  impl_->window->SetMenuBar(menu != nullptr ? menu->Native().bar.get() : nullptr);
}

void TForm::Show() {
  win32::FormWindow& window = *impl_->window;
  window.NeedHandle();
  const bool main = IsMainForm(this);
  win32::ApplicationWindow* application = Application != nullptr ? Application->Native().window.get() : nullptr;
  // The main form is the program's window (the proxy's own role); the
  // others are dialogs, also the sizeable Alarm Settings.
  if (win32::AccessibilityAnnotations* annotations = win32::Annotations()) {
    annotations->SetRole(window.Handle(), main ? win32::AccessibleRole::kStandard : win32::AccessibleRole::kDialog);
    impl_->annotated = true;
  }
  // Set before the window was made: it goes on now.
  if (!AccessibleDescription().empty()) AnnotateDescription(*impl_, AccessibleDescription());
  if (!main || application == nullptr) {
    if (Standalone() && !window.Visible()) {
      // Unowned, so it is no window's follower, and with WS_EX_APPWINDOW,
      // so the task bar shows it (set while it is hidden, as the task bar
      // reads the styles when a window shows).
      window.SetOwnerWindow(nullptr);
      window.SetAppWindow(true);
    }
    window.Show(SW_SHOW);
    // A new process may take the foreground (the one that started it had
    // it); a report of a failed start must not open behind other programs.
    if (Standalone()) SetForegroundWindow(window.Handle());
    return;
  }
  window.on_minimize = [] {
    if (Application != nullptr && Application->Native().window != nullptr) {
      Application->Native().window->Minimize();
    }
  };
  window.SetOwnerWindow(application->Handle());
  application->SetLastActive(window.Handle());
  if (!impl_->first_main_showing) {
    application->SetTaskButton(true);
    window.Show(SW_SHOW);
    return;
  }
  // The first showing takes the request the process was started with. A
  // minimised start minimises the application window, which owns the
  // task-bar button, and leaves the form normal behind it: choosing the
  // button restores both. A maximised start maximises the form.
  impl_->first_main_showing = false;
  using Request = win32::ApplicationWindow::StartRequest;
  const Request request = win32::ApplicationWindow::TheStartRequest();
  application->ShowTaskButtonAtStart(request);
  if (request == Request::kMinimized) {
    window.Show(SW_SHOWNOACTIVATE, /*activate=*/false);
    application->HideOwnedUntilRestored();
    return;
  }
  window.Show(request == Request::kMaximized ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL);
}

void TForm::Hide() {
  impl_->window->Hide();
  if (IsMainForm(this) && Application->Native().window != nullptr) {
    Application->Native().window->SetTaskButton(false);
  }
}

bool TForm::Visible() const { return impl_->window->Visible(); }

void TForm::Close() {
  if (IsMainForm(this)) {
    // Ends Run() once the running handler has returned; the window stays
    // until then.
    Application->Terminate();
    return;
  }
  Hide();
}

void TForm::BeginNativeModal() {
  HWND self = impl_->window->NeedHandle();
  HWND active = GetActiveWindow();
  impl_->activate_after_modal = active != self ? active : nullptr;
  // Owned by the window it was opened from, so it stays in front of it and
  // that one is active again when it closes.
  if (!Standalone() && impl_->activate_after_modal != nullptr &&
      win32::FormWindow::FromHandle(impl_->activate_after_modal)) {
    impl_->window->SetOwnerWindow(impl_->activate_after_modal);
  }
  impl_->modal = std::make_unique<win32::ModalDisabling>(self);
  // The others take input again before this one hides, so that Windows
  // does not hand the activation to another program meanwhile.
  impl_->window->on_hiding = [this] {
    if (impl_->modal != nullptr) impl_->modal->Release();
  };
}

void TForm::EndNativeModal() {
  impl_->window->on_hiding = nullptr;
  impl_->modal.reset();
  HWND was_active = impl_->activate_after_modal;
  impl_->activate_after_modal = nullptr;
  if (was_active != nullptr && IsWindow(was_active) && IsWindowVisible(was_active) && IsWindowEnabled(was_active)) {
    SetActiveWindow(was_active);
  }
}

void TForm::SetActiveControl(TControl* control) {
  impl_->window->SetActiveControl(control != nullptr ? control->Native().control.get() : nullptr);
}

TControl* TForm::FocusedControl() const { return ControlOfNative(this, impl_->window->FocusedControl()); }

void TForm::SetTabOrder(std::initializer_list<TControl*> controls) {
  std::vector<win32::NativeControl*> order;
  for (TControl* control : controls) {
    if (control != nullptr) order.push_back(control->Native().control.get());
  }
  impl_->window->SetTabOrder(order);
}

}  // namespace quorvel::forms
