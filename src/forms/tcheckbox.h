#pragma once
// A check box with a caption ('&' marks its Alt letter). OnClick runs after
// every change of Checked, by a click or by SetChecked, as in the classic
// library.

#include "forms/dispatch.h"
#include "forms/tcontrol.h"

#include <QCheckBox>

#include <string>

namespace quorvel::forms {

class TCheckBox final : public TControl<QCheckBox> {
public:
  explicit TCheckBox(TForm* form);

  std::string Caption() const;
  void SetCaption(const std::string& caption);
  bool Checked() const { return isChecked(); }
  void SetChecked(bool checked) { setChecked(checked); }

  TNotifyEvent OnClick;

protected:
  // A click anywhere in the box toggles it, as with the classic control.
  bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }
};

}  // namespace quorvel::forms
