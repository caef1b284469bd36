/*
 * Reaches the GUI thread through the QApplication, and copes with there being none yet.
 */
#include "forms/guithread.h"

#include "forms/qt/native.h"

#include <QApplication>
#include <QMetaObject>
#include <QThread>
#include <QtGlobal>

namespace quorvel::forms {

bool Queue(std::function<void()> task) {
  QApplication* app = qt::NativeApplication();
  if (app == nullptr) return false;
  // Queued even when called on the GUI thread, so the task does not run inside this call.
  return QMetaObject::invokeMethod(app, std::move(task), Qt::QueuedConnection);
}

bool IsGuiThread() {
  const QApplication* app = qt::NativeApplication();
  return app != nullptr && QThread::currentThread() == app->thread();
}

std::string WindowSystemName() {
  std::string text = std::string("Qt ") + qVersion();
  // The platform name is added only once an application object exists; before that the text is the
  // Qt version alone.
  if (QCoreApplication::instance() != nullptr) {
    text += ", platform plugin " + QGuiApplication::platformName().toStdString();
  }
  return text;
}

}  // namespace quorvel::forms
