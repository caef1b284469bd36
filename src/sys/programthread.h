#pragma once
// The threads the program starts (the serial port's writer) run their body
// through RunProgramThread: the start hook installed here runs first on the
// new thread, then the body under RunGuarded (threadfailure.h), then the end
// hook. The crash reporter installs hooks that give every such thread what
// its fatal path needs (an alternate signal stack, a stack reserve for a
// stack overflow), so that a fault of any program thread is reported; sys
// itself knows nothing of the reporter.
//
// Hooks are plain functions, set before program threads start and never
// changed while they run; a thread takes its end hook at its start, so a
// thread always ends with the end hook that belongs to its start hook.

namespace quorvel::sys {

struct ThreadHooks final {
  void (*started)() noexcept = nullptr;
  void (*ending)() noexcept = nullptr;
};

// Installs (or, with empty hooks, removes) the hooks.
void SetThreadHooks(ThreadHooks hooks) noexcept;
ThreadHooks CurrentThreadHooks() noexcept;

// Runs the start hook now and the end hook at the end of its scope.
class ProgramThreadScope final {
public:
  ProgramThreadScope() noexcept;
  ~ProgramThreadScope();
  ProgramThreadScope(const ProgramThreadScope&) = delete;
  ProgramThreadScope& operator=(const ProgramThreadScope&) = delete;

private:
  void (*ending_)() noexcept;
};

}  // namespace quorvel::sys

#include "sys/threadfailure.h"

namespace quorvel::sys {

// The body of a thread the program starts.
template <typename Body>
void RunProgramThread(Body&& body) noexcept {
  const ProgramThreadScope scope;
  RunGuarded(static_cast<Body&&>(body));
}

}  // namespace quorvel::sys
