#pragma once
// The Qt port's Impl structs: what each class of the form layer holds of Qt.
// Internal to src/forms/qt.

#include "forms/tapplication.h"
#include "forms/tcontrol.h"
#include "forms/tform.h"
#include "forms/tmainmenu.h"
#include "forms/ttimer.h"

#include <QApplication>
#include <QMargins>
#include <QMarginsF>
#include <QPoint>
#include <QPointF>
#include <QPointer>
#include <QSize>
#include <QSizeF>
#include <QTimer>
#include <QWidget>

#include <memory>
#include <optional>

class QMenu;
class QMenuBar;

namespace quorvel::forms {

namespace qt {

// The QApplication, with a last net for exceptions that leave an event
// handler outside Dispatch(), the immediate mnemonics, and the beep for input
// that a modal showing refuses.
class NativeApp;
// A form's top-level widget, handing its events to the form.
class FormWindow;
// The command line handed to the QApplication (displaychoice.h).
class PlatformArguments;

// Applies font and font color to a widget (color as window text, text and
// button text, so every kind of control shows it).
void ApplyFont(QWidget* widget, const TFont& font);

// Marks widget as the native side of control (for ControlOf), window as the
// one of form (for FormOf).
void Tag(QWidget* widget, TControl* control);
void TagForm(QWidget* window, TForm* form);

}  // namespace qt

struct TApplication::Impl {
  std::unique_ptr<qt::PlatformArguments> arguments;  // outlives app, which keeps them
  std::unique_ptr<qt::NativeApp> app;
  ~Impl();
};

struct TForm::Impl {
  qt::FormWindow* window = nullptr;  // owned: deleted by ~TForm
  QWidget* client = nullptr;         // child of window
  std::optional<QSize> outer_size;
  std::optional<QPoint> designed_position;
  // Outer top-left when last hidden, as the screen had it, and the frame the
  // window system said it puts around the window: logical pixels, with the
  // fraction a scale factor leaves (x11frame.h).
  std::optional<QPointF> left_at;
  std::optional<QMarginsF> frame;
  std::optional<QSizeF> left_size;
  QPointF client_at;  // where the client area was last placed, in root coordinates  // the client size when last hidden, as the screen had it
  bool frame_planned = false;  // the first showing was planned with the manager's own answer
  std::optional<QSize> normal_size;  // the size to restore to, when last hidden maximized
  bool shown_before = false;
  QPointer<QWidget> active_control;
  QPointer<QWidget> focus_at_hide;
  QPointer<QWidget> activate_after_modal;
};

struct TControl::Impl {
  explicit Impl(QWidget* w) : widget(w) {}
  virtual ~Impl();
  Impl(const Impl&) = delete;
  Impl& operator=(const Impl&) = delete;
  QWidget* widget = nullptr;  // owned, a child of the form's client area
};

struct TMainMenu::Impl {
  QMenuBar* bar = nullptr;  // a child of the form's window
};

struct TMenuItem::Impl {
  QWidget* container = nullptr;  // the bar or the parent's menu
  QAction* action = nullptr;
  QMenu* submenu = nullptr;
};

struct TTimer::Impl {
  QTimer timer;
};

}  // namespace quorvel::forms
