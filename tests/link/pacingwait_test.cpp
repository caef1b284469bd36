#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <thread>

#include "link/apdcomport.h"
#include "sys/clock.h"

namespace quorvel::link {
namespace {

// How the message processing spends the time it is given.
enum class Pump {
  Blocks,      // no message comes: blocks for the whole timeout
  Busy,        // a message every millisecond
  ModalFiveS,  // the first message opens a dialog that stays 5 s, then none come
};

struct WaitCase {
  const char* what;
  std::uint64_t start_ms;
  Pump pump;
  std::uint64_t lasts_ms;
};

constexpr std::uint64_t k2To32 = std::uint64_t{1} << 32;

const WaitCase kCases[] = {
    {"on a tick boundary", 55 * 1000, Pump::Blocks, 2035},
    {"1 ms before a boundary", 55 * 1000 - 1, Pump::Blocks, 1981},
    {"mid-tick", 55 * 1000 + 20, Pump::Blocks, 2015},
    {"at clock zero", 0, Pump::Blocks, 2035},
    {"on a boundary, busy messages", 55 * 1000, Pump::Busy, 2035},
    {"1 ms before a boundary, busy messages", 55 * 1000 - 1, Pump::Busy, 1981},
    // Where a 32-bit millisecond count would wrap: the 64-bit clock does not.
    {"across 2^32 ms", k2To32 - 1000, Pump::Blocks, 2035 - (k2To32 - 1000) % 55},
    {"across 2^32 ms, busy", k2To32 - 10, Pump::Busy, 2035 - (k2To32 - 10) % 55},
    {"dialog held longer than the wait", 55 * 1000, Pump::ModalFiveS, 5000},
};

TEST(PacingWait, LastsUntilTheThirtySeventhTickBoundary) {
  for (const WaitCase& c : kCases) {
    SCOPED_TRACE(c.what);
    sys::FakeClock clock(c.start_ms);
    TApdComPort port(clock);
    int calls = 0;
    bool timeouts_sound = true;
    port.PacingWait([&](std::chrono::milliseconds timeout) {
      ++calls;
      // Never asked to block past the next moment the outcome can change.
      const std::uint64_t to_boundary = 55 - clock.NowMs() % 55;
      if (timeout.count() <= 0 || static_cast<std::uint64_t>(timeout.count()) > to_boundary) {
        timeouts_sound = false;
      }
      switch (c.pump) {
        case Pump::Blocks:
          clock.Advance(static_cast<std::uint64_t>(timeout.count()));
          break;
        case Pump::Busy:
          clock.Advance(1);
          break;
        case Pump::ModalFiveS:
          clock.Advance(calls == 1 ? 5000 : static_cast<std::uint64_t>(timeout.count()));
          break;
      }
    });
    EXPECT_EQ(clock.NowMs() - c.start_ms, c.lasts_ms);
    EXPECT_TRUE(timeouts_sound);
    if (c.pump == Pump::Blocks) {
      EXPECT_LE(calls, 38);  // one block per tick at most
    }
    if (c.pump == Pump::ModalFiveS) {
      EXPECT_EQ(calls, 1);
    }
  }
}

TEST(PacingWait, RealClockWaitBlocksInThePump) {
  TApdComPort port;
  // Measured on the component's own millisecond clock: a nanosecond clock
  // would count the part of a millisecond that the first reading truncates.
  const sys::Clock& clock = sys::SystemClock();
  const std::uint64_t start_ms = clock.NowMs();
  int calls = 0;
  port.PacingWait([&](std::chrono::milliseconds timeout) {
    ++calls;
    std::this_thread::sleep_for(timeout);
  });
  EXPECT_GE(clock.NowMs() - start_ms, 1981u);
  EXPECT_LE(calls, 38);  // each call sleeps past a tick boundary: no spinning
}

}  // namespace
}  // namespace quorvel::link
