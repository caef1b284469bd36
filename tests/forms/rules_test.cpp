// The form layer's shared rules, as plain functions: no window needed.
#include "forms/accessiblename.h"
#include "forms/editlimit.h"
#include "forms/mnemonic.h"
#include "forms/placement.h"
#include "forms/radioarrow.h"
#include "forms/radiolayout.h"

#include <gtest/gtest.h>

#include <optional>

namespace quorvel::forms {
namespace {

// Ampersands are taken in pairs from the left. In "&&&A" the first two make a literal one and the
// third marks the A. A result of '\0' stands for no mnemonic, as when the ampersand is the last
// character.
TEST(MnemonicRule, LetterAfterASingleAmpersandInUpperCase) {
  struct Case {
    const char* caption;
    char letter;
  };
  const Case kCases[] = {
      {"&OK", 'O'},
      {"Send &Minimum", 'M'},
      {"Send Ma&ximum", 'X'},
      {"Fish && &Chips", 'C'},  // "&&" is a literal ampersand
      {"Fish && Chips", '\0'},
      {"No mnemonic", '\0'},
      {"Trailing&", '\0'},
      {"&&&A", 'A'},
      {"COM &1", '1'},
      {"", '\0'},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.caption);
    EXPECT_EQ(MnemonicOf(c.caption), c.letter);
  }
}

// Alt with the letter presses in either case and even from an edit box. The bare letter needs bare
// mnemonics on and no edit box focused, as there it is text to type. Ctrl or Meta rules out a
// match, also together with Alt.
TEST(MnemonicRule, AltAlwaysBareOnlyWhereAllowedAndNotInAnEditBox) {
  struct Case {
    const char* name;
    TMnemonicKey key;
    bool bare_mnemonics;
    bool edit_focused;
    bool presses;
  };
  const Case kCases[] = {
      {"Alt+O", {.letter = 'o', .alt = true}, false, false, true},
      {"Alt+O in an edit box", {.letter = 'o', .alt = true}, false, true, true},
      {"Alt+Shift+O", {.letter = 'O', .alt = true}, false, false, true},
      {"bare O, bare mnemonics off", {.letter = 'o'}, false, false, false},
      {"bare O, bare mnemonics on", {.letter = 'o'}, true, false, true},
      {"bare O in an edit box", {.letter = 'o'}, true, true, false},
      {"Ctrl+O", {.letter = 'o', .ctrl_or_meta = true}, true, false, false},
      {"Ctrl+Alt+O", {.letter = 'o', .alt = true, .ctrl_or_meta = true}, true, false, false},
      {"Alt+P, other letter", {.letter = 'p', .alt = true}, true, false, false},
      {"Alt alone", {.letter = '\0', .alt = true}, true, false, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(MnemonicMatches(c.key, 'O', c.bare_mnemonics, c.edit_focused), c.presses);
  }
  // A caption without a mnemonic passes '\0' as its letter, and no key may press it, not even with
  // Alt held and bare mnemonics on.
  EXPECT_FALSE(MnemonicMatches({.letter = 'o', .alt = true}, '\0', true, false));
}

// A positive limit gives the larger of the limit and the present length: limit 8 with 12
// characters gives 12, with 7 it gives 8. Zero or less gives the caller's own value for no limit.
TEST(EditLimitRule, NativeLimitNeverBelowTheTextAlreadyInTheBox) {
  constexpr int kNoLimit = 32767;
  struct Case {
    int max_length;
    int length;
    int native;
  };
  const Case kCases[] = {
      {0, 0, kNoLimit},   {0, 20, kNoLimit},  // 0: no limit
      {-3, 5, kNoLimit},                      // a negative limit is none
      {8, 0, 8},          {8, 7, 8},        {8, 8, 8},
      {8, 12, 12},  // longer text set before the limit is kept whole
      {1, 1, 1},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.max_length << " with " << c.length);
    EXPECT_EQ(NativeEditLimit(c.max_length, c.length, kNoLimit), c.native);
  }
}

// The room is the limit less the text that stays once the selection is replaced, never below zero.
// With limit 8, length 10 and 4 selected, 6 characters stay, so 2 of the 6 pasted go in. With 1
// selected, 9 stay and nothing fits.
TEST(EditLimitRule, AnInsertionGoesInOnlyAsFarAsTheTextStaysWithinTheLimit) {
  struct Case {
    const char* name;
    // All are counts of characters; taken is how many of the inserting ones are let in.
    int max_length, length, selected, inserting, taken;
  };
  const Case kCases[] = {
      {"no limit", 0, 20, 0, 5, 5},
      {"fits whole", 8, 3, 0, 5, 5},
      {"a paste cut to what fits", 8, 3, 0, 10, 5},
      {"full: refused", 8, 8, 0, 1, 0},
      {"full, over a selection", 8, 8, 1, 1, 1},
      {"longer text, over a selection that leaves it longer", 8, 10, 1, 1, 0},
      {"longer text, over a selection that leaves it at the limit", 8, 10, 3, 1, 1},
      {"longer text, a paste over a selection cut", 8, 10, 4, 6, 2},
      {"a deletion is never refused", 8, 10, 2, 0, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(InsertionThatFits(c.max_length, c.length, c.selected, c.inserting), c.taken);
  }
}

// The place where the window was left wins over the designed one, and centring is used when both
// are absent. Centring halves the spare room on each axis: (1280 - 480) / 2 = 400 and (1024 - 300)
// / 2 = 362. On an area that does not start at zero its left and top are added, as in 100 + (1000
// - 200) / 2 = 500.
TEST(PlacementRule, LeftPlaceThenDesignedPlaceThenCentredFrameIncluded) {
  const TRect screen{0, 0, 1280, 1024};
  const std::optional<TPoint> none;
  struct Case {
    const char* name;
    TSize outer;
    TRect area;
    // An empty optional is what marks a place as absent, not a special point, so a negative place
    // such as {-5, 0} is a real one and is returned unchanged.
    std::optional<TPoint> left_at;
    std::optional<TPoint> designed;
    TPoint expected;
  };
  const Case kCases[] = {
      {"centred", {480, 300}, screen, none, none, {400, 362}},
      {"odd pixels go left and up", {481, 301}, screen, none, none, {399, 361}},
      {"centred on an offset work area", {200, 100}, {100, 50, 1000, 700}, none, none, {500, 350}},
      {"larger than the area", {1400, 1100}, screen, none, none, {-60, -38}},
      {"designed", {480, 300}, screen, none, TPoint{605, 242}, {605, 242}},
      {"reopened where left", {480, 300}, screen, TPoint{10, 20}, TPoint{605, 242}, {10, 20}},
      {"reopened where left, not designed", {480, 300}, screen, TPoint{-5, 0}, none, {-5, 0}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const TPlacement placement{
        .outer = c.outer, .area = c.area, .left_at = c.left_at, .designed = c.designed};
    EXPECT_EQ(PlaceForShowing(placement), c.expected);
  }
}

// The window moves by half the change in size, then is pushed into the area. Growing from 566 to
// 686 wide moves the left edge from 356 to 356 - 60 = 296. From 1100 and 100 wide, the centred
// left would be 807, but the right edge allows 1280 - 686 = 594. The left and top edges win when
// the window is too large to fit.
TEST(PlacementRule, ResizedWindowKeepsItsCentreInsideTheWorkArea) {
  const TRect area{0, 0, 1280, 1000};
  struct Case {
    const char* name;
    TRect before;
    TSize outer;
    TPoint expected;
  };
  const Case kCases[] = {
      {"grows about its centre", {356, 420, 566, 160}, {686, 512}, {296, 244}},
      {"shrinks back to where it was", {296, 244, 686, 512}, {566, 160}, {356, 420}},
      {"odd growth goes left and up", {100, 100, 100, 100}, {101, 101}, {100, 100}},
      {"pushed in from the right and bottom", {1100, 900, 100, 60}, {686, 512}, {594, 488}},
      {"pushed in from the left and top", {-40, -10, 100, 60}, {686, 512}, {0, 0}},
      {"larger than the area: at its left and top", {500, 400, 100, 60}, {1400, 1100}, {0, 0}},
      {"an offset work area", {2000, 30, 200, 100}, {400, 300}, {1880, 40}},
  };
  const TRect offset_area{1280, 40, 1000, 900};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // The row's own left edge picks its work area: 1280 or more means the offset one. A new row
    // has to start on the side it is meant to test.
    const TRect& on = c.before.left >= 1280 ? offset_area : area;
    EXPECT_EQ(KeepCentre(c.before, c.outer, on), c.expected);
  }
}

// Down and right step forward, up and left step back, and both wrap at the ends. An index outside
// 0 to count - 1 gives -1 instead of wrapping, which also covers an empty group.
TEST(RadioArrowRule, ArrowKeysGoRoundTheGroup) {
  using enum TArrowKey;
  struct Case {
    const char* name;
    int focused;
    int count;
    TArrowKey key;
    int expected;
  };
  const Case kCases[] = {
      {"down to the next", 0, 3, kDown, 1},
      {"right to the next", 1, 3, kRight, 2},
      {"down from the last wraps to the first", 2, 3, kDown, 0},
      {"right from the last wraps to the first", 7, 8, kRight, 0},
      {"up to the one before", 2, 3, kUp, 1},
      {"up from the first wraps to the last", 0, 3, kUp, 2},
      {"left from the first wraps to the last", 0, 8, kLeft, 7},
      {"one item stays", 0, 1, kDown, 0},
      {"no items", 0, 0, kDown, -1},
      {"focus on no item", -1, 3, kUp, -1},
      {"focus past the items", 3, 3, kDown, -1},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(RadioArrowTarget(c.focused, c.count, c.key), c.expected);
  }
}

// The height left after the caption and the margins is divided by the item count in whole pixels,
// and half of the remainder, rounded down, goes above the first item. Sizes that would turn
// negative become 0. An index with no item gives an empty rectangle.
TEST(RadioLayoutRule, ItemsShareTheHeightBelowTheCaptionEvenly) {
  struct Case {
    const char* name;
    TSize group;
    int text_height;
    int count;
    int index;
    TRect expected;
  };
  // For the first row, 105 - 13 - 1 - 4 leaves 87 pixels, which is 21 for each of four items with
  // 3 over. The top is 13 + 1 + 1 = 15, and item 3 lies three steps of 21 further down, at 78. The
  // width is 185 less 8 on the left and 2 on the right.
  const Case kCases[] = {
      {"first of four, remainder 3 split", {185, 105}, 13, 4, 0, {8, 15, 175, 21}},
      {"last of four, one step per item", {185, 105}, 13, 4, 3, {8, 78, 175, 21}},
      {"no remainder: right below the caption", {100, 50}, 13, 2, 1, {8, 30, 90, 16}},
      {"remainder 1 of 3: nothing above", {50, 28}, 13, 3, 2, {8, 20, 40, 3}},
      {"remainder 2 of 3: one above", {50, 29}, 13, 3, 2, {8, 21, 40, 3}},
      {"taller font moves the items down", {100, 50}, 16, 2, 0, {8, 17, 90, 14}},
      {"group lower than the caption", {100, 10}, 13, 2, 1, {8, 14, 90, 0}},
      {"group narrower than the margins", {5, 50}, 13, 1, 0, {8, 14, 0, 32}},
      {"no items", {100, 50}, 13, 0, 0, {}},
      {"index past the items", {100, 50}, 13, 2, 2, {}},
      {"negative index", {100, 50}, 13, 2, -1, {}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(RadioItemBounds(c.group, c.text_height, c.count, c.index), c.expected);
  }
}

// In device pixels above 96 dpi the margins grow with the screen: 8, 2, 5
// and 1 px become 10, 3, 6 and 1 at 120 dpi and 12, 3, 8 and 2 at 144.
TEST(RadioLayoutRule, MarginsScaleWithTheScreensDpi) {
  struct Case {
    int dpi;
    TSize group;
    int text_height;
    int index;
    TRect expected;
  };
  // At 120 dpi the width is 231 - 10 - 3 = 218, and 131 - 16 - 6 = 109 gives four items of 27 with
  // 1 over, so the last one starts at 17 + 3 * 27 = 98. The 96 dpi row repeats a case of the test
  // above, which passes no dpi, so the two must agree.
  const Case kCases[] = {
      {96, {185, 105}, 13, 0, {8, 15, 175, 21}},
      {120, {231, 131}, 16, 0, {10, 17, 218, 27}},
      {120, {231, 131}, 16, 3, {10, 98, 218, 27}},
      {144, {278, 158}, 20, 0, {12, 23, 263, 32}},
      {144, {278, 158}, 20, 3, {12, 119, 263, 32}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::to_string(c.dpi) + " dpi, item " + std::to_string(c.index));
    EXPECT_EQ(RadioItemBounds(c.group, c.text_height, 4, c.index, c.dpi), c.expected);
  }
}

// A marking ampersand goes and a doubled one becomes a single one. Blanks are dropped again after
// the colon is taken off, or "  Level : " would leave "Level " with a blank at its end.
TEST(AccessibleNameRule, LabelCaptionWithoutMarksAndEndingColon) {
  struct Case {
    const char* caption;
    const char* name;
  };
  const Case kCases[] = {
      {"Low:", "Low"},
      {"High:", "High"},
      {"COMPORT SETUP HELP", "COMPORT SETUP HELP"},
      {"  Level : ", "Level"},      // blanks around it go, the inner ones stay
      {"Fish && &Chips:", "Fish & Chips"},
      {"&Port", "Port"},
      {"Ratio 1:2", "Ratio 1:2"},   // only the colon that ends it
      {"Trailing&", "Trailing"},
      {":", ""},
      {"", ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.caption);
    EXPECT_EQ(NameFromLabelCaption(c.caption), c.name);
  }
}

// One character that is not a blank is enough, and leading blanks do not count against a caption.
// A label cleared with " " therefore stays as silent as one cleared with an empty text.
TEST(AccessibleNameRule, OnlyACaptionWithSomethingToSayIsAnnounced) {
  EXPECT_TRUE(AnnouncedCaption("  Enter Alarm Settings First!"));
  EXPECT_TRUE(AnnouncedCaption("x"));
  EXPECT_FALSE(AnnouncedCaption(" "));
  EXPECT_FALSE(AnnouncedCaption(""));
}

}  // namespace
}  // namespace quorvel::forms
