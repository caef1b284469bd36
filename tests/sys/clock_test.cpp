/*
 * Checks that successive system clock readings never decrease and that the fake clock counts
 * beyond 32 bits.
 */
#include "sys/clock.h"

#include <gtest/gtest.h>

namespace quorvel::sys {
namespace {

TEST(SystemClockTest, NeverGoesBackwards) {
  const Clock& clock = SystemClock();
  std::uint64_t previous = clock.NowMs();
  for (int i = 0; i < 10000; ++i) {
    const std::uint64_t now = clock.NowMs();
    ASSERT_GE(now, previous);
    previous = now;
  }
}

TEST(FakeClockTest, MovesOnlyWhenTold) {
  FakeClock clock(0xFFFFFFFFull);  // past the 32-bit range
  EXPECT_EQ(clock.NowMs(), 0xFFFFFFFFull);
  // 0xFFFFFFFF + 2 is 0x100000001; a 32-bit count would wrap to 1.
  clock.Advance(2);
  EXPECT_EQ(clock.NowMs(), 0x100000001ull);
}

}  // namespace
}  // namespace quorvel::sys
