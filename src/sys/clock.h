#pragma once
// A monotonic millisecond clock. 64 bits wide, so it never wraps in the life
// of a process. Code that measures time takes a Clock& so that tests can hand
// in a FakeClock and step time by hand.

#include <cstdint>

namespace quorvel::sys {

class Clock {
public:
  virtual ~Clock() = default;
  // Milliseconds since an arbitrary fixed point; never goes backwards.
  virtual std::uint64_t NowMs() const = 0;
};

// The process's real clock (std::chrono::steady_clock).
const Clock& SystemClock();

// A clock that moves only when told to.
class FakeClock final : public Clock {
public:
  explicit FakeClock(std::uint64_t start_ms = 0) : now_ms_(start_ms) {}
  std::uint64_t NowMs() const override { return now_ms_; }
  void Set(std::uint64_t ms) { now_ms_ = ms; }
  void Advance(std::uint64_t ms) { now_ms_ += ms; }

private:
  std::uint64_t now_ms_ = 0;
};

}  // namespace quorvel::sys
