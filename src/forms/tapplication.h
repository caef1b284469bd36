#pragma once
// The application object: the process's one application of the window
// system, its title and icon, the forms it owns, the message loop and message
// processing inside a handler, and the hand-over of exceptions that escape
// handlers.
//
// Message processing is always one loop that blocks for the next message (or
// the moment a wait must end) and dispatches what came; a quit request
// (Terminate(), the main form's Close() or close box) is only noted: it ends
// Run() once the handler that is running has returned, and never a nested
// ProcessMessages*() or ShowModal(). The main form's closing is what ends
// Run(), not the closing of the last window.
//
// Does not: parse a command line, keep settings, or honour a window state
// request beyond what the window system itself takes from its options.
//
// Port: the backend defines the constructor, destructor, the message pump
// (PumpMessages), Terminate's wake-up (WakeUp), SetIcon and Beep's sound
// (NativeBeep); the rest, Run and ProcessMessages included, is shared
// (tapplication.cpp). The title rule is title.h's, the services for other
// threads guithread.h's.

#include "forms/dispatch.h"
#include "forms/tobject.h"

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace quorvel::forms {

class TForm;

class TApplication final : public TObject {
public:
  // Creates the window system's application (argc must outlive the object),
  // registers the fonts, sets the classic look, and takes the title from the
  // executable's file name (TitleFromExecutable, title.h).
  TApplication(int& argc, char** argv);
  // Destroys the forms it owns (DestroyForms()).
  ~TApplication() override;

  std::string Title() const { return title_; }
  // The icon of the task-bar entry and of every window without its own,
  // named by its resource ("MAINICON").
  void SetIcon(std::string_view resource_name);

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

  // Called once by Run(), after it has shown the main window and processed
  // the messages that showing brought (the window is on screen): the crash
  // reporter's restart handshake tells the old instance then that this one runs.
  std::function<void()> OnStarted;

  // Called for every exception that escapes a handler, EAbort excepted. The
  // crash reporter installs it; unset, a one-line message goes to stderr.
  std::function<void(std::exception_ptr)> OnException;
  // Drops EAbort silently; otherwise calls OnException (or the default
  // message). An exception thrown by OnException itself is written to stderr.
  void HandleException(std::exception_ptr error) noexcept;

  // The warning sound, as for input a modal showing refuses; with
  // TSound::Error the system's error sound (a failure being reported).
  // Counted, so a test can see it.
  enum class TSound { Warning, Error };
  void Beep(TSound sound = TSound::Warning);
  int BeepCount() const { return beep_count_; }

  // The nesting depth of message processing inside handlers (0 in Run's own
  // loop, 1 inside the first ProcessMessages*/ShowModal, ...).
  int NestingDepth() const { return nesting_depth_; }

  // The form shown modally now (the innermost one), nullptr when none is.
  TForm* ModalForm() const { return modal_forms_.empty() ? nullptr : modal_forms_.back(); }

  // For TForm: registration of every form; owned ones are destroyed by
  // DestroyForms(). A modal showing is entered and left here.
  void RegisterForm(TForm* form, bool owned);
  void UnregisterForm(TForm* form);
  void EnterModal(TForm* form);
  void LeaveModal(TForm* form);
  // For TForm::ShowModal: one step of the nested loop (blocking when wait).
  void ProcessOneBatch(bool wait);

  struct Impl;
  Impl& Native() const { return *impl_; }

private:
  // Counts one level of message processing inside a handler.
  class NestingScope;

  void AdoptForm(TForm* form);
  // Port: one batch of messages, blocking for the next when wait, at most
  // until max_wait has passed when it is positive.
  void PumpMessages(bool wait, std::chrono::milliseconds max_wait);
  // Port: wakes a blocking PumpMessages.
  void WakeUp();
  // Port: the native warning sound.
  void NativeBeep(TSound sound);

  std::unique_ptr<Impl> impl_;
  std::string title_;
  TForm* main_form_ = nullptr;
  std::vector<TForm*> owned_forms_;  // in creation order
  std::vector<TForm*> modal_forms_;  // outermost first
  bool terminated_ = false;
  int nesting_depth_ = 0;
  int beep_count_ = 0;
};

// The one application object of the process, set while it exists.
extern TApplication* Application;

}  // namespace quorvel::forms
