/*
 * Keeps the hooks in two atomics, which a scope object reads once, on entry, to bracket its
 * thread's work.
 */
#include "sys/programthread.h"

#include <atomic>

namespace quorvel::sys {
namespace {

std::atomic<void (*)() noexcept> g_started{nullptr};
std::atomic<void (*)() noexcept> g_ending{nullptr};

}  // namespace

void SetThreadHooks(ThreadHooks hooks) noexcept {
  // The pair is not swapped as one step, so install it before threads start.
  g_started.store(hooks.started);
  g_ending.store(hooks.ending);
}

ThreadHooks CurrentThreadHooks() noexcept { return ThreadHooks{g_started.load(), g_ending.load()}; }

ProgramThreadScope::ProgramThreadScope() noexcept : ending_(nullptr) {
  const ThreadHooks hooks = CurrentThreadHooks();
  // An end hook without a start hook is ignored.
  if (hooks.started == nullptr) return;
  hooks.started();
  ending_ = hooks.ending;
}

ProgramThreadScope::~ProgramThreadScope() {
  if (ending_ != nullptr) ending_();
}

}  // namespace quorvel::sys
