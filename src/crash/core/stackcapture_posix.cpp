// Stacks on POSIX: the compiler's unwinder (_Unwind_Backtrace), which also
// walks through a signal frame into the code that failed.
#include <unwind.h>

#include "crash/core/stackcapture.h"

namespace quorvel::crash::platform {
namespace {

struct UnwindState {
  RawStack* out;
  std::uintptr_t start_at;  // drop frames until this return address; 0: keep all
  bool started;
};

_Unwind_Reason_Code OnFrame(_Unwind_Context* context, void* arg) {
  auto* state = static_cast<UnwindState*>(arg);
  const auto ip = static_cast<std::uintptr_t>(_Unwind_GetIP(context));
  if (ip == 0) return _URC_END_OF_STACK;
  if (!state->started) {
    if (ip != state->start_at) return _URC_NO_REASON;
    state->started = true;
  }
  if (state->out->count >= kMaxFrames) return _URC_END_OF_STACK;
  state->out->frames[state->out->count++] = ip;
  return _URC_NO_REASON;
}

}  // namespace

// Frames from the one returning to `start_at` outwards; all frames when that
// address is never met (a tail call, say), so that something is kept.
void CaptureFrames(RawStack& out, std::uintptr_t start_at) noexcept {
  UnwindState state{&out, start_at, start_at == 0};
  out.count = 0;
  _Unwind_Backtrace(OnFrame, &state);
  if (!state.started) {
    state.started = true;
    out.count = 0;
    _Unwind_Backtrace(OnFrame, &state);
  }
}

}  // namespace quorvel::crash::platform
