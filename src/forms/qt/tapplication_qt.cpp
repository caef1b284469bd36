#include "forms/tapplication.h"

#include "forms/qt/displaychoice.h"
#include "forms/qt/fontfaces.h"
#include "forms/title.h"
#include "forms/qt/impl.h"
#include "forms/qt/nativeapp.h"
#include "forms/qt/native.h"
#include "forms/tcontrol.h"
#include "forms/tform.h"

#include <QAbstractEventDispatcher>
#include <QAbstractSpinBox>
#include <QIcon>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPalette>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QString>
#include <QStyleFactory>
#include <QTextEdit>
#include <QTimer>
#include <QWindow>

#include <xcb/xcb.h>

namespace quorvel::forms {
namespace {

QColor ToQColor(TColor c) { return QColor(c.r, c.g, c.b); }

void ApplyLookAndFeel(QApplication& app) {
  // Qt's built-in classic style: raised buttons, sunken edit and text boxes,
  // the classic check box and radio marks.
  if (QStyle* classic = QStyleFactory::create("Windows")) app.setStyle(classic);
  QPalette palette(ToQColor(clBtnFace), ToQColor(clBtnFace));
  palette.setColor(QPalette::Base, ToQColor(clWindow));
  palette.setColor(QPalette::Text, ToQColor(clWindowText));
  palette.setColor(QPalette::WindowText, ToQColor(clWindowText));
  palette.setColor(QPalette::ButtonText, ToQColor(clWindowText));
  palette.setColor(QPalette::Light, ToQColor(clBtnHighlight));
  palette.setColor(QPalette::Dark, ToQColor(clBtnShadow));
  palette.setColor(QPalette::Highlight, ToQColor(clHighlight));
  palette.setColor(QPalette::HighlightedText, ToQColor(clHighlightText));
  for (auto role : {QPalette::Text, QPalette::WindowText, QPalette::ButtonText}) {
    palette.setColor(QPalette::Disabled, role, ToQColor(clBtnShadow));
  }
  QApplication::setPalette(palette);
  QApplication::setFont(qt::ToQFont(TFont{}));
}

bool IsEditWidget(const QWidget* widget) {
  if (const TControl* control = qt::ControlOf(widget)) {
    if (control->IsEditBox()) return true;
  }
  return qobject_cast<const QLineEdit*>(widget) != nullptr ||
         qobject_cast<const QPlainTextEdit*>(widget) != nullptr ||
         qobject_cast<const QTextEdit*>(widget) != nullptr ||
         qobject_cast<const QAbstractSpinBox*>(widget) != nullptr;
}

char LetterOfKey(int key) {
  if (key >= Qt::Key_A && key <= Qt::Key_Z) return static_cast<char>('A' + (key - Qt::Key_A));
  if (key >= Qt::Key_0 && key <= Qt::Key_9) return static_cast<char>('0' + (key - Qt::Key_0));
  return '\0';
}

bool IsModifierKey(int key) {
  return key == Qt::Key_Shift || key == Qt::Key_Control || key == Qt::Key_Alt ||
         key == Qt::Key_Meta || key == Qt::Key_AltGr;
}

// The input a refusing window answers with a beep: a button going down, a key
// going down (a modifier alone excepted).
bool IsRefusedInput(const QEvent* event) {
  switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
      return true;
    case QEvent::KeyPress:
      return !IsModifierKey(static_cast<const QKeyEvent*>(event)->key());
    default:
      return false;
  }
}

bool IsDroppedInput(QEvent::Type type) {
  switch (type) {
    case QEvent::MouseButtonRelease:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Wheel:
      return true;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::KeyPress:
      return true;
    default:
      return false;
  }
}

}  // namespace

