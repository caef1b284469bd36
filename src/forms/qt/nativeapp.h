#pragma once
// The Qt port's QApplication. Internal to src/forms/qt.
//
// Its notify() is where every event passes: it
// - hands a key going down on a form to the form's key preview first;
// - presses a form's mnemonic control, or selects the page of a page
//   control's tab, when its key goes down (acting at once, before Qt's own
//   shortcut, which would run an animated click ~100 ms later or select the
//   tab without the focus), and drops the key;
// - drops a mouse press or key that reaches another window of the program
//   while a form is shown modally, with a beep (Qt drops the ones that come
//   from the window system itself silently: the native filter beeps for those);
// - hands an exception that leaves an event handler outside Dispatch() to the
//   application's handling.

#include <QAbstractNativeEventFilter>
#include <QApplication>

namespace quorvel::forms::qt {

class NativeApp final : public QApplication {
public:
  NativeApp(int& argc, char** argv);
  ~NativeApp() override;
  NativeApp(const NativeApp&) = delete;
  NativeApp& operator=(const NativeApp&) = delete;

  bool notify(QObject* receiver, QEvent* event) override;

private:
  // Beeps for a click or key the window system sends to a window a modal
  // showing blocks (Qt drops those before notify()).
  class BlockedInputFilter final : public QAbstractNativeEventFilter {
  public:
    bool nativeEventFilter(const QByteArray& type, void* message, qintptr* result) override;
  };

  bool PressMnemonic(QWidget* receiver, QEvent* event);

  BlockedInputFilter blocked_input_filter_;
};

// Hands a key going down on a form's window to the form's key preview
// (TForm::PreviewKey); true when the form took it.
bool PreviewFormKey(QWidget* receiver, QEvent* event);

// Whether window is a window of the program that the modal showing in
// progress blocks (popups and the modal form's own windows are not).
bool BlockedByModal(const QWidget* window);

}  // namespace quorvel::forms::qt
