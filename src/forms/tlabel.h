#pragma once
// A text label of fixed size (no auto-size): one line, or wrapped at word
// boundaries with SetWordWrap(true). Text from the top-left corner, no
// mnemonic. Takes no focus.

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
};

}  // namespace quorvel::forms
