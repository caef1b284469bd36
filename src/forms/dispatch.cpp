/*
 * Runs one handler inside a catch-all and hands what it throws to the application object, or
 * reports it on stderr while there is none.
 */
#include "forms/dispatch.h"

#include "forms/tapplication.h"

#include <cstdio>

namespace quorvel::forms {

void Dispatch(const TNotifyEvent& handler, TObject* sender) noexcept {
  if (!handler) return;
  try {
    handler(sender);
  } catch (...) {
    if (Application != nullptr) {
      Application->HandleException(std::current_exception());
      return;
    }
    std::fputs("Unhandled exception in an event handler\n", stderr);
  }
}

}  // namespace quorvel::forms