namespace qt {

bool BlockedByModal(const QWidget* window) {
  if (window == nullptr || Application == nullptr) return false;
  const TForm* modal = Application->ModalForm();
  if (modal == nullptr) return false;
  const QWidget* modal_window = Window(modal);
  if (window->windowType() == Qt::Popup || window->windowType() == Qt::ToolTip) return false;
  for (const QWidget* w = window; w != nullptr; w = w->parentWidget()) {
    if (w == modal_window) return false;
  }
  // Only the program's forms are blocked; a window of another kind opened on
  // top of the modal one (none today) is not.
  return FormOf(window) != nullptr;
}

NativeApp::NativeApp(int& argc, char** argv) : QApplication(argc, argv) {
  installNativeEventFilter(&blocked_input_filter_);
}

NativeApp::~NativeApp() { removeNativeEventFilter(&blocked_input_filter_); }

bool NativeApp::notify(QObject* receiver, QEvent* event) {
  try {
    if (receiver->isWidgetType() && IsDroppedInput(event->type())) {
      auto* widget = static_cast<QWidget*>(receiver);
      if (BlockedByModal(widget->window())) {
        if (IsRefusedInput(event) && Application != nullptr) Application->Beep();
        return true;
      }
      if (PreviewFormKey(widget, event)) return true;
      if (PressMnemonic(widget, event)) return true;
    }
    return QApplication::notify(receiver, event);
  } catch (...) {
    if (Application != nullptr) Application->HandleException(std::current_exception());
    return false;
  }
}

bool NativeApp::PressMnemonic(QWidget* receiver, QEvent* event) {
  if (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride) return false;
  TForm* form = FormOf(receiver);
  if (form == nullptr || receiver->window() != Window(form)) return false;
  const auto* key_event = static_cast<const QKeyEvent*>(event);
  const Qt::KeyboardModifiers modifiers = key_event->modifiers();
  const TMnemonicKey key{
      .letter = LetterOfKey(key_event->key()),
      .alt = modifiers.testFlag(Qt::AltModifier),
      .ctrl_or_meta = modifiers.testAnyFlags(Qt::ControlModifier | Qt::MetaModifier)};
  const bool edit_box_focused = IsEditWidget(QApplication::focusWidget());
  TControl* target = form->MnemonicTarget(key, edit_box_focused);
  // A tab's letter by the same rule, not by the tab bar's own shortcut
  // (which would neither focus the page control nor take a bare letter, and
  // would run before the form's key preview).
  const TForm::TTabMnemonic tab = target == nullptr ? form->TabMnemonicTarget(key, edit_box_focused)
                                                    : TForm::TTabMnemonic{};
  if (target == nullptr && !tab) return false;
  if (event->type() == QEvent::ShortcutOverride) {
    // Claimed, so Qt's shortcut (an animated click, a tab bar's selection)
    // does not run: the key then comes as a KeyPress, which acts.
    event->accept();
    return true;
  }
  if (target != nullptr) {
    target->PressMnemonic();
  } else {
    tab.Select();
  }
  return true;
}

bool NativeApp::BlockedInputFilter::nativeEventFilter(const QByteArray& type, void* message,
                                                      qintptr* /*result*/) {
  if (type != "xcb_generic_event_t") return false;
  const auto* generic = static_cast<const xcb_generic_event_t*>(message);
  const std::uint8_t kind = generic->response_type & 0x7f;
  if (kind != XCB_BUTTON_PRESS && kind != XCB_KEY_PRESS) return false;
  // Key and button events share this layout.
  const auto* input = static_cast<const xcb_button_press_event_t*>(message);
  for (QWidget* window : QApplication::topLevelWidgets()) {
    if (window->windowHandle() == nullptr || window->internalWinId() != input->event) continue;
    if (BlockedByModal(window) && Application != nullptr) Application->Beep();
    break;
  }
  return false;  // Qt drops it itself
}

QApplication* NativeApplication() {
  return Application != nullptr ? Application->Native().app.get() : nullptr;
}

}  // namespace qt

TApplication::Impl::~Impl() = default;

TApplication::TApplication(int& argc, char** argv) : impl_(std::make_unique<Impl>()) {
  // The platform is chosen here, not by Qt's session heuristics (displaychoice.h).
  impl_->arguments = std::make_unique<qt::PlatformArguments>(argc, argv, qt::ChooseDisplay(qt::ReadDisplayEnvironment()));
  impl_->app = std::make_unique<qt::NativeApp>(impl_->arguments->argc(), impl_->arguments->argv());
  Application = this;
  // The main form's closing ends Run(); Qt must not quit on its own, e.g.
  // while the crash reporter's dialog is the only window left.
  QApplication::setQuitOnLastWindowClosed(false);
  qt::RegisterFontFaces();
  ApplyLookAndFeel(*impl_->app);
  title_ = TitleFromExecutable(QApplication::applicationFilePath().toStdString());
  // The application name is X11's WM_CLASS. No display name: Qt would
  // append it to every window caption.
  QApplication::setApplicationName(QString::fromStdString(title_));
}

TApplication::~TApplication() {
  DestroyForms();
  DestroyOwned();
  if (Application == this) Application = nullptr;
}

std::string LowerCase(std::string_view utf8) {
  // QString, so that non-ASCII letters of a UTF-8 file name are handled.
  return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())).toLower().toStdString();
}

void TApplication::SetIcon(std::string_view resource_name) {
  // From a pixmap: a QIcon made from a file name without a suffix would load
  // the MIME database and scan icon-engine plugins at every start.
  const QString path = QStringLiteral(":/") +
                       QString::fromLatin1(resource_name.data(), static_cast<qsizetype>(resource_name.size()));
  QApplication::setWindowIcon(QIcon(QPixmap(path)));
}

void TApplication::PumpMessages(bool wait, std::chrono::milliseconds max_wait) {
  if (!wait) {
    QApplication::processEvents(QEventLoop::AllEvents);
    return;
  }
  // The timer's event ends a wait for max_wait.
  QTimer wake;
  if (max_wait > std::chrono::milliseconds::zero()) {
    wake.setTimerType(Qt::PreciseTimer);
    wake.setSingleShot(true);
    wake.start(max_wait);
  }
  QApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

void TApplication::WakeUp() {
  if (auto* dispatcher = QAbstractEventDispatcher::instance()) dispatcher->wakeUp();
}

void TApplication::NativeBeep(TSound /*sound*/) { QApplication::beep(); }  // X11 has one bell

}  // namespace quorvel::forms
