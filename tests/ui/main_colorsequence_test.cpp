// The color sequence's frames, the inputs it reads for each of them, and its
// end at the first failed send.
#include "ui/colorsequence.h"
#include "support/qtwidgets.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace quorvel::ui {
namespace {

// Indexes outside 0 to 2, such as -1 for no selection, fall back to F, the letter of item 0.
TEST(ColorLetter, ItemIndexGivesLetter) {
  const struct {
    int item_index;
    char letter;
  } kCases[] = {{0, 'F'}, {1, 'Y'}, {2, 'G'}, {-1, 'F'}, {3, 'F'}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.item_index);
    EXPECT_EQ(ColorLetterFor(c.item_index), c.letter);
  }
}

// Inputs that count their reads and can be changed between frames.
struct FakeInputs {
  int set_index = 0;
  std::string low;
  std::string high;
  int low_reads = 0;
  int high_reads = 0;
  // The callbacks hold `this`, so the object must stay in place and outlive the run. They return
  // the values current at each call; only the two level texts are counted.
  ColorInputs Get() {
    return {.set_index = [this] { return set_index; },
            .low_text = [this] { ++low_reads; return low; },
            .high_text = [this] { ++high_reads; return high; }};
  }
};

TEST(ColorSequence, TickedSendsTriggerLowHigh) {
  const struct {
    const char* name;
    char letter;
    int set_index;
    const char* low;
    const char* high;
    // The 02 byte is a separate literal because a hex escape would otherwise take in the digit
    // after it. In 9G10500, 9G is followed by set index 1, 0 for the low level and the text 500;
    // the high level has 1 in that place.
    std::vector<std::string> frames;
  } kCases[] = {
      {"green, set 2", 'G', 1, "500", "1000",
       {"\x02" "8G11\x03", "\x02" "9G10500\x03", "\x02" "9G111000\x03"}},
      {"empty boxes carry no value", 'Y', 0, "", "",
       {"\x02" "8Y01\x03", "\x02" "9Y00\x03", "\x02" "9Y01\x03"}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    FakeInputs in{.set_index = c.set_index, .low = c.low, .high = c.high};
    std::vector<std::string> sent;
    ColorSequence(c.letter, true).Run(in.Get(), [&](const sys::AnsiString& f) { sent.push_back(f); });
    EXPECT_EQ(sent, c.frames);
  }
}

TEST(ColorSequence, ClearSendsOneFrameAndReadsNoLevels) {
  // The levels are filled in so that one wrongly sent would show in the frame.
  FakeInputs in{.set_index = 0, .low = "x", .high = "y"};
  std::vector<std::string> sent;
  ColorSequence('F', false).Run(in.Get(), [&](const sys::AnsiString& f) { sent.push_back(f); });
  EXPECT_EQ(sent, (std::vector<std::string>{"\x02" "8F00\x03"}));
  EXPECT_EQ(in.low_reads, 0);
  EXPECT_EQ(in.high_reads, 0);
}

TEST(ColorSequence, SetAndLevelsAreReadAnewForEachFrame) {
  FakeInputs in{.set_index = 0, .low = "1", .high = "2"};
  std::vector<std::string> sent;
  // What changes during a frame's pacing wait reaches the frames after it.
  ColorSequence('Y', true).Run(in.Get(), [&](const sys::AnsiString& f) {
    sent.push_back(f);
    // After the first frame the inputs are set 1, "10" and "20", giving 9Y1010. After the second
    // they are set 0, "100" and "200", giving 9Y01200.
    in.set_index = 1 - in.set_index;
    in.low += "0";
    in.high += "0";
  });
  EXPECT_EQ(sent, (std::vector<std::string>{"\x02" "8Y01\x03", "\x02" "9Y1010\x03",
                                            "\x02" "9Y01200\x03"}));
}

TEST(ColorSequence, FailedSendEndsTheSequence) {
  FakeInputs in;
  int sends = 0;
  EXPECT_THROW(ColorSequence('F', true).Run(in.Get(),
                                            [&](const sys::AnsiString&) {
                                              ++sends;
                                              throw std::runtime_error("port");
                                            }),
               std::runtime_error);
  EXPECT_EQ(sends, 1);
  // The low level is read only after the trigger frame has gone out, so a failure there leaves it
  // unread.
  EXPECT_EQ(in.low_reads, 0);
}

}  // namespace
}  // namespace quorvel::ui
