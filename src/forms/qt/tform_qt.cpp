#include "forms/tform.h"

#include "forms/placement.h"
#include "forms/qt/accessibility.h"
#include "forms/qt/impl.h"
#include "forms/qt/native.h"
#include "forms/qt/nativeapp.h"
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
#include <cmath>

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
  bool event(QEvent* event) override;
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

// The frame around the window in logical pixels (with fractions on X11):
// reported by the window system where it does, the one the manager said it
// would add before the window was mapped, else the classic one. A window
// without a border has none, whatever a manager would answer for a framed
// window.
QMarginsF FrameOf(const TForm* form) {
  const TForm::Impl& d = form->Native();
  const QWidget* w = d.window;
  if (qt::OnX11()) {
    if (w->isVisible()) {
      if (const std::optional<QMarginsF> reported = qt::ReportedFrame(w)) return *reported;
    }
    if (form->BorderStyle() == bsNone) return {};
    if (d.frame) return *d.frame;
  } else if (PlatformReportsFrames() && w->isVisible() && w->windowHandle() != nullptr) {
    const QMargins reported = w->windowHandle()->frameMargins();
    if (!reported.isNull()) return QMarginsF(reported);
  }
  const TMargins m = ClassicMargins(form->BorderStyle());
  return QMarginsF(m.left, m.top, m.right, m.bottom);
}

