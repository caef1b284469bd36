#pragma once
// A push button. Its caption's '&' marks the letter that presses it with Alt
// (and bare, on a form with bare mnemonics). Enter presses it only while it
// has the focus; it is never a default or cancel button. OnClick runs through
// Dispatch with the button as Sender.

#include "forms/dispatch.h"
#include "forms/tcontrol.h"

#include <string>

namespace quorvel::forms {

class TButton : public TControl {
public:
  explicit TButton(TForm* form);

  std::string Caption() const;
  void SetCaption(const std::string& caption);
  // Presses the button as a click does.
  void Click();

  std::string MnemonicCaption() const override { return Caption(); }
  void PressMnemonic() override { Click(); }

  TNotifyEvent OnClick;
};

// The bit-map button, here always without a picture: a TButton.
class TBitBtn final : public TButton {
public:
  explicit TBitBtn(TForm* form) : TButton(form) {}
};

}  // namespace quorvel::forms
