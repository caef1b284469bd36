/*
 * Links a label to the control it names, keeping both pointers in step and refreshing the
 * control's accessible text on each change.
 */
#include "forms/tlabel.h"

#include <cassert>

namespace quorvel::forms {

void TLabel::SetFocusControl(TControl* control) {
  assert((control == nullptr || control->Form() == Form()) && "a label names a control of its own form");
  assert(Caption().find('&') == std::string::npos && "a naming label shows no mnemonic");
  if (focus_control_ != nullptr && focus_control_ != control) {
    // Cleared before the refresh, or the old control would still report this label's caption.
    focus_control_->naming_label_ = nullptr;
    focus_control_->ApplyAccessibleText();
  }
  focus_control_ = control;
  if (focus_control_ == nullptr) return;
  focus_control_->naming_label_ = this;
  focus_control_->ApplyAccessibleText();
}

void TLabel::CaptionChanged() {
  if (focus_control_ != nullptr) focus_control_->ApplyAccessibleText();
}

}  // namespace quorvel::forms
