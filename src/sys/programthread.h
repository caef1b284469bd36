#pragma once
// The threads the program starts (the serial port's writer, the holder
// scan's helpers, the crash report's symboliser) start here, and nowhere
// else: StartProgramThread and StartProgramTask run the start hook installed
// here first on the new thread, then the body, then the end hook. The crash
// reporter installs hooks that give every such thread what its fatal path
// needs (an alternate signal stack, a stack reserve for a stack overflow),
// so that a fault of any program thread is reported; sys itself knows
// nothing of the reporter.
//
// A thread's body runs under RunGuarded (threadfailure.h): an exception that
// escapes it goes to the thread failure handler. A task's result, or the
// exception that escapes it, goes to its future instead, for the caller.
//
// Hooks are plain functions, set before program threads start and never
// changed while they run; a thread takes its end hook at its start, so a
// thread always ends with the end hook that belongs to its start hook.

#include <future>
#include <thread>
#include <type_traits>
#include <utility>

#include "sys/threadfailure.h"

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

// The body of a thread the program starts, on that thread.
template <typename Body>
void RunProgramThread(Body&& body) noexcept {
  const ProgramThreadScope scope;
  RunGuarded(static_cast<Body&&>(body));
}

// Starts a program thread that runs body. Throws what std::thread's
// constructor throws (std::system_error when no thread can be had).
template <typename Body>
[[nodiscard]] std::thread StartProgramThread(Body&& body) {
  return std::thread([body = std::forward<Body>(body)]() mutable noexcept { RunProgramThread(body); });
}

// Runs task on a program thread of its own; its result, or what escapes
// it, is the future's. Throws what std::async throws (std::system_error
// when no thread can be had).
template <typename Task>
[[nodiscard]] auto StartProgramTask(Task&& task) -> std::future<std::invoke_result_t<std::decay_t<Task>&>> {
  return std::async(std::launch::async, [task = std::forward<Task>(task)]() mutable {
    const ProgramThreadScope scope;
    return task();
  });
}

}  // namespace quorvel::sys
