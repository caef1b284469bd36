// The clipboard on Qt: the CLIPBOARD selection on X11, served by this
// process while it runs. Text given before the application object exists
// waits for its event loop.
#include "forms/tclipboard.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMetaObject>
#include <QMimeData>

#include <mutex>
#include <optional>

namespace quorvel::forms {

void PostPendingClipboardText();

namespace {

void PutOnClipboard(const std::string& text) {
  auto* data = new QMimeData();
  data->setText(QString::fromStdString(text));
  QGuiApplication::clipboard()->setMimeData(data, QClipboard::Clipboard);
}

// Text waiting for the application object.
std::mutex pending_mutex;
std::optional<std::string> pending_text;

void PostPending() {
  QMetaObject::invokeMethod(
      QCoreApplication::instance(),
      [] {
        std::optional<std::string> text;
        {
          std::lock_guard lock(pending_mutex);
          text.swap(pending_text);
        }
        if (text) PutOnClipboard(*text);
      },
      Qt::QueuedConnection);
}

}  // namespace

// For the start-up function below.
void PostPendingClipboardText() {
  bool pending = false;
  {
    std::lock_guard lock(pending_mutex);
    pending = pending_text.has_value();
  }
  if (pending) PostPending();
}

bool TClipboard::SetAsText(const std::string& utf8) {
  if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr) {
    PutOnClipboard(utf8);
    return true;
  }
  std::lock_guard lock(pending_mutex);
  pending_text = utf8;
  return true;
}

TClipboard* Clipboard() {
  static TClipboard clipboard;
  return &clipboard;
}

}  // namespace quorvel::forms

// Text kept before the application object existed goes on the clipboard
// once its event loop runs. At global scope and unqualified, as the macro
// needs.
static void OnQtApplicationMade() { quorvel::forms::PostPendingClipboardText(); }
Q_COREAPP_STARTUP_FUNCTION(OnQtApplicationMade)
