#include "forms/tform.h"

#include "forms/placement.h"
#include "forms/qt/impl.h"
#include "forms/qt/native.h"
#include "forms/qt/x11frame.h"
#include "forms/tapplication.h"
#include "forms/tcontrol.h"
#include "forms/tmainmenu.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QGuiApplication>
#include <QMenuBar>
#include <QScreen>
#include <QWindow>

#include <algorithm>

namespace quorvel::forms {

namespace qt {

// The top-level widget of a form: hands its events to the form's rules.
//
// Geometry is handed to the window system once, before the first mapping:
// the client size (from an outer size and the frame the window manager says
// it will add) and the frame's place. From then on the manager and the user
// own it; the window only remembers, as it goes away, where the screen had
// it, and asks for that place at the next showing.
class FormWindow final : public QWidget {
public:
  explicit FormWindow(TForm* form) : form_(form) {}

  void setVisible(bool visible) override;

protected:
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

private:
  TForm* form_;
};

}  // namespace qt

namespace {

bool IsMainForm(const TForm* form) {
  return Application != nullptr && Application->MainForm() == form;
}

int MenuHeight(const TForm* form) { return form->Menu() != nullptr ? kMenuBarHeight : 0; }

void ResizeWindow(QWidget* window, bool fixed, int width, int height) {
  width = std::max(width, 0);
  height = std::max(height, 0);
  if (fixed) {
    if (window->minimumSize() != QSize(width, height) ||
        window->maximumSize() != QSize(width, height)) {
      window->setFixedSize(width, height);
    }
    return;
  }
  if (window->size() != QSize(width, height)) window->resize(width, height);
}

// Platforms that draw no frame of their own report an invented one (the
// offscreen platform says 2 px): there the classic metrics stand.
bool PlatformReportsFrames() {
  const QString platform = QGuiApplication::platformName();
  return platform != u"offscreen" && platform != u"minimal" && platform != u"vnc" &&
         platform != u"linuxfb" && platform != u"eglfs" && platform != u"minimalegl";
}

void LayoutAreas(const TForm* form) {
  const TForm::Impl& d = form->Native();
  const int menu_height = MenuHeight(form);
  const int width = d.window->width();
  if (form->Menu() != nullptr) qt::MenuBar(form->Menu())->setGeometry(0, 0, width, menu_height);
  d.client->setGeometry(0, menu_height, width, std::max(d.window->height() - menu_height, 0));
}

void ApplyOuterSize(const TForm* form) {
  const TForm::Impl& d = form->Native();
  if (!d.outer_size) return;
  const TMargins m = form->OuterMargins();
  ResizeWindow(d.window, form->BorderStyle() == bsDialog, d.outer_size->width() - m.left - m.right,
               d.outer_size->height() - m.top - m.bottom);
  LayoutAreas(form);
}

void ApplyWindowFlags(const TForm* form) {
  QWidget* window = form->Native().window;
  const bool was_visible = window->isVisible();
  switch (form->BorderStyle()) {
    case bsSizeable:
      window->setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                             Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);
      window->setMinimumSize(0, 0);
      window->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
      break;
    case bsDialog:
      // A fixed dialog frame with the close box only.
      window->setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                             Qt::WindowCloseButtonHint);
      window->setFixedSize(window->size());
      break;
    case bsNone:
      window->setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
      window->setMinimumSize(0, 0);
      window->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
      break;
  }
  if (was_visible) window->show();
}

// Places the frame's top-left corner. On X11 the client's own position is
// handed over (static gravity: the manager puts the client exactly there and
// its frame around it), worked out from the frame the manager reported or
// said it would add; Qt's frame-inclusive move would use a frame it does
// not know yet before the first mapping.
void PlaceWindow(const TForm* form) {
  TForm::Impl& d = form->Native();
  TPlacement placement;
  if (d.left_at) placement.left_at = TPoint{d.left_at->x(), d.left_at->y()};
  if (d.designed_position) {
    placement.designed = TPoint{d.designed_position->x(), d.designed_position->y()};
  }
  if (!placement.left_at && !placement.designed) {
    QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr) return;
    // Centred on the whole screen, frame included.
    const QRect area = screen->geometry();
    const TMargins m = form->OuterMargins();
    placement.area = {area.x(), area.y(), area.width(), area.height()};
    placement.outer = {d.window->width() + m.left + m.right, d.window->height() + m.top + m.bottom};
  }
  const TPoint at = PlaceForShowing(placement);
  // A window left maximized comes back maximized over its normal box, which
  // the manager then restores it to: the normal box is what is asked for.
  constexpr Qt::WindowStates kEnlarged = Qt::WindowMaximized | Qt::WindowFullScreen;
  const Qt::WindowStates states = d.window->windowState();
  const bool enlarged = (states & kEnlarged) != Qt::WindowStates{};
  if (enlarged) d.window->setWindowState(states & ~kEnlarged);
  const QSize size = enlarged && d.normal_size ? *d.normal_size : d.window->size();
  if (qt::OnX11()) {
    const TMargins m = form->OuterMargins();
    d.window->setGeometry(at.x + m.left, at.y + m.top, size.width(), size.height());
  } else {
    d.window->resize(size);
    d.window->move(at.x, at.y);
  }
  if (enlarged) d.window->setWindowState(states);
}

