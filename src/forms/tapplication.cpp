#include "forms/tapplication.h"

#include "forms/fontfaces.h"
#include "forms/tfont.h"
#include "forms/tform.h"
#include "sys/exception.h"

#include <QAbstractEventDispatcher>
#include <QPalette>
#include <QString>
#include <QStyleFactory>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <typeinfo>

namespace quorvel::forms {

TApplication* Application = nullptr;

namespace {

QColor ToQColor(TColor c) { return QColor(c.r, c.g, c.b); }

// Counts one level of message processing inside a handler.
class NestingScope {
public:
  explicit NestingScope(int& depth) : depth_(depth) { ++depth_; }
  ~NestingScope() { --depth_; }
  NestingScope(const NestingScope&) = delete;
  NestingScope& operator=(const NestingScope&) = delete;

private:
  int& depth_;
};

void WriteDefaultReport(const std::string& title, std::exception_ptr error) {
  std::string text;
  try {
    std::rethrow_exception(error);
  } catch (const sys::Exception& e) {
    text = std::string(e.ClassName()) + ": " + e.Message();
  } catch (const std::exception& e) {
    text = std::string(typeid(e).name()) + ": " + e.what();
  } catch (...) {
    text = "unknown exception";
  }
  std::fprintf(stderr, "%s: %s\n", title.c_str(), text.c_str());
}

}  // namespace

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {
  Application = this;
  // The main form's closing ends Run(); Qt must not quit on its own, e.g.
  // while the crash reporter's dialog is the only window left.
  setQuitOnLastWindowClosed(false);
  RegisterFonts();
  ApplyLookAndFeel();
  // The application name is X11's WM_CLASS. No display name: Qt would
  // append it to every window caption.
  setApplicationName(QString::fromStdString(
      TitleFromExecutable(applicationFilePath().toStdString())));
}

TApplication::~TApplication() {
  DestroyForms();
  if (Application == this) Application = nullptr;
}

std::string TApplication::TitleFromExecutable(std::string_view path) {
  const std::string name = std::filesystem::path(std::string(path)).filename().string();
  const std::string stem = name.substr(0, name.find('.'));
  if (stem.empty()) return stem;
  // The first character stays as it is; the rest goes to lower case
  // (QString so that non-ASCII letters of a UTF-8 file name are handled).
  const QString whole = QString::fromStdString(stem);
  const int first_length = whole.at(0).isHighSurrogate() && whole.size() > 1 ? 2 : 1;
  return (whole.left(first_length) + whole.mid(first_length).toLower()).toStdString();
}

std::string TApplication::Title() const { return applicationName().toStdString(); }

void TApplication::SetIcon(const QIcon& icon) { setWindowIcon(icon); }

void TApplication::RegisterFonts() { RegisterFontFaces(); }

void TApplication::ApplyLookAndFeel() {
  if (QStyle* fusion = QStyleFactory::create("Fusion")) setStyle(fusion);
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
  setPalette(palette);
  setFont(ToQFont(TFont{}));
}

void TApplication::RegisterForm(TForm* form, bool owned) {
  if (owned) owned_forms_.push_back(form);
}

void TApplication::UnregisterForm(TForm* form) {
  std::erase(owned_forms_, form);
  if (main_form_ == form) main_form_ = nullptr;
}

void TApplication::AdoptForm(TForm* form) {
  if (main_form_ == nullptr) main_form_ = form;
}

void TApplication::DestroyForms() {
  // Reverse order of creation: the main form, created first, goes last.
  while (!owned_forms_.empty()) {
    TForm* form = owned_forms_.back();
    owned_forms_.pop_back();
    delete form;  // its destructor unregisters it (already gone from the list)
  }
}

int TApplication::Run() {
  if (main_form_ == nullptr) return 0;
  main_form_->Show();
  // Terminated() is looked at only here, between two top-level dispatches:
  // a quit noted inside a handler takes effect once that handler returned.
  while (!terminated_ && main_form_ != nullptr) {
    processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
  }
  if (main_form_ != nullptr) main_form_->hide();
  terminated_ = false;  // the request is taken by this loop
  return 0;
}

void TApplication::ProcessMessages() {
  NestingScope scope(nesting_depth_);
  processEvents(QEventLoop::AllEvents);
}

void TApplication::ProcessMessagesFor(std::chrono::milliseconds max_wait) {
  NestingScope scope(nesting_depth_);
  if (max_wait <= std::chrono::milliseconds::zero()) {
    processEvents(QEventLoop::AllEvents);
    return;
  }
  // Waits only when nothing is pending; the timer's event ends the wait.
  QTimer wake;
  wake.setTimerType(Qt::PreciseTimer);
  wake.setSingleShot(true);
  wake.start(max_wait);
  processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

void TApplication::ProcessOneBatch(bool wait) {
  NestingScope scope(nesting_depth_);
  processEvents(wait ? QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents
                     : QEventLoop::AllEvents);
}

void TApplication::Terminate() {
  terminated_ = true;
  if (auto* dispatcher = QAbstractEventDispatcher::instance()) dispatcher->wakeUp();
}

void TApplication::HandleException(std::exception_ptr error) noexcept {
  if (!error) return;
  try {
    std::rethrow_exception(error);
  } catch (const sys::EAbort&) {
    return;  // the silent one
  } catch (...) {
  }
  try {
    if (OnException) {
      OnException(error);
    } else {
      WriteDefaultReport(Title(), error);
    }
  } catch (...) {
    try {
      std::fputs("Exception in the application's exception handling: ", stderr);
      WriteDefaultReport(Title(), std::current_exception());
    } catch (...) {
    }
  }
}

bool TApplication::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (...) {
    HandleException(std::current_exception());
    return false;
  }
}

}  // namespace quorvel::forms
