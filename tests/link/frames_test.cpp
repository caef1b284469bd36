/*
 * Compares the frame builders' output with expected bytes, entirely in memory. A table pairs a
 * deferred builder call with the frame's hex text, and one test walks it row by row. A second test
 * covers a value too long to spell out there, checking the head, the value and the final byte
 * separately.
 */
#include "link/frames.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>

namespace quorvel::link {
namespace {

// The two bytes 02 b0 give "02 b0", and empty input gives "". The unsigned loop variable matters:
// where char is signed, b0 would widen to ffffffb0 and be cut off by the buffer.
std::string Hex(const std::string& bytes) {
  std::string out;
  for (unsigned char c : bytes) {
    // Holds exactly a blank, two digits and the terminating NUL.
    char two[4];
    std::snprintf(two, sizeof two, out.empty() ? "%02x" : " %02x", c);
    out += two;
  }
  return out;
}

struct FrameCase {
  const char* meaning;
  // Runs inside the test loop, so a failure in the builder is reported under that row's trace.
  std::function<sys::AnsiString()> build;
  const char* hex;
};

// The converter's examples, byte for byte, and the value texts that must go
// out untouched.
const FrameCase kCases[] = {
    {"Minimum display value 0", [] { return BuildMinimumFrame("0"); }, "02 30 30 03"},
    {"Maximum display value 4000", [] { return BuildMaximumFrame("4000"); },
     "02 37 34 30 30 30 03"},
    {"Alarm 1 trips below", [] { return BuildAlarmFrame(1, 0); }, "02 31 30 03"},
    {"Alarm 2 trips above", [] { return BuildAlarmFrame(2, 1); }, "02 32 31 03"},
    {"Alarm 6 trips above", [] { return BuildAlarmFrame(6, 1); }, "02 36 31 03"},
    {"Green, second set, trigger on", [] { return BuildColorTriggerFrame('G', 1, true); },
     "02 38 47 31 31 03"},
    {"Green, second set, low level 500",
     [] { return BuildColorLevelFrame('G', 1, Level::Low, "500"); }, "02 39 47 31 30 35 30 30 03"},
    {"Green, second set, high level 1000",
     [] { return BuildColorLevelFrame('G', 1, Level::High, "1000"); },
     "02 39 47 31 31 31 30 30 30 03"},
    {"Flashing red, first set, trigger off",
     [] { return BuildColorTriggerFrame('F', 0, false); }, "02 38 46 30 30 03"},
    {"Yellow, first set, trigger on", [] { return BuildColorTriggerFrame('Y', 0, true); },
     "02 38 59 30 31 03"},
    {"Minimum, empty box", [] { return BuildMinimumFrame(""); }, "02 30 03"},
    {"Maximum, empty box", [] { return BuildMaximumFrame(""); }, "02 37 03"},
    {"Color level, empty box", [] { return BuildColorLevelFrame('Y', 0, Level::Low, ""); },
     "02 39 59 30 30 03"},
    {"Minimum, 8 characters", [] { return BuildMinimumFrame("12345678"); },
     "02 30 31 32 33 34 35 36 37 38 03"},
    {"Color level, 8 characters",
     [] { return BuildColorLevelFrame('F', 0, Level::High, "-9999.99"); },
     "02 39 46 30 31 2d 39 39 39 39 2e 39 39 03"},
    {"Maximum, pasted 10 characters", [] { return BuildMaximumFrame("1234567890"); },
     "02 37 31 32 33 34 35 36 37 38 39 30 03"},
    {"Minimum, leading blank, point and letters", [] { return BuildMinimumFrame(" 1.5kV"); },
     "02 30 20 31 2e 35 6b 56 03"},
    {"Maximum, 8-bit code page byte", [] { return BuildMaximumFrame("\xb0" "C"); },
     "02 37 b0 43 03"},
};

TEST(Frames, BuildersGiveTheConvertersBytes) {
  for (const FrameCase& c : kCases) {
    SCOPED_TRACE(c.meaning);
    EXPECT_EQ(Hex(c.build()), c.hex);
  }
}

TEST(Frames, LongPastedValueGoesOutWhole) {
  // 300 exceeds 255, so a length squeezed into one byte would come out as 44 and show.
  const std::string value(300, '7');
  const sys::AnsiString frame = BuildColorLevelFrame('G', 0, Level::Low, value);
  // STX, '9', letter, set, level, value, ETX: six bytes around the value.
  ASSERT_EQ(frame.size(), 6 + value.size());
  // The literal is split because a hex escape swallows following hex digits: "\x029" would be a
  // single character.
  EXPECT_EQ(frame.substr(0, 5), "\x02" "9G00");
  EXPECT_EQ(frame.substr(5, value.size()), value);
  // The value fills offsets 5 to 304, leaving 305 for the end byte.
  EXPECT_EQ(frame.back(), kEtx);
}

}  // namespace
}  // namespace quorvel::link
