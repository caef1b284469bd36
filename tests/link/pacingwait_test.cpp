#include <gtest/gtest.h>

#include <algorithm>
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
  OneClick,    // one message after 700 ms (a click that takes 30 ms), then none
};

struct WaitCase {
  const char* what;
  std::uint64_t start_ms;
  Pump pump;
  std::uint64_t lasts_ms;
  int pump_calls;  // -1: as many as the messages make
};

constexpr std::uint64_t k2To32 = std::uint64_t{1} << 32;

const WaitCase kCases[] = {
    // With no message the pump blocks once, to the end: no wake-up per tick.
    {"on a tick boundary", 55 * 1000, Pump::Blocks, 2035, 1},
    {"1 ms before a boundary", 55 * 1000 - 1, Pump::Blocks, 1981, 1},
    {"mid-tick", 55 * 1000 + 20, Pump::Blocks, 2015, 1},
    {"at clock zero", 0, Pump::Blocks, 2035, 1},
    {"on a boundary, busy messages", 55 * 1000, Pump::Busy, 2035, -1},
    {"1 ms before a boundary, busy messages", 55 * 1000 - 1, Pump::Busy, 1981, -1},
    // Where a 32-bit millisecond count would wrap: the 64-bit clock does not.
    {"across 2^32 ms", k2To32 - 1000, Pump::Blocks, 2035 - (k2To32 - 1000) % 55, 1},
    {"across 2^32 ms, busy", k2To32 - 10, Pump::Busy, 2035 - (k2To32 - 10) % 55, -1},
    {"dialog held longer than the wait", 55 * 1000, Pump::ModalFiveS, 5000, 1},
    // After a message the wait checks, then blocks again for the rest.
    {"one click mid-wait", 55 * 1000 + 20, Pump::OneClick, 2015, 2},
};

TEST(PacingWait, LastsUntilTheThirtySeventhTickBoundary) {
  for (const WaitCase& c : kCases) {
    SCOPED_TRACE(c.what);
    sys::FakeClock clock(c.start_ms);
    TApdComPort port(clock);
    int calls = 0;
    bool timeouts_sound = true;
    // The moment the check first succeeds: the 37th tick boundary after the
    // start tick.
    const std::uint64_t end_ms = (c.start_ms / 55 + 37) * 55;
    port.PacingWait([&](std::chrono::milliseconds timeout) {
      ++calls;
      // Never asked to block past the moment the wait is over, nor for
      // nothing.
      if (timeout.count() <= 0 || clock.NowMs() + static_cast<std::uint64_t>(timeout.count()) >
                                      std::max(end_ms, clock.NowMs() + 1)) {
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
        case Pump::OneClick:
          // The click comes 700 ms in and its handler runs 30 ms.
          clock.Advance(calls == 1 ? 730 : static_cast<std::uint64_t>(timeout.count()));
          break;
      }
    });
    EXPECT_EQ(clock.NowMs() - c.start_ms, c.lasts_ms);
    EXPECT_TRUE(timeouts_sound);
    if (c.pump_calls >= 0) {
      EXPECT_EQ(calls, c.pump_calls);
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
  // A sleep lasts at least what it was asked for, so the first one ends the
  // wait; one spare for a clock read that lands just short.
  EXPECT_LE(calls, 2);
}

}  // namespace
}  // namespace quorvel::link
