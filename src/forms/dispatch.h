#pragma once
// The one place every event handler of the windows is called from.
//
// A handler is a member of a window class wired to a control; it receives the
// control that raised the event as Sender, so one handler can serve several
// controls. Dispatch() runs it and catches whatever it throws: the exception
// goes to Application->HandleException() (the crash reporter, or EAbort's
// silent drop) and never crosses into the toolkit or a window procedure,
// where it would be undefined behaviour.

#include "forms/tobject.h"

#include <functional>

namespace quorvel::forms {

using TNotifyEvent = std::function<void(TObject* Sender)>;

// Wires a member handler: Bind(this, &Tmain::SendClick).
template <class T>
TNotifyEvent Bind(T* self, void (T::*handler)(TObject*)) {
  return [self, handler](TObject* sender) { (self->*handler)(sender); };
}

// Runs handler(sender) if it is set. Never throws.
void Dispatch(const TNotifyEvent& handler, TObject* sender) noexcept;

}  // namespace quorvel::forms
