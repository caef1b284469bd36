#pragma once
// A lowered box frame. Draws beneath the other controls and takes no input.

#include "forms/tcontrol.h"

#include <QFrame>

namespace quorvel::forms {

class TBevel final : public TControl<QFrame> {
public:
  explicit TBevel(TForm* form);

protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace quorvel::forms