// Before the first mapping: the frame the window manager will add, then the
// client size an outer size asks for, then the place.
void PlanFirstShowing(const TForm* form) {
  TForm::Impl& d = form->Native();
  if (qt::OnX11()) {
    if (auto frame = qt::RequestFrame(d.window)) d.frame = frame;
  }
  if (d.outer_size) ApplyOuterSize(form);
  PlaceWindow(form);
}

// As the window goes away: its frame's top-left corner where the screen has
// it now (after the user's moves), read from the X server while the window
// is still framed. Qt's own position is a fallback off X11.
void RememberPlace(const TForm* form) {
  TForm::Impl& d = form->Native();
  d.normal_size.reset();
  if (d.window->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)) {
    // Where it goes when restored (Qt keeps the box from before), with the
    // frame of a normal window.
    const QRect normal = d.window->normalGeometry();
    if (!normal.isValid()) return;
    const TMargins m = d.frame.value_or(ClassicMargins(form->BorderStyle()));
    d.left_at = qt::OnX11() ? normal.topLeft() - QPoint(m.left, m.top) : normal.topLeft();
    d.normal_size = normal.size();
    return;
  }
  if (qt::OnX11()) {
    const std::optional<TPoint> origin = qt::ClientOrigin(d.window);
    if (!origin) return;  // never mapped: the planned place stands
    const std::optional<TMargins> frame = qt::ReportedFrame(d.window);
    if (frame) {
      d.frame = frame;
      d.left_at = QPoint(origin->x - frame->left, origin->y - frame->top);
    } else if (!qt::HasWindowManager()) {
      d.left_at = QPoint(origin->x, origin->y);
    }
    // Mapped but not framed yet: the manager has not placed it; the place
    // asked for stands.
    return;
  }
  d.left_at = d.window->pos();
}

// The window a dialog belongs to: the one it was opened from (the window
// active when its modal showing began, or the modal window below it), else
// the main window.
QWidget* OwnerWindow(const TForm* form) {
  const TForm::Impl& d = form->Native();
  if (IsMainForm(form) || form->Standalone() || Application == nullptr) return nullptr;
  auto usable = [&](const QWidget* w) {
    return w != nullptr && w != d.window && w->isVisible() && qt::FormOf(w) != nullptr &&
           w->window() == w;
  };
  if (form->Modal()) {
    if (usable(d.activate_after_modal)) return d.activate_after_modal;
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (usable(w) && w->windowModality() == Qt::ApplicationModal) return w;
    }
  }
  TForm* main = Application->MainForm();
  return main != nullptr ? qt::Window(main) : nullptr;
}

void RestoreFocus(const TForm* form) {
  const TForm::Impl& d = form->Native();
  QWidget* target = d.shown_before && d.focus_at_hide != nullptr ? d.focus_at_hide.data()
                                                                 : d.active_control.data();
  if (target == nullptr || !d.window->isAncestorOf(target)) return;
  target->setFocus(Qt::OtherFocusReason);
}

}  // namespace

namespace qt {

void FormWindow::closeEvent(QCloseEvent* event) {
  if (!IsMainForm(form_)) {
    // Accepted: the form hides, which ends a modal showing. An ignored close
    // event would veto quitting.
    event->accept();
    return;
  }
  Application->Terminate();
  // Inside a handler's message processing the window stays on screen until
  // that handler has returned; Run() then hides it.
  if (Application->NestingDepth() > 0) {
    event->ignore();
  } else {
    event->accept();
  }
}

void FormWindow::setVisible(bool visible) {
  if (!visible && isVisible()) RememberPlace(form_);
  QWidget::setVisible(visible);
}

void FormWindow::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (event->spontaneous()) return;
  TForm::Impl& d = form_->Native();
  RestoreFocus(form_);
  d.shown_before = true;
}