void ApplyOuterSize(const TForm* form) {
  const TForm::Impl& d = form->Native();
  if (!d.outer_size) return;
  const QMarginsF m = FrameOf(form);
  ResizeWindow(d.window, form->BorderStyle() == bsDialog,
               static_cast<int>(std::lround(d.outer_size->width() - m.left() - m.right())),
               static_cast<int>(std::lround(d.outer_size->height() - m.top() - m.bottom())));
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
      // A fixed dialog frame with the close box only. A window of its own is
      // a normal window to the manager: some task bars leave out a dialog
      // that belongs to no other window.
      window->setWindowFlags((form->Standalone() ? Qt::Window : Qt::Dialog) | Qt::CustomizeWindowHint |
                             Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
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

// The client size the window is to have on the screen: the one it was left
// with, else the one its outer size leaves inside the frame (with the
// fraction a scale factor leaves), else the widget's own.
QSizeF WantedClientSize(const TForm* form) {
  const TForm::Impl& d = form->Native();
  if (d.left_size) return *d.left_size;
  if (d.outer_size) {
    // Whole device pixels for the outer size and the frame, so that the two
    // add up to the outer size scaled and rounded once.
    const double scale = qt::OnX11() ? qt::Scale(d.window) : 1.0;
    auto device = [scale](double logical) { return static_cast<double>(std::lround(logical * scale)); };
    const QMarginsF m = FrameOf(form);
    return QSizeF((device(d.outer_size->width()) - device(m.left() + m.right())) / scale,
                  (device(d.outer_size->height()) - device(m.top() + m.bottom())) / scale);
  }
  return QSizeF(d.window->size());
}

// Places the frame's top-left corner. On X11 the client's own position is
// handed over (static gravity: the manager puts the client exactly there and
// its frame around it), worked out from the frame the manager reported or
// said it would add; Qt's frame-inclusive move would use a frame it does
// not know yet before the first mapping. The place is worked out in the
// screen's device pixels, so that centring puts the odd pixel where the rule
// says and a place left is asked for again to the pixel.
void PlaceWindow(const TForm* form) {
  TForm::Impl& d = form->Native();
  const bool x11 = qt::OnX11();
  const double scale = x11 ? qt::Scale(d.window) : 1.0;
  auto device = [scale](double logical) { return static_cast<int>(std::lround(logical * scale)); };
  const QMarginsF m = FrameOf(form);
  TPlacement placement;
  if (d.left_at) placement.left_at = TPoint{device(d.left_at->x()), device(d.left_at->y())};
  if (d.designed_position) {
    placement.designed = TPoint{device(d.designed_position->x()), device(d.designed_position->y())};
  }
  if (!placement.left_at && !placement.designed) {
    // Centred on the whole screen, frame included.
    std::optional<QRectF> area = x11 ? qt::ScreenArea(d.window) : std::nullopt;
    if (!area) {
      QScreen* screen = QGuiApplication::primaryScreen();
      if (screen == nullptr) return;
      area = QRectF(screen->geometry());
    }
    const QSizeF client = WantedClientSize(form);
    placement.area = {device(area->x()), device(area->y()), device(area->width()), device(area->height())};
    placement.outer = {device(client.width() + m.left() + m.right()),
                       device(client.height() + m.top() + m.bottom())};
  }
  const TPoint at_device = PlaceForShowing(placement);
  const QPointF at(at_device.x / scale, at_device.y / scale);
  // A window left maximized comes back maximized over its normal box, which
  // the manager then restores it to: the normal box is what is asked for.
  constexpr Qt::WindowStates kEnlarged = Qt::WindowMaximized | Qt::WindowFullScreen;
  const Qt::WindowStates states = d.window->windowState();
  const bool enlarged = (states & kEnlarged) != Qt::WindowStates{};
  if (enlarged) d.window->setWindowState(states & ~kEnlarged);
  const QSize size = enlarged && d.normal_size ? *d.normal_size : d.window->size();
  if (x11) {
    const QPointF client(at.x() + m.left(), at.y() + m.top());
    // Qt keeps its own, whole-pixel copy of the place; the server is told
    // the exact one.
    d.window->setGeometry(QRect(client.toPoint(), size));
    qt::MoveClient(d.window, client);
    d.client_at = client;
  } else {
    d.window->resize(size);
    d.window->move(at.toPoint());
  }
  if (enlarged) d.window->setWindowState(states);
}

// Before the first mapping: the frame the window manager will add, then the
// client size an outer size asks for, then the place.
void PlanFirstShowing(const TForm* form) {
  TForm::Impl& d = form->Native();
  if (qt::OnX11() && form->BorderStyle() != bsNone) {
    if (auto frame = qt::RequestFrame(d.window)) d.frame = frame;
    d.frame_planned = d.frame.has_value();
  } else {
    d.frame_planned = true;
  }
  if (d.outer_size) ApplyOuterSize(form);
  PlaceWindow(form);
}

// Right after the first mapping of a window whose manager did not say in
// time which frame it would add: the frame it has put around the window,
// once it has framed it; size and place are planned again with that frame,
// before the window is first drawn (its first paint waits for the event
// loop).
void CorrectFirstShowing(const TForm* form) {
  TForm::Impl& d = form->Native();
  if (d.frame_planned) return;
  d.frame_planned = true;
  const std::optional<QMarginsF> frame = qt::AwaitFrame(d.window);
  if (!frame || (d.frame && *frame == *d.frame)) return;
  d.frame = frame;
  if (d.outer_size) ApplyOuterSize(form);
  PlaceWindow(form);
}

// As the window goes away: its frame's top-left corner where the screen has
// it now (after the user's moves), read from the X server while the window
// is still framed. Qt's own position is a fallback off X11.
void RememberPlace(const TForm* form) {
  TForm::Impl& d = form->Native();
  d.normal_size.reset();
  d.left_size.reset();
  if (d.window->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)) {
    // Where it goes when restored (Qt keeps the box from before), with the
    // frame of a normal window.
    const QRect normal = d.window->normalGeometry();
    if (!normal.isValid()) return;
    const TMargins classic = ClassicMargins(form->BorderStyle());
    const QMarginsF m = d.frame.value_or(QMarginsF(classic.left, classic.top, classic.right, classic.bottom));
    d.left_at = qt::OnX11() ? QPointF(normal.topLeft()) - QPointF(m.left(), m.top()) : QPointF(normal.topLeft());
    d.normal_size = normal.size();
    return;
  }
  if (qt::OnX11()) {
    const std::optional<QPointF> origin = qt::ClientOrigin(d.window);
    if (!origin) return;  // never mapped: the planned place stands
    d.left_size = qt::ClientSize(d.window);
    const std::optional<QMarginsF> frame = qt::ReportedFrame(d.window);
    if (frame) {
      if (form->BorderStyle() != bsNone) d.frame = frame;
      d.left_at = QPointF(origin->x() - frame->left(), origin->y() - frame->top());
    } else if (!qt::HasWindowManager()) {
      d.left_at = *origin;
    }
    // Mapped but not framed yet: the manager has not placed it; the place
    // asked for stands.
    return;
  }
  d.left_at = QPointF(d.window->pos());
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

// A window that a modal showing blocks and that comes back to the screen or
// becomes active (its task-bar entry clicked, say) brings the modal window
// back with it, out of the minimized state some managers leave it in: the
// blocked window takes no input, so the modal one must be findable.
//
// A modal window minimized by its own box takes the window it blocks with it,
// as the window system does for an application's windows (some managers
// minimize the dialog alone and leave its owner taking no input): so the
// owner's task-bar entry brings both back.
bool FormWindow::event(QEvent* event) {
  const bool result = QWidget::event(event);
  const QEvent::Type type = event->type();
  if (type == QEvent::WindowStateChange && isMinimized() && Application != nullptr &&
      Application->ModalForm() == form_) {
    TForm* main = Application->MainForm();
    QWidget* owner = main != nullptr ? Window(main) : nullptr;
    if (owner != nullptr && owner != this && owner->isVisible() && !owner->isMinimized()) owner->showMinimized();
  }
  if ((type == QEvent::WindowActivate || type == QEvent::WindowStateChange) && !isMinimized() &&
      isVisible() && BlockedByModal(this)) {
    QWidget* modal = Window(Application->ModalForm());
    if (modal != nullptr && modal->isVisible()) {
      if (modal->isMinimized()) modal->setWindowState(modal->windowState() & ~Qt::WindowMinimized);
      modal->raise();
      modal->activateWindow();
    }
  }
  return result;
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
  qt::RefreshAccessible(impl_->window);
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

void TForm::ApplyAccessibleDescription() {
  impl_->window->setAccessibleDescription(QString::fromStdString(AccessibleDescription()));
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
  const QMarginsF m = FrameOf(this);
  QPointF at = w->pos();
  QSizeF size = w->size();
  if (w->isVisible()) {
    if (const std::optional<QPointF> origin = qt::ClientOrigin(w)) {
      at = QPointF(origin->x() - m.left(), origin->y() - m.top());
      size = qt::ClientSize(w).value_or(size);
    }
  }
  auto whole = [](double v) { return static_cast<int>(std::lround(v)); };
  return {whole(at.x()), whole(at.y()), whole(size.width() + m.left() + m.right()),
          whole(size.height() + m.top() + m.bottom())};
}

TMargins TForm::OuterMargins() const {
  const QMarginsF m = FrameOf(this);
  auto whole = [](double v) { return static_cast<int>(std::lround(v)); };
  return {whole(m.left()), whole(m.top()), whole(m.right()), whole(m.bottom())};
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
    // Standalone is set after the border style: its window type follows now.
    if (border_style_ == bsDialog && Standalone() != (window->windowType() == Qt::Window)) {
      ApplyWindowFlags(this);
    }
    // Dialogs stay above the window they belong to and out of the task bar.
    if (QWidget* owner = OwnerWindow(this)) {
      owner->winId();
      window->winId();
      window->windowHandle()->setTransientParent(owner->windowHandle());
    }
    // One task-bar entry for the program, the main window's, and one for a
    // window of its own: the others stay off it (asked anew at every
    // mapping; managers drop the state of a window that goes away).
    if (!IsMainForm(this) && !Standalone()) qt::SetSkipTaskbar(window);
    if (qt::OnX11()) {
      // Under a scale factor Qt asks the manager for a resize step of a
      // whole logical pixel from a base size of -1 logical pixel, which some
      // managers (fluxbox) turn into a window 65535 pixels wide. No base.
      window->winId();
      window->windowHandle()->setBaseSize(QSize(0, 0));
    }
    const bool first = !impl_->shown_before;
    if (first) {
      PlanFirstShowing(this);
    } else {
      PlaceWindow(this);
    }
    window->show();
    if (first) CorrectFirstShowing(this);
    if (qt::OnX11() && !(window->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen))) {
      // Qt hands the server its own whole-pixel copy of the place as it maps
      // the window: the exact one follows (the manager takes both in order,
      // before it shows the window).
      qt::MoveClient(window, impl_->client_at);
      qt::ResizeClient(window, WantedClientSize(this));
    }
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
  qt::NotifyModalChanged(impl_->window);
}

void TForm::EndNativeModal() {
  impl_->window->setWindowModality(Qt::NonModal);
  qt::NotifyModalChanged(impl_->window);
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
