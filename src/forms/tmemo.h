#pragma once
// A read-only multi-line text box with a sunken border: word wrap at the
// right edge, no scroll bars. The lines are kept exactly, blanks included.
// It takes the focus, shows a caret that can move (text below the lower
// edge scrolls into view), and its text can be selected and copied, but not
// changed. Tab moves the focus on.

#include "forms/tcontrol.h"

#include <string>
#include <vector>

namespace quorvel::forms {

class TMemo final : public TControl {
public:
  explicit TMemo(TForm* form);

  void SetLines(const std::vector<std::string>& lines);
  std::vector<std::string> Lines() const;

  // Text goes into the box's caret keys and selection, not into mnemonics.
  bool IsEditBox() const override { return true; }
};

}  // namespace quorvel::forms
