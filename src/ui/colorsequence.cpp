/*
 * Turns the chosen color and set into one trigger frame and, if the trigger is enabled, two level
 * frames, handing over each before building the next.
 */
#include "ui/colorsequence.h"

#include "link/frames.h"

namespace quorvel::ui {

char ColorLetterFor(int item_index) {
  switch (item_index) {
    case 1: return 'Y';
    case 2: return 'G';
    default: return 'F';
  }
}

void ColorSequence::Run(const ColorInputs& inputs,
                        const std::function<void(const sys::AnsiString& frame)>& send_then_wait) const {
  // For 'G', set index 1 and a ticked box this builds from ('G', 1, true).
  send_then_wait(link::BuildColorTriggerFrame(color_letter_, inputs.set_index(), trigger_enabled_));
  if (!trigger_enabled_) return;
  send_then_wait(link::BuildColorLevelFrame(color_letter_, inputs.set_index(), link::Level::Low,
                                            inputs.low_text()));
  send_then_wait(link::BuildColorLevelFrame(color_letter_, inputs.set_index(), link::Level::High,
                                            inputs.high_text()));
}

}  // namespace quorvel::ui