void FormWindow::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  if (event->spontaneous()) return;
  TForm::Impl& d = form_->Native();
  QWidget* focus = focusWidget();
  if (focus != nullptr && isAncestorOf(focus)) d.focus_at_hide = focus;
  // An active window that goes away hands the activation back to the main
  // window, as the window system does for an owned window (a modal showing
  // gives it back to the window that was active before it, in EndNativeModal).
  const bool was_active = isActiveWindow() ||
                          (windowHandle() != nullptr && QGuiApplication::focusWindow() == windowHandle());
  if (!form_->Modal() && !IsMainForm(form_) && was_active && Application != nullptr) {
    TForm* main = Application->MainForm();
    if (main != nullptr && main->Visible()) Window(main)->activateWindow();
  }
}

void FormWindow::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  LayoutAreas(form_);
}

QWidget* Window(const TForm* form) { return form != nullptr ? form->Native().window : nullptr; }

QWidget* Client(const TForm* form) { return form != nullptr ? form->Native().client : nullptr; }

}  // namespace qt

TForm::TForm(TObject* owner) : impl_(std::make_unique<Impl>()) {
  impl_->window = new qt::FormWindow(this);
  impl_->window->setAttribute(Qt::WA_QuitOnClose, false);
  qt::TagForm(impl_->window, this);
  impl_->client = new QWidget(impl_->window);
  impl_->client->show();
  if (Application != nullptr) {
    Application->RegisterForm(this, owner != nullptr && owner == Application);
  }
  SetColor(clBtnFace);
  SetFont(TFont{});
  ApplyWindowFlags(this);
  SetClientSize(320, 240);
}

TForm::~TForm() {
  *alive_ = false;
  // The controls and the menu live inside the window: they go first.
  DestroyOwned();
  if (Application != nullptr) Application->UnregisterForm(this);
  delete impl_->window;
  impl_->window = nullptr;
}

std::string TForm::Caption() const { return impl_->window->windowTitle().toStdString(); }

void TForm::SetCaption(const std::string& caption) {
  impl_->window->setWindowTitle(QString::fromStdString(caption));
}

void TForm::SetBorderStyle(TFormBorderStyle style) {
  if (style == border_style_) return;
  border_style_ = style;
  ApplyWindowFlags(this);
  if (impl_->outer_size) ApplyOuterSize(this);
}

void TForm::SetColor(TColor color) {
  QPalette pal = impl_->window->palette();
  pal.setColor(QPalette::Window, QColor(color.r, color.g, color.b));
  impl_->window->setPalette(pal);
  impl_->window->setAutoFillBackground(true);
}

void TForm::SetFont(const TFont& font) { qt::ApplyFont(impl_->window, font); }

int TForm::ClientWidth() const { return impl_->client->width(); }
int TForm::ClientHeight() const { return impl_->client->height(); }

void TForm::SetClientSize(int width, int height) {
  impl_->outer_size.reset();
  ResizeWindow(impl_->window, border_style_ == bsDialog, width, height + MenuHeight(this));
  LayoutAreas(this);
}

void TForm::SetOuterSize(int width, int height) {
  impl_->outer_size = QSize(width, height);
  ApplyOuterSize(this);
}

TRect TForm::OuterBounds() const {
  const QWidget* w = impl_->window;
  const TMargins m = OuterMargins();
  QPoint at = w->pos();
  if (w->isVisible()) {
    if (const std::optional<TPoint> origin = qt::ClientOrigin(w)) {
      at = QPoint(origin->x - m.left, origin->y - m.top);
    }
  }
  return {at.x(), at.y(), w->width() + m.left + m.right, w->height() + m.top + m.bottom};
}

TMargins TForm::OuterMargins() const {
  const QWidget* w = impl_->window;
  if (qt::OnX11()) {
    if (w->isVisible()) {
      if (const std::optional<TMargins> reported = qt::ReportedFrame(w)) return *reported;
    }
    return impl_->frame.value_or(ClassicMargins(border_style_));
  }
  if (PlatformReportsFrames() && w->isVisible() && w->windowHandle() != nullptr) {
    const QMargins reported = w->windowHandle()->frameMargins();
    if (!reported.isNull()) {
      return {reported.left(), reported.top(), reported.right(), reported.bottom()};
    }
  }
  return ClassicMargins(border_style_);
}

void TForm::SetDesignedPosition(int left, int top) {
  impl_->designed_position = QPoint(left, top);
  if (!impl_->shown_before) impl_->window->move(left, top);
}

void TForm::SetMenu(TMainMenu* menu) {
  const int client_height = impl_->client->height();
  menu_ = menu;
  if (menu_ != nullptr) {
    QMenuBar* bar = qt::MenuBar(menu_);
    bar->setFixedHeight(kMenuBarHeight);
    bar->show();
  }
  // The client area keeps its size; an outer size keeps the window's.
  if (impl_->outer_size) {
    ApplyOuterSize(this);
  } else {
    ResizeWindow(impl_->window, border_style_ == bsDialog, impl_->window->width(),
                 client_height + MenuHeight(this));
  }
  LayoutAreas(this);
}

