/*
 * Runs the message loop and keeps track of the owned, modal and main forms. Run() pumps messages
 * until terminated_ is set or main_form_ becomes null; the Process functions pump from inside a
 * handler, one nesting level deeper, and leave terminated_ alone. UnregisterForm() clears a form
 * from every place that points to it, and HandleException() is where errors escaping handlers end.
 */
#include "forms/tapplication.h"

#include "forms/tform.h"
#include "sys/exception.h"

#include <algorithm>
#include <cstdio>
#include <typeinfo>

namespace quorvel::forms {

TApplication* Application = nullptr;

// The destructor takes the level back, also when an exception leaves the pump.
class TApplication::NestingScope {
public:
  explicit NestingScope(int& depth) : depth_(depth) { ++depth_; }
  ~NestingScope() { --depth_; }
  NestingScope(const NestingScope&) = delete;
  NestingScope& operator=(const NestingScope&) = delete;

private:
  int& depth_;
};

namespace {

void WriteDefaultReport(const std::string& title, std::exception_ptr error) {
  std::string text;
  try {
    // Rethrowing is the way to learn the type behind an exception_ptr, which must not be null
    // here.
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

void TApplication::RegisterForm(TForm* form, bool owned) {
  if (owned) owned_forms_.push_back(form);
}

void TApplication::UnregisterForm(TForm* form) {
  std::erase(owned_forms_, form);
  std::erase(modal_forms_, form);
  // With the main form gone, the loop in Run() ends as well.
  if (main_form_ == form) main_form_ = nullptr;
}

void TApplication::EnterModal(TForm* form) { modal_forms_.push_back(form); }

void TApplication::LeaveModal(TForm* form) { std::erase(modal_forms_, form); }

void TApplication::AdoptForm(TForm* form) {
  if (main_form_ == nullptr) main_form_ = form;
}

void TApplication::DestroyForms() {
  // Reverse order of creation: the main form, created first, goes last.
  while (!owned_forms_.empty()) {
    TForm* form = owned_forms_.back();
    // Taken off before the delete, and the list is read afresh each round, since a form's
    // destructor may change it.
    owned_forms_.pop_back();
    delete form;  // its destructor unregisters it (already gone from the list)
  }
}

int TApplication::Run() {
  if (main_form_ == nullptr) return 0;
  main_form_->Show();
  if (OnStarted) {
    PumpMessages(false, std::chrono::milliseconds::zero());
    // The messages just pumped may have destroyed the main form.
    if (main_form_ != nullptr) {
      try {
        OnStarted();
      } catch (...) {
        HandleException(std::current_exception());
      }
    }
  }
  // Terminated() is looked at only here, between two top-level dispatches:
  // a quit noted inside a handler takes effect once that handler returned.
  while (!terminated_ && main_form_ != nullptr) {
    PumpMessages(true, std::chrono::milliseconds::zero());
  }
  if (main_form_ != nullptr) main_form_->Hide();
  terminated_ = false;  // the request is taken by this loop
  return 0;
}

void TApplication::ProcessMessages() {
  NestingScope scope(nesting_depth_);
  PumpMessages(false, std::chrono::milliseconds::zero());
}

void TApplication::ProcessMessagesFor(std::chrono::milliseconds max_wait) {
  NestingScope scope(nesting_depth_);
  // Waits only when nothing is pending, and no longer than max_wait.
  PumpMessages(max_wait > std::chrono::milliseconds::zero(), max_wait);
}

void TApplication::ProcessOneBatch(bool wait) {
  NestingScope scope(nesting_depth_);
  PumpMessages(wait, std::chrono::milliseconds::zero());
}

void TApplication::Terminate() {
  terminated_ = true;
  // The flag is set first, so that a pump woken by this returns to a loop that sees it.
  WakeUp();
}

void TApplication::Beep(TSound sound) {
  ++beep_count_;
  NativeBeep(sound);
}

void TApplication::HandleException(std::exception_ptr error) noexcept {
  // Rethrowing a null exception_ptr is undefined, so it is turned away first.
  if (!error) return;
  try {
    std::rethrow_exception(error);
  } catch (const sys::EAbort&) {
    // Returns before OnException is consulted; other types fall through to the reporting below.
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
      // If this report throws too, the error is dropped: leaving a noexcept function by an
      // exception would end the process.
      WriteDefaultReport(Title(), std::current_exception());
    } catch (...) {
    }
  }
}

}  // namespace quorvel::forms
