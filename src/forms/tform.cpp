#include "forms/tform.h"

#include "forms/tapplication.h"
#include "forms/tcontrol.h"
#include "forms/tmainmenu.h"
#include "sys/exception.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QScreen>
#include <QTextEdit>
#include <QTimer>
#include <QWindow>

namespace quorvel::forms {
namespace {

// The letter after a single '&' of a caption ("&&" is a literal ampersand),
// upper case; a null QChar when there is none.
QChar MnemonicOf(const QString& caption) {
  for (qsizetype i = 0; i + 1 < caption.size(); ++i) {
    if (caption[i] != u'&') continue;
    if (caption[i + 1] == u'&') {
      ++i;
      continue;
    }
    return caption[i + 1].toUpper();
  }
  return {};
}

bool IsEditBox(const QWidget* widget) {
  return qobject_cast<const QLineEdit*>(widget) != nullptr ||
         qobject_cast<const QPlainTextEdit*>(widget) != nullptr ||
         qobject_cast<const QTextEdit*>(widget) != nullptr ||
         qobject_cast<const QAbstractSpinBox*>(widget) != nullptr;
}

}  // namespace

TForm::TForm(TObject* owner) {
  setAttribute(Qt::WA_QuitOnClose, false);
  client_ = new QWidget(this);
  client_->show();
  if (Application != nullptr) {
    Application->RegisterForm(this, owner != nullptr && owner == Application);
  }
  SetColor(clBtnFace);
  SetFont(TFont{});
  ApplyWindowFlags();
  SetClientSize(320, 240);
}

TForm::~TForm() {
  if (Application != nullptr) Application->UnregisterForm(this);
}

std::string TForm::Caption() const { return windowTitle().toStdString(); }

void TForm::SetCaption(const std::string& caption) {
  setWindowTitle(QString::fromStdString(caption));
}

void TForm::SetBorderStyle(TFormBorderStyle style) {
  if (style == border_style_) return;
  border_style_ = style;
  ApplyWindowFlags();
  if (outer_size_) ApplyOuterSize();
}

void TForm::ApplyWindowFlags() {
  const bool was_visible = isVisible();
  switch (border_style_) {
    case bsSizeable:
      setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                     Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);
      setMinimumSize(0, 0);
      setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
      break;
    case bsDialog:
      // A fixed dialog frame with the close box only.
      setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                     Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
      setFixedSize(size());
      break;
    case bsNone:
      setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
      setMinimumSize(0, 0);
      setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
      break;
  }
  if (was_visible) show();
}

void TForm::SetColor(TColor color) {
  QPalette pal = palette();
  pal.setColor(QPalette::Window, QColor(color.r, color.g, color.b));
  setPalette(pal);
  setAutoFillBackground(true);
}

void TForm::SetFont(const TFont& font) { ApplyFont(this, font); }

int TForm::MenuHeight() const { return menu_ != nullptr ? kMenuBarHeight : 0; }

int TForm::ClientWidth() const { return client_->width(); }
int TForm::ClientHeight() const { return client_->height(); }

namespace {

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

}  // namespace

void TForm::SetClientSize(int width, int height) {
  outer_size_.reset();
  ResizeWindow(this, border_style_ == bsDialog, width, height + MenuHeight());
  LayoutAreas();
}

void TForm::SetOuterSize(int width, int height) {
  outer_size_ = QSize(width, height);
  ApplyOuterSize();
}

namespace {

// Platforms that draw no frame of their own report an invented one (the
// offscreen platform says 2 px): there the classic metrics stand.
bool PlatformReportsFrames() {
  const QString platform = QGuiApplication::platformName();
  return platform != u"offscreen" && platform != u"minimal" && platform != u"vnc" &&
         platform != u"linuxfb" && platform != u"eglfs" && platform != u"minimalegl";
}

}  // namespace

QMargins TForm::OuterMargins() const {
  if (PlatformReportsFrames() && isVisible() && windowHandle() != nullptr) {
    const QMargins reported = windowHandle()->frameMargins();
    if (!reported.isNull()) return reported;
  }
  switch (border_style_) {
    case bsSizeable:
      return {kSizeableFrame, kSizeableFrame + kCaptionHeight, kSizeableFrame, kSizeableFrame};
    case bsDialog:
      return {kDialogFrame, kDialogFrame + kCaptionHeight, kDialogFrame, kDialogFrame};
    case bsNone:
      break;
  }
  return {};
}

void TForm::ApplyOuterSize() {
  if (!outer_size_) return;
  const QMargins m = OuterMargins();
  ResizeWindow(this, border_style_ == bsDialog, outer_size_->width() - m.left() - m.right(),
               outer_size_->height() - m.top() - m.bottom());
  LayoutAreas();
}

void TForm::SetDesignedPosition(int left, int top) {
  designed_position_ = QPoint(left, top);
  if (!shown_before_) move(left, top);
}

void TForm::SetMenu(TMainMenu* menu) {
  const int client_height = client_->height();
  menu_ = menu;
  if (menu_ != nullptr) {
    menu_->Bar()->setFixedHeight(kMenuBarHeight);
    menu_->Bar()->show();
  }
  // The client area keeps its size; an outer size keeps the window's.
  if (outer_size_) {
    ApplyOuterSize();
  } else {
    ResizeWindow(this, border_style_ == bsDialog, width(), client_height + MenuHeight());
  }
  LayoutAreas();
}

void TForm::LayoutAreas() {
  const int menu_height = MenuHeight();
  if (menu_ != nullptr) menu_->Bar()->setGeometry(0, 0, width(), menu_height);
  client_->setGeometry(0, menu_height, width(), std::max(height() - menu_height, 0));
}