void TForm::Show() {
  QWidget* window = impl_->window;
  if (!window->isVisible()) {
    // Dialogs stay above the window they belong to and out of the task bar.
    if (QWidget* owner = OwnerWindow(this)) {
      owner->winId();
      window->winId();
      window->windowHandle()->setTransientParent(owner->windowHandle());
    }
    if (impl_->shown_before) {
      PlaceWindow(this);
    } else {
      PlanFirstShowing(this);
    }
    window->show();
    // Qt names the owner (WM_TRANSIENT_FOR) only for windows of its dialog
    // types, and clears it for others as it maps them; a sizeable dialog is
    // a plain window to Qt and is named here, right after the map request
    // (the manager follows the property's change).
    if (QWidget* owner = OwnerWindow(this)) qt::SetTransientFor(window, owner);
  }
  window->raise();
  // Without a window manager nothing else makes the window active.
  window->activateWindow();
  // Platforms without a window system (offscreen) keep a hidden window as the
  // focus window, so asking again to activate it is a no-op for Qt: the
  // widget side has to be told directly.
  if (QGuiApplication::focusWindow() == window->windowHandle() && window->windowHandle() != nullptr &&
      QApplication::activeWindow() != window) {
    QApplication::setActiveWindow(window);
  }
}

void TForm::Hide() { impl_->window->hide(); }

bool TForm::Visible() const { return impl_->window->isVisible(); }

void TForm::Close() {
  if (IsMainForm(this)) {
    // Ends Run() once the running handler has returned; the window stays.
    Application->Terminate();
    return;
  }
  impl_->window->close();
}

void TForm::BeginNativeModal() {
  impl_->activate_after_modal = QApplication::activeWindow();
  impl_->window->setWindowModality(Qt::ApplicationModal);
}

void TForm::EndNativeModal() {
  impl_->window->setWindowModality(Qt::NonModal);
  QWidget* was_active = impl_->activate_after_modal;
  if (was_active != nullptr && was_active != impl_->window && was_active->isVisible()) {
    was_active->activateWindow();
  }
}

void TForm::SetActiveControl(TControl* control) {
  QWidget* widget = qt::Widget(control);
  impl_->active_control = widget;
  if (widget != nullptr && Visible()) widget->setFocus(Qt::OtherFocusReason);
}

TControl* TForm::FocusedControl() const {
  const QWidget* focus = impl_->window->focusWidget();
  if (focus == nullptr || !impl_->window->isAncestorOf(focus)) return nullptr;
  TControl* control = qt::ControlOf(focus);
  return control != nullptr && control->Form() == this ? control : nullptr;
}

void TForm::SetTabOrder(std::initializer_list<TControl*> controls) {
  QWidget* previous = nullptr;
  for (TControl* control : controls) {
    QWidget* widget = qt::Widget(control);
    if (previous != nullptr && widget != nullptr) QWidget::setTabOrder(previous, widget);
    previous = widget;
  }
}

void TForm::SetClientSizeKeepingCentre(int width, int height) {
  QWidget* window = impl_->window;
  if (!window->isVisible()) {
    SetClientSize(width, height);
    return;
  }
  const TRect before = OuterBounds();
  SetClientSize(width, height);
  const TRect after = OuterBounds();
  TRect area{after.left, after.top, after.width, after.height};
  if (const QScreen* on = window->screen()) {
    const QRect available = on->availableGeometry();
    area = {available.x(), available.y(), available.width(), available.height()};
  }
  const TPoint at = KeepCentre(before, {after.width, after.height}, area);
  // The frame's place, as Qt's move() takes it.
  window->move(at.x, at.y);
}

namespace qt {

namespace {

// The classic code of a Qt key, 0 for one without.
TKey ClassicKey(int key) {
  if (key >= Qt::Key_A && key <= Qt::Key_Z) return static_cast<TKey>('A' + (key - Qt::Key_A));
  if (key >= Qt::Key_0 && key <= Qt::Key_9) return static_cast<TKey>('0' + (key - Qt::Key_0));
  switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      return vkReturn;
    case Qt::Key_Escape:
      return vkEscape;
    default:
      return 0;
  }
}

}  // namespace

bool PreviewFormKey(QWidget* receiver, QEvent* event) {
  if (event->type() != QEvent::KeyPress) return false;
  TForm* form = FormOf(receiver);
  if (form == nullptr || !form->KeyPreview || receiver->window() != Window(form)) return false;
  return form->PreviewKey(ClassicKey(static_cast<const QKeyEvent*>(event)->key()));
}

}  // namespace qt

}  // namespace quorvel::forms
