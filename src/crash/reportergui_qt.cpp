// The reporter's GUI on Qt Widgets: the form layer's report dialog, the
// clipboard, QApplication::beep, queued calls to the application object.
#include "crash/reportergui.h"

#include <QApplication>
#include <QClipboard>
#include <QMetaObject>
#include <QMimeData>
#include <QThread>
#include <QWidget>
#include <QtGlobal>

#include <mutex>
#include <optional>

#include "crash/reportdialog.h"
#include "forms/qt/native.h"
#include "forms/tapplication.h"

namespace quorvel::crash {
namespace {

void PutOnClipboard(const std::string& text) {
  auto* data = new QMimeData();
  data->setText(QString::fromLocal8Bit(text.data(), static_cast<qsizetype>(text.size())));
  QGuiApplication::clipboard()->setMimeData(data);
}

class QtReporterGui final : public ReporterGui {
public:
  bool Available() const override { return forms::Application != nullptr; }

  bool OnGuiThread() const override {
    return Available() && QThread::currentThread() == forms::qt::NativeApplication()->thread();
  }

  bool PostToGuiThread(std::function<void()> task) override {
    if (!Available()) return false;
    return QMetaObject::invokeMethod(forms::qt::NativeApplication(), std::move(task), Qt::QueuedConnection);
  }

  void Beep() override { QApplication::beep(); }

  std::string Describe() const override {
    std::string text = std::string("Qt ") + qVersion();
    if (QCoreApplication::instance() != nullptr) {
      text += ", platform plugin " + QGuiApplication::platformName().toStdString();
    }
    return text;
  }

  void SetClipboardText(const std::string& text) override {
    if (OnGuiThread()) {
      PutOnClipboard(text);
      return;
    }
    // No GUI yet: the text waits for the application object's event loop.
    std::lock_guard lock(mutex_);
    pending_clipboard_ = text;
    if (QCoreApplication::instance() != nullptr) PostPendingClipboard();
  }

  ReportChoices ShowDialog(Report& report, const std::string& title, bool offer_restart, bool program_ends,
                           const std::function<void()>& on_closed) override {
    // The dialog may be the only window on screen (a failed start-up): its
    // closing must not end the application's event loop.
    const bool quit_on_last = QGuiApplication::quitOnLastWindowClosed();
    QGuiApplication::setQuitOnLastWindowClosed(false);
    ReportDialog dialog(report, title, offer_restart, program_ends);
    if (on_dialog_shown_) {
      QMetaObject::invokeMethod(
          forms::qt::Window(&dialog), [&dialog, hook = on_dialog_shown_] { hook(dialog); }, Qt::QueuedConnection);
    }
    dialog.ShowModal();
    QGuiApplication::setQuitOnLastWindowClosed(quit_on_last);
    if (on_closed) on_closed();
    return ReportChoices{dialog.CopyChecked(), dialog.RestartPressed()};
  }

  void SetOnDialogShown(std::function<void(ReportDialog&)> hook) override { on_dialog_shown_ = std::move(hook); }

  // Called when the application object is made, and when text arrives after.
  void PostPendingClipboard() {
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [this] {
          std::optional<std::string> text;
          {
            std::lock_guard lock(mutex_);
            text.swap(pending_clipboard_);
          }
          if (text) PutOnClipboard(*text);
        },
        Qt::QueuedConnection);
  }

  bool HasPendingClipboard() {
    std::lock_guard lock(mutex_);
    return pending_clipboard_.has_value();
  }

private:
  std::function<void(ReportDialog&)> on_dialog_shown_;
  std::mutex mutex_;
  std::optional<std::string> pending_clipboard_;
};

QtReporterGui& TheQtGui() {
  static QtReporterGui* const gui = new QtReporterGui();  // never destroyed: threads may report late
  return *gui;
}

// Text handed over before the application object existed is put on the
// clipboard once its event loop runs.
void OnApplicationMade() {
  if (TheQtGui().HasPendingClipboard()) TheQtGui().PostPendingClipboard();
}

}  // namespace

ReporterGui& TheReporterGui() { return TheQtGui(); }

}  // namespace quorvel::crash

// At global scope and unqualified, as the macro needs.
static void OnQtApplicationMade() { quorvel::crash::OnApplicationMade(); }
Q_COREAPP_STARTUP_FUNCTION(OnQtApplicationMade)
