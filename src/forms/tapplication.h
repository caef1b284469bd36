#pragma once
// The application object: the QApplication of the process, its title and
// icon, the forms it owns, the message loop and message processing inside a
// handler, and the hand-over of exceptions that escape handlers.
//
// Message processing is always one loop of
// processEvents(AllEvents | WaitForMoreEvents), woken by a precise timer where
// a wait must end; QEventLoop::exec and QDialog::exec are never used, since
// they return at once after a quit request and would cut a modal showing or a
// pacing wait short. A quit request (Terminate(), the main form's Close() or
// close box) is only noted: it ends Run() once the handler that is running
// has returned, and never a nested ProcessMessages*() or ShowModal().
// Qt's quit-on-last-window-closed is off for the whole run: the main form's
// closing is what ends Run().
//
// Does not: parse a command line, keep settings, or show a window state
// request beyond what Qt itself takes from its own -qwindowgeometry option
// (X11 has no "start minimised/maximised" request to honour).

#include "forms/dispatch.h"

#include <QApplication>
#include <QIcon>

#include <chrono>
#include <exception>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvel::forms {

class TForm;

class TApplication final : public QApplication {
public:
  // Creates the QApplication (argc must outlive the object), registers the
  // fonts, sets the style and classic palette, and sets the title from the
  // executable's file name as Qt's application name (and so X11's WM_CLASS).
  // No application display name is set: Qt would append it to every caption.
  TApplication(int& argc, char** argv);
  // Destroys the forms it owns (DestroyForms()).
  ~TApplication() override;
  TApplication(const TApplication&) = delete;
  TApplication& operator=(const TApplication&) = delete;

  // The file name without its folder, cut at its first dot, first character
  // kept and the rest in lower case: "/opt/x/TOOL.V2" gives "Tool".
  static std::string TitleFromExecutable(std::string_view path);

  std::string Title() const;
  // The icon of the task-bar entry and of every window without its own.
  void SetIcon(const QIcon& icon);

  // Constructs F with the application as owner, hidden. The first form so
  // created becomes MainForm().
  template <class F>
  F* CreateForm() {
    auto* form = new F(this);
    AdoptForm(form);
    return form;
  }
  TForm* MainForm() const { return main_form_; }
  // Destroys the forms owned by the application in the reverse order of
  // their creation, the main form last. Safe to call more than once.
  void DestroyForms();

  // Shows the main form and processes messages until a quit request was
  // noted at the top level (the main form closed); then hides the main form,
  // takes the request (Terminated() reads false again) and returns 0.
  // Without a main form it returns 0 at once.
  int Run();

  // Dispatches every message pending now and returns.
  void ProcessMessages();
  // Dispatches every message pending now; when none is pending, waits at
  // most max_wait for one and dispatches what came. This is the message pump
  // of the serial port's pacing wait.
  void ProcessMessagesFor(std::chrono::milliseconds max_wait);

  // Notes a quit request; it takes effect in Run() once the running handler
  // has returned. Terminated() stays true until Run() has taken it.
  void Terminate();
  bool Terminated() const { return terminated_; }

  // Called for every exception that escapes a handler, EAbort excepted. The
  // crash reporter installs it; unset, a one-line message goes to stderr.
  std::function<void(std::exception_ptr)> OnException;
  // Drops EAbort silently; otherwise calls OnException (or the default
  // message). An exception thrown by OnException itself is written to stderr.
  void HandleException(std::exception_ptr error) noexcept;

  // The nesting depth of message processing inside handlers (0 in Run's own
  // loop, 1 inside the first ProcessMessages*/ShowModal, ...).
  int NestingDepth() const { return nesting_depth_; }

  // Qt's event delivery, with a last net for exceptions that leave an event
  // handler of our own widgets outside Dispatch().
  bool notify(QObject* receiver, QEvent* event) override;

  // For TForm: registration of every form; owned ones are destroyed by
  // DestroyForms().
  void RegisterForm(TForm* form, bool owned);
  void UnregisterForm(TForm* form);
  // For TForm::ShowModal: one step of the nested loop.
  void ProcessOneBatch(bool wait);

private:
  void AdoptForm(TForm* form);
  void RegisterFonts();
  void ApplyLookAndFeel();

  TForm* main_form_ = nullptr;
  std::vector<TForm*> owned_forms_;  // in creation order
  bool terminated_ = false;
  bool destroying_forms_ = false;
  int nesting_depth_ = 0;
};

// The one application object of the process, set while it exists.
extern TApplication* Application;

}  // namespace quorvel::forms
