#pragma once
// A lowered box frame. Draws beneath the other controls and takes no input.

#include "forms/tcontrol.h"

namespace quorvel::forms {

class TBevel final : public TControl {
public:
  explicit TBevel(TForm* form);
};

}  // namespace quorvel::forms
