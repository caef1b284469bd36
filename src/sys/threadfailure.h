#pragma once
// Where an exception that escapes a thread of the program goes. Threads the
// program starts run their body through RunGuarded, which hands anything that
// escapes to the handler installed here (the crash reporter). Without a
// handler the failure is written to stderr and the thread ends.

#include <exception>
#include <functional>

namespace quorvel::sys {

using ThreadFailureHandler = std::function<void(std::exception_ptr)>;

// Installs (or, with an empty function, removes) the handler. Not meant to be
// changed while program threads run.
void SetThreadFailureHandler(ThreadFailureHandler handler);

// Hands an escaped exception to the installed handler.
void ReportThreadFailure(std::exception_ptr failure) noexcept;

// Runs body; an exception that escapes it is reported, not rethrown.
template <typename Body>
void RunGuarded(Body&& body) noexcept {
  try {
    body();
  } catch (...) {
    ReportThreadFailure(std::current_exception());
  }
}

}  // namespace quorvel::sys
