#pragma once
// Raw stacks: the return addresses of the calling thread, taken without
// allocating (after the first call, which loads the unwinder). Defined once
// per system (stackcapture_posix.cpp: the compiler's unwinder, which also
// walks through a signal frame; stackcapture_win.cpp:
// RtlCaptureStackBackTrace).

#include <array>
#include <cstddef>
#include <cstdint>

namespace quorvel::crash {

inline constexpr std::size_t kMaxFrames = 64;

struct RawStack final {
  std::array<std::uintptr_t, kMaxFrames> frames{};
  std::size_t count = 0;
};

namespace platform {

// The return addresses of the calling thread from the frame returning to
// `start_at` outwards (0: from the caller's own frame); all frames when
// `start_at` is never met (a tail call, say), so that something is kept.
void CaptureFrames(RawStack& out, std::uintptr_t start_at) noexcept;

}  // namespace platform
}  // namespace quorvel::crash
