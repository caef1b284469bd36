#pragma once
// The Win32 port's Impl structs: what each class of the form layer holds of
// its native side. Internal to src/forms/win32.

#include "forms/tapplication.h"
#include "forms/tcontrol.h"
#include "forms/tfont.h"
#include "forms/tform.h"
#include "forms/tmainmenu.h"
#include "forms/ttimer.h"
#include "forms/win32/accessibility.h"
#include "forms/win32/applicationwindow.h"
#include "forms/win32/formwindow.h"
#include "forms/win32/menubar.h"
#include "forms/win32/messageloop.h"
#include "forms/win32/nativecontrol.h"
#include "forms/win32/native.h"
#include "forms/win32/timerwindow.h"

#include <memory>

namespace quorvel::forms {

namespace win32 {

// A color of the form layer as Windows shows it: the named system colors
// (button face, window text, ...) as the system has them, others as given.
COLORREF ToColorRef(TColor color);
FontSpec ToFontSpec(const TFont& font);

// The form's window (nullptr for none).
FormWindow* WindowOf(const TForm* form);
// A control's Impl around its native part, added to the form's window (which
// gives it the form's colors and font).
std::unique_ptr<TControl::Impl> MakeImpl(TForm* form, std::unique_ptr<NativeControl> native);


}  // namespace win32

struct TApplication::Impl {
  // First in, last out: every form and control clears its annotations
  // while the service is still there.
  std::unique_ptr<win32::AccessibilityAnnotations> annotations;
  std::unique_ptr<win32::ApplicationWindow> window;
};

struct TForm::Impl {
  std::unique_ptr<win32::FormWindow> window;
  // While shown modally: the other windows disabled, and the window to
  // activate again when the showing ends. Declared after window, so it goes
  // first.
  std::unique_ptr<win32::ModalDisabling> modal;
  HWND activate_after_modal = nullptr;
  bool first_main_showing = true;
  bool annotated = false;  // its window carries an accessibility annotation
};

struct TControl::Impl {
  virtual ~Impl();
  std::unique_ptr<win32::NativeControl> control;
  win32::FormWindow* window = nullptr;  // the form's, which outlives the control
};

struct TMainMenu::Impl {
  std::unique_ptr<win32::MenuBar> bar = std::make_unique<win32::MenuBar>();
};

struct TMenuItem::Impl {
  win32::MenuNode* node = nullptr;  // owned by the bar's tree
  win32::MenuNode* parent = nullptr;
  win32::MenuBar* bar = nullptr;
};

struct TTimer::Impl {
  win32::NativeTimer timer;
};

namespace win32 {

// The control's native part, as its kind.
template <class Native>
Native& NativeOf(const TControl& control) {
  return static_cast<Native&>(*control.Native().control);
}

}  // namespace win32

}  // namespace quorvel::forms
