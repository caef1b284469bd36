#pragma once
// The color sequence of "Send Color Trigger and Levels", decided without
// widgets: which frames go out, in which order, built from which inputs.
//
// The color letter and the state of the enable box are taken once, when the
// sequence starts, and hold for all of its frames. The set choice and the Low
// and High texts are read through `ColorInputs` when each frame is built, so a
// change made during a pacing wait reaches every later frame. With the box
// ticked the sequence is trigger (enable 1), Low level, High level; with it
// clear, the one trigger frame (enable 0) and the Low and High texts are not
// read. After each frame `send_then_wait` is called; a failure it raises ends
// the sequence at once (no later frame is built) and goes on to the caller.
//
// It does not show or hide the wait window; Tmain does that around Run.

#include <functional>

#include "sys/ansistring.h"

namespace quorvel::ui {

// The letter of the color chosen in "Select Color:": item 1 Yellow/Amber gives
// 'Y', item 2 Green gives 'G', anything else (item 0 Flashing Red) 'F'.
char ColorLetterFor(int item_index);

struct ColorInputs {
  std::function<int()> set_index;              // 0 for set "1", 1 for set "2"
  std::function<sys::AnsiString()> low_text;   // the Low box, as bytes
  std::function<sys::AnsiString()> high_text;  // the High box, as bytes
};

class ColorSequence final {
public:
  ColorSequence(char color_letter, bool trigger_enabled)
      : color_letter_(color_letter), trigger_enabled_(trigger_enabled) {}

  // Builds each frame in turn, hands it to `send_then_wait` and returns after
  // the last one has been handed over and its call has returned.
  void Run(const ColorInputs& inputs,
           const std::function<void(const sys::AnsiString& frame)>& send_then_wait) const;

private:
  char color_letter_ = 'F';
  bool trigger_enabled_ = false;
};

}  // namespace quorvel::ui
