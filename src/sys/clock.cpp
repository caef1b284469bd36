/*
 * Turns the steady clock's ticks into whole milliseconds behind one shared, stateless instance.
 */
#include "clock.h"

#include <chrono>

namespace quorvel::sys {
namespace {

class SteadyClock final : public Clock {
public:
  std::uint64_t NowMs() const override {
    using namespace std::chrono;
    // Rounds toward zero: 1,999,999 ns reads as 1.
    return static_cast<std::uint64_t>(
        duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
  }
};

}  // namespace

const Clock& SystemClock() {
  static const SteadyClock clock;
  return clock;
}

}  // namespace quorvel::sys
