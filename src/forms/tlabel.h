#pragma once
// A text label of fixed size (no auto-size): one line, or wrapped at word
// boundaries with SetWordWrap(true). Text from the top-left corner, no
// mnemonic. Takes no focus.
//
// For assistive technology a label can name a control beside it
// (SetFocusControl: the control's accessible name follows the caption, and
// the pair is reported as label and labelled), and a label that shows
// messages for the user (a status line) can be an alert (SetAlert: it is
// reported as an alert, and every caption set that is not blank is
// announced). Neither changes what the label shows.
//
// Port: the constructor, Caption, SetCaption (which calls CaptionChanged()
// and announces an alert's new caption), WordWrap, SetWordWrap, SetAlert.
// Shared (tlabel.cpp): SetFocusControl, FocusControl, CaptionChanged.

#include "forms/tcontrol.h"

#include <string>

namespace quorvel::forms {

class TLabel final : public TControl {
public:
  explicit TLabel(TForm* form);

  std::string Caption() const;
  void SetCaption(const std::string& caption);
  bool WordWrap() const;
  void SetWordWrap(bool wrap);

  // The control this label names, on the same form, both living as long as
  // it (the classic FocusControl, without its mnemonic: the caption must
  // hold no '&').
  void SetFocusControl(TControl* control);
  TControl* FocusControl() const { return focus_control_; }

  void SetAlert(bool alert);
  bool Alert() const { return alert_; }

private:
  // Shared: the named control's accessible name follows the new caption.
  void CaptionChanged();

  TControl* focus_control_ = nullptr;
  bool alert_ = false;
};

}  // namespace quorvel::forms
