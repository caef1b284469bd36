// Stacks on Windows: RtlCaptureStackBackTrace, which walks the unwind
// tables of every module (no frame pointers needed) and allocates nothing.
#include <windows.h>

#include "crash/core/stackcapture.h"

namespace quorvel::crash::platform {

// Frames from the one returning to `start_at` outwards; all frames when that
// address is never met (a tail call, say), so that something is kept.
void CaptureFrames(RawStack& out, std::uintptr_t start_at) noexcept {
  // Room for the frames of the hook and the capture above the first kept.
  constexpr std::size_t kSpare = 16;
  void* frames[kMaxFrames + kSpare];
  const USHORT count = ::RtlCaptureStackBackTrace(1, static_cast<DWORD>(std::size(frames)), frames, nullptr);
  std::size_t first = 0;
  if (start_at != 0) {
    while (first < count && reinterpret_cast<std::uintptr_t>(frames[first]) != start_at) ++first;
    if (first == count) first = 0;
  }
  out.count = 0;
  // A zero return address ends the walk: what the walker gives after it
  // (Wine's, past the thread's start) is no frame.
  for (std::size_t i = first; i < count && out.count < kMaxFrames && frames[i] != nullptr; ++i) {
    out.frames[out.count++] = reinterpret_cast<std::uintptr_t>(frames[i]);
  }
}

}  // namespace quorvel::crash::platform