bool TForm::IsMainForm() const {
  return Application != nullptr && Application->MainForm() == this;
}

void TForm::PlaceForShowing() {
  if (left_at_) {
    move(*left_at_);
    return;
  }
  if (designed_position_) {
    move(*designed_position_);
    return;
  }
  QScreen* screen = QGuiApplication::primaryScreen();
  if (screen == nullptr) return;
  // Centered on the whole screen, frame included.
  const QRect area = screen->geometry();
  const QMargins m = OuterMargins();
  const int outer_width = width() + m.left() + m.right();
  const int outer_height = height() + m.top() + m.bottom();
  move(area.x() + (area.width() - outer_width) / 2, area.y() + (area.height() - outer_height) / 2);
}

void TForm::Show() {
  if (!isVisible()) {
    PlaceForShowing();
    // Dialogs stay above the main window and out of the task bar.
    if (!IsMainForm() && Application != nullptr && Application->MainForm() != nullptr) {
      QWidget* main = Application->MainForm();
      if (main->windowHandle() != nullptr) {
        winId();
        windowHandle()->setTransientParent(main->windowHandle());
      }
    }
    show();
  }
  raise();
  // Without a window manager nothing else makes the window active.
  activateWindow();
  // Platforms without a window system (offscreen) keep a hidden window as the
  // focus window, so asking again to activate it is a no-op for Qt: the
  // widget side has to be told directly.
  if (QGuiApplication::focusWindow() == windowHandle() && windowHandle() != nullptr &&
      QApplication::activeWindow() != this) {
    QApplication::setActiveWindow(this);
  }
}

void TForm::Hide() { hide(); }

void TForm::Close() {
  if (IsMainForm()) {
    // Ends Run() once the running handler has returned; the window stays.
    Application->Terminate();
    return;
  }
  close();
}

int TForm::ShowModal() {
  if (isVisible()) throw sys::Exception("Cannot make a visible window modal");
  QPointer<TForm> self(this);
  QPointer<QWidget> was_active = QApplication::activeWindow();
  setWindowModality(Qt::ApplicationModal);
  modal_ = true;
  Show();
  // One loop of processEvents: a quit request noted meanwhile does not end
  // the showing, as QDialog::exec would.
  while (self != nullptr && self->isVisible()) {
    if (Application != nullptr) {
      Application->ProcessOneBatch(true);
    } else {
      QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
  }
  if (self == nullptr) return mrCancel;
  modal_ = false;
  setWindowModality(Qt::NonModal);
  if (was_active != nullptr && was_active != this && was_active->isVisible()) {
    was_active->activateWindow();
  }
  return mrCancel;
}

void TForm::SetActiveControl(QWidget* control) {
  active_control_ = control;
  if (control != nullptr && isVisible()) control->setFocus(Qt::OtherFocusReason);
}

void TForm::SetTabOrder(std::initializer_list<QWidget*> controls) {
  QWidget* previous = nullptr;
  for (QWidget* control : controls) {
    if (previous != nullptr && control != nullptr) QWidget::setTabOrder(previous, control);
    previous = control;
  }
}

void TForm::RestoreFocus() {
  QWidget* target = shown_before_ && focus_at_hide_ != nullptr ? focus_at_hide_.data()
                                                               : active_control_.data();
  if (target == nullptr || !isAncestorOf(target)) return;
  target->setFocus(Qt::OtherFocusReason);
}

void TForm::closeEvent(QCloseEvent* event) {
  if (!IsMainForm()) {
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

void TForm::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (event->spontaneous()) return;
  RestoreFocus();
  shown_before_ = true;
  if (outer_size_) {
    // The window manager reports its frame only once the window is mapped.
    QTimer::singleShot(0, this, [this] { ApplyOuterSize(); });
  }
}

void TForm::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  if (event->spontaneous()) return;
  left_at_ = pos();
  QWidget* focus = focusWidget();
  if (focus != nullptr && isAncestorOf(focus)) focus_at_hide_ = focus;
  // An active window that goes away hands the activation back to the main
  // window, as the window system does for an owned window (a modal showing
  // gives it back to the window that was active before it, in ShowModal).
  const bool was_active = isActiveWindow() ||
                          (windowHandle() != nullptr && QGuiApplication::focusWindow() == windowHandle());
  if (!modal_ && !IsMainForm() && was_active && Application != nullptr) {
    TForm* main = Application->MainForm();
    if (main != nullptr && main->isVisible()) main->activateWindow();
  }
}

void TForm::moveEvent(QMoveEvent* event) {
  QWidget::moveEvent(event);
  if (outer_size_ && isVisible()) ApplyOuterSize();
}

void TForm::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  LayoutAreas();
}

void TForm::keyPressEvent(QKeyEvent* event) {
  if (bare_mnemonics_ && PressBareMnemonic(event)) {
    event->accept();
    return;
  }
  QWidget::keyPressEvent(event);
}

bool TForm::PressBareMnemonic(QKeyEvent* event) {
  if (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) {
    return false;
  }
  const QString text = event->text();
  if (text.size() != 1 || !text[0].isLetterOrNumber()) return false;
  if (IsEditBox(QApplication::focusWidget())) return false;
  const QChar letter = text[0].toUpper();
  const auto buttons = client_->findChildren<QAbstractButton*>();
  for (QAbstractButton* button : buttons) {
    if (!button->isVisibleTo(this) || !button->isEnabled()) continue;
    if (MnemonicOf(button->text()) != letter) continue;
    if (qobject_cast<QCheckBox*>(button) != nullptr || qobject_cast<QRadioButton*>(button) != nullptr) {
      button->setFocus(Qt::ShortcutFocusReason);
    }
    button->click();
    return true;
  }
  return false;
}

}  // namespace quorvel::forms
