#pragma once
// A check box with a caption ('&' marks its Alt letter; the mnemonic moves the
// focus to the box and toggles it at once). A click anywhere in the box
// toggles it, as with the classic control. OnClick runs after every change of
// Checked, by a click or by SetChecked, as in the classic library.

#include "forms/dispatch.h"
#include "forms/tcontrol.h"

#include <string>

namespace quorvel::forms {

class TCheckBox final : public TControl {
public:
  explicit TCheckBox(TForm* form);

  std::string Caption() const;
  void SetCaption(const std::string& caption);
  bool Checked() const;
  void SetChecked(bool checked);
  // Toggles the box as a click does.
  void Click();

  std::string MnemonicCaption() const override { return Caption(); }
  void PressMnemonic() override {
    SetFocus();
    Click();
  }

  TNotifyEvent OnClick;
};

}  // namespace quorvel::forms
